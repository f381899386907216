/*
 * Tests the reader of lot-situation answers (TretSitLote) against many providers' answer formats.
 * Each case gives a provider and raw answer text to Resultado, which reads it. Verificar then
 * compares the read flag, the lot number, the situation, the success text and the message list
 * with the expected values. For Infisc it also compares each message's invoice key and lot code.
 * Abrasf and kFault build ABRASF-shaped answers, so the cases differ only in situation, codes,
 * root name or a trailing fault.
 */
#include "nfse/readers/pnfs_ret_sit_lote.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "leitura_teste.h"
#include "retorno_teste.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using teste::Data;
using teste::Msg;

// Built from a provider and answer text, as every test below does. inf() returns the reader's
// situation record, which all checks read from.
struct Resultado : teste::LeituraRetorno<TretSitLote> {
  using LeituraRetorno::LeituraRetorno;
  const TInfSit& inf() { return leitor.InfSit(); }
};

// The invoice key and lot code an Infisc message carries.
struct ChaveSit {
  std::string chave;
  std::string sit;
};

// One table row: the input pair (provider, texto) and every value the reader should produce from
// it. A provider that reads nothing expects ok false and all fields empty.
struct Case {
  const char* name;
  P provedor;
  std::string texto;
  // Expected value of Resultado::ok. It is false both when the provider has no reading and when
  // reading stops part way.
  bool ok;
  std::string numero_lote;
  std::string situacao;
  std::string sucesso;
  std::vector<Msg> mensagens;
  std::vector<ChaveSit> chaves_sit;  // checked when not empty
};

// Runs one row; SCOPED_TRACE tags any failure with the row's name, since each table is checked in
// a single loop.
void Verificar(const Case& c) {
  SCOPED_TRACE(c.name);
  Resultado r(c.provedor, c.texto);
  EXPECT_EQ(r.ok, c.ok);
  EXPECT_EQ(r.inf().NumeroLote, c.numero_lote);
  EXPECT_EQ(r.inf().Situacao, c.situacao);
  EXPECT_EQ(r.inf().Sucesso, c.sucesso);
  teste::VerificarMensagens(r.inf().MsgRetorno, c.mensagens);
  // Rows without keys stop here, so their key and lot code fields are never compared.
  if (c.chaves_sit.empty()) return;
  // ASSERT rather than EXPECT, so a count mismatch ends the row before the loop indexes past
  // either list.
  ASSERT_EQ(r.inf().MsgRetorno.Count(), static_cast<int>(c.chaves_sit.size()));
  for (int i = 0; i < r.inf().MsgRetorno.Count(); ++i) {
    EXPECT_EQ(r.inf().MsgRetorno[i].chvAcessoNFSe, c.chaves_sit[static_cast<size_t>(i)].chave);
    EXPECT_EQ(r.inf().MsgRetorno[i].sit, c.chaves_sit[static_cast<size_t>(i)].sit);
  }
}

// An ABRASF answer under `raiz` with the lot "10", `situacao` and a list of
// messages of the given codes.
std::string Abrasf(const std::string& raiz, const std::string& situacao,
                   const std::vector<std::string>& codigos, const std::string& depois = "") {
  // Example: Abrasf("R", "3", {"E4"}) yields
  // <R><NumeroLote>10</NumeroLote><Situacao>3</Situacao><ListaMensagemRetorno><MensagemRetorno><Codigo>E4</Codigo><Mensagem>ME4</Mensagem></MensagemRetorno></ListaMensagemRetorno></R>.
  std::string texto =
      "<" + raiz + "><NumeroLote>10</NumeroLote><Situacao>" + situacao + "</Situacao>";
  // With no codes the list element is left out entirely, not written empty.
  if (!codigos.empty()) {
    texto += "<ListaMensagemRetorno>";
    for (const std::string& c : codigos)
      texto += "<MensagemRetorno><Codigo>" + c + "</Codigo><Mensagem>M" + c +
               "</Mensagem></MensagemRetorno>";
    texto += "</ListaMensagemRetorno>";
  }
  // depois lands after the closing root, which is how a fault is placed beside the answer instead
  // of inside it.
  return texto + "</" + raiz + ">" + depois;
}

const char kRaiz[] = "ConsultarSituacaoLoteRpsResposta";
// Read as the message {"Server", "Caiu"}. In the cases below, its presence goes with the situation
// "Erro".
const char kFault[] =
    "<Fault><faultcode>Server</faultcode><faultstring>Caiu</faultstring>"
    "<detail>d</detail></Fault>";

// The situation is taken from the last coded message when there is one. A trailing E92 gives "2"
// even with surrounding blanks, though its text keeps them ("M E92"). Any other last code, even an
// empty one, gives "Erro". With situation 3, or with only an empty code, the situation is kept as
// sent. Root names match only in the exact or all-lower-case spellings shown.
// "consultarSituacao..." is not read, so only the fault comes back. Text that is not XML still
// reads as ok with everything empty.
TEST(RetSitLoteAbrasf, TheLastCodedMessageDecides) {
  const Case casos[] = {
      {"situation 3 without messages",
       P::proGINFES,
       Abrasf(kRaiz, "3", {}),
       true,
       "10",
       "3",
       "",
       {},
       {}},
      // A lot processed with errors lists them: the situation stands.
      {"situation 3 with its errors",
       P::proGINFES,
       Abrasf(kRaiz, "3", {"E4", "E11"}),
       true,
       "10",
       "3",
       "",
       {{"E4", "ME4"}, {"E11", "ME11"}},
       {}},
      {"E92 then another code",
       P::proGINFES,
       Abrasf(kRaiz, "4", {"E92", "E10"}),
       true,
       "10",
       "Erro",
       "",
       {{"E92", "ME92"}, {"E10", "ME10"}},
       {}},
      {"another code then E92",
       P::proGINFES,
       Abrasf(kRaiz, "4", {"E10", " E92 "}),
       true,
       "10",
       "2",
       "",
       {{"E10", "ME10"}, {"E92", "M E92"}},
       {}},
      {"a code then an empty code",
       P::proGINFES,
       Abrasf(kRaiz, "4", {"E10", ""}),
       true,
       "10",
       "Erro",
       "",
       {{"E10", "ME10"}, {"", "M"}},
       {}},
      {"an empty code alone changes nothing",
       P::proGINFES,
       Abrasf(kRaiz, "3", {""}),
       true,
       "10",
       "3",
       "",
       {{"", "M"}},
       {}},
      {"two messages and a fault",
       P::proBetha,
       Abrasf(kRaiz, "2", {"E92", "E92"}, kFault),
       true,
       "10",
       "Erro",
       "",
       {{"E92", "ME92"}, {"E92", "ME92"}, {"Server", "Caiu"}},
       {}},
      {"fault without a root", P::proBetha, kFault, true, "", "Erro", "", {{"Server", "Caiu"}}, {}},
      {"lower-case root",
       P::proGINFES,
       Abrasf("Consultarsituacaoloterpsresposta", "4", {}),
       true,
       "10",
       "4",
       "",
       {},
       {}},
      {"lot answer root",
       P::proGINFES,
       Abrasf("ConsultarLoteRpsResposta", "3", {}),
       true,
       "10",
       "3",
       "",
       {},
       {}},
      {"result root",
       P::proGINFES,
       Abrasf("ConsultarSituacaoLoteRpsResult", "1", {}),
       true,
       "10",
       "1",
       "",
       {},
       {}},
      {"other case mixture yields only its faults",
       P::proGINFES,
       Abrasf("consultarSituacaoLoteRpsResposta", "4", {"E10"}, kFault),
       true,
       "",
       "Erro",
       "",
       {{"Server", "Caiu"}},
       {}},
      {"prefixes and xml:lang cleaned",
       P::proBetha,
       "<ns2:ConsultarSituacaoLoteRpsResposta "
       "xmlns=\"http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd\"><ns2:NumeroLote>7"
       "</ns2:NumeroLote><ns2:Situacao>4</ns2:Situacao><ns2:ListaMensagemRetorno>"
       "<ns2:MensagemRetorno><ns2:IdentificacaoRps><ns2:Numero>31</ns2:Numero><ns2:Serie>U"
       "</ns2:Serie><ns2:Tipo>2</ns2:Tipo></ns2:IdentificacaoRps><ns2:Codigo>E92</ns2:Codigo>"
       "<ns2:Mensagem xml:lang=\"pt-BR\">Lote em processamento</ns2:Mensagem>"
       "<ns2:Correcao xml:lang=\"pt-BR\">Aguarde</ns2:Correcao></ns2:MensagemRetorno>"
       "</ns2:ListaMensagemRetorno></ns2:ConsultarSituacaoLoteRpsResposta>",
       true,
       "7",
       "2",
       "",
       {{"E92", "Lote em processamento", "Aguarde", "31", "U", TnfseTipoRPS::trNFConjugada}},
       {}},
      {"not xml", P::proGINFES, "<<<>>&&", true, "", "", "", {}, {}},
  };
  // Every row is checked even after one fails; Verificar's trace names the failing row.
  for (const Case& c : casos) Verificar(c);
}

TEST(RetSitLoteAbrasf, IssCuritibaKeepsItsPrefixes) {
  // A prefixed root carrying a default namespace declaration, read by two providers to compare
  // their cleaning.
  const std::string texto =
      "<ns2:ConsultarSituacaoLoteRpsResposta "
      "xmlns=\"http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd\"><ns2:Situacao>4"
      "</ns2:Situacao></ns2:ConsultarSituacaoLoteRpsResposta>";
  Resultado curitiba(P::proIssCuritiba, texto);
  // For IssCuritiba the xmlns attribute is removed but the ns2: prefixes stay in the stored text.
  EXPECT_EQ(curitiba.leitor.Leitor().Arquivo(),
            "<ns2:ConsultarSituacaoLoteRpsResposta><ns2:Situacao>4</ns2:Situacao>"
            "</ns2:ConsultarSituacaoLoteRpsResposta>");
  // The prefixed Situacao is then not found, so the situation is empty. GINFES strips the prefixes
  // and reads "4".
  EXPECT_EQ(curitiba.inf().Situacao, "");
  Resultado outro(P::proGINFES, texto);
  EXPECT_EQ(outro.inf().Situacao, "4");
}

TEST(RetSitLoteProvedores, OneRowPerCase) {
  // Two NFSe groups and two mot lines give 2 × 2 = 4 messages, one per group and mot pair. A mot
  // starting "E302 " yields code "302"; one without such a code gets an empty code. Each message
  // carries its group's key. K2's empty group sit is still expected as lot code "100", and the lot
  // situation as "4".
  const std::string infisc_dois_grupos =
      "<resConsultaLote><cLote>5</cLote><sit>100</sit>"
      "<NFSe><chvAcessoNFSe>K1</chvAcessoNFSe><sit>100</sit></NFSe>"
      "<NFSe><chvAcessoNFSe>K2</chvAcessoNFSe><sit></sit></NFSe>"
      "<motivos><mot>E302 Error na nota</mot><mot>Aviso sem codigo</mot></motivos>"
      "</resConsultaLote>";
  // Rows per provider. CONAM gives the protocol as lot number only when Id is "Arquivo Aceito",
  // and then leaves its messages unread. Equiplano lists errors before alerts, whatever their
  // order in the text. EL splits "code - text" at the seventh character and keeps the blank after
  // it. A piece with no text after the dash stops further reading. Infisc maps lot sit 217 to "1",
  // and 200 to "3". SP compares Sucesso by case: "False" gives "4", "false" gives "2". IssDSF,
  // NFSeBrasil and Assessor Publico read nothing.
  const Case casos[] = {
      {"conam 5 with messages and accepted file",
       P::proCONAM,
       "<Sdt_consultaprotocoloout><PrtXSts>5</PrtXSts><Id>Arquivo Aceito</Id>"
       "<Protocolo>123</Protocolo><Messages><Message><Id>1</Id><Description>x</Description>"
       "</Message></Messages></Sdt_consultaprotocoloout>",
       true,
       "123",
       "5",
       "Arquivo Aceito",
       {},
       {}},
      {"conam other id with messages",
       P::proCONAM,
       "<Sdt_consultanotasprotocoloout><PrtXSts>3</PrtXSts><Id>Arquivo com erro</Id>"
       "<Protocolo>9</Protocolo><Messages><Message><Id>E5</Id><Description>Um</Description>"
       "</Message><Message><Id>E6</Id><Description>Dois</Description></Message></Messages>"
       "</Sdt_consultanotasprotocoloout>",
       true,
       "",
       "3",
       "Arquivo com erro",
       {{"E5", "Um"}, {"E6", "Dois"}},
       {}},
      {"conam without root", P::proCONAM, "<PrtXSts>2</PrtXSts>", true, "", "", "", {}, {}},
      {"equiplano errors then alerts",
       P::proEquiplano,
       "<r><nrLoteRps>12</nrLoteRps><stLote>1</stLote><mensagemRetorno><listaAlertas><alerta>"
       "<cdMensagem>A1</cdMensagem><dsMensagem>Alerta</dsMensagem></alerta></listaAlertas>"
       "<listaErros><erro><cdMensagem>E1</cdMensagem><dsMensagem>Erro</dsMensagem>"
       "<dsCorrecao>Corrija</dsCorrecao></erro></listaErros></mensagemRetorno></r>",
       true,
       "12",
       "1",
       "",
       {{"E1", "Erro", "Corrija"}, {"A1", "Alerta"}},
       {}},
      {"el split keeps a leading blank and stops at seven characters",
       P::proEL,
       "<r><numeroLote>3</numeroLote><situacaoLoteRps>1</situacaoLoteRps>"
       "<mensagens>L001 -  Texto com espaco</mensagens><mensagens>L002 -</mensagens>"
       "<mensagens>L003 - nao lido</mensagens></r>",
       true,
       "3",
       "1",
       "",
       {{"L001", " Texto com espaco"}},
       {}},
      {"infisc 217",
       P::proInfisc,
       "<resConsultaLote><cLote>5</cLote><sit>217</sit></resConsultaLote>",
       true,
       "5",
       "1",
       "",
       {},
       {}},
      {"infisc 100 with groups 100 and empty, two mot each",
       P::proInfiscv11,
       infisc_dois_grupos,
       true,
       "5",
       "4",
       "",
       {{"302", "E302 Error na nota"},
        {"", "Aviso sem codigo"},
        {"302", "E302 Error na nota"},
        {"", "Aviso sem codigo"}},
       {{"K1", "100"}, {"K1", "100"}, {"K2", "100"}, {"K2", "100"}}},
      {"infisc 100 with a group of 200 adds no lot message",
       P::proInfisc,
       "<resConsultaLote><cLote>5</cLote><sit>100</sit><NFSe><chvAcessoNFSe>K1</chvAcessoNFSe>"
       "<sit>200</sit></NFSe><mot>Nao lida</mot></resConsultaLote>",
       true,
       "5",
       "3",
       "",
       {},
       {}},
      {"infisc lot 200 with a coded mot",
       P::proInfisc,
       "<resConsultaLote><cLote>6</cLote><sit>200</sit><mot>E302 Error data</mot>"
       "</resConsultaLote>",
       true,
       "6",
       "3",
       "",
       {{"302", "E302 Error data"}},
       {{"", "200"}}},
      {"infisc lot 200 with a mot that begins with Error",
       P::proInfisc,
       "<resConsultaLote><sit>200</sit><mot>Error x</mot></resConsultaLote>",
       true,
       "",
       "3",
       "",
       {{"", "Error x"}},
       {}},
      {"infisc lot 200 with Error and no blank",
       P::proInfisc,
       "<resConsultaLote><sit>200</sit><mot>302Error</mot></resConsultaLote>",
       true,
       "",
       "3",
       "",
       {{"", "302Error"}},
       {}},
      {"infisc lot 200 with an empty mot",
       P::proInfisc,
       "<resConsultaLote><sit>200</sit><mot> </mot></resConsultaLote>",
       true,
       "",
       "3",
       "",
       {},
       {}},
      {"infisc other code",
       P::proInfisc,
       "<resConsultaLote><sit>300</sit></resConsultaLote>",
       true,
       "",
       "300",
       "",
       {},
       {}},
      {"sp False is processed",
       P::proSP,
       "<RetornoInformacoesLote><Cabecalho><Sucesso>False</Sucesso></Cabecalho>"
       "</RetornoInformacoesLote>",
       true,
       "",
       "4",
       "False",
       {},
       {}},
      {"sp false is not processed yet",
       P::proNotaBlu,
       "<RetornoInformacoesLote><Cabecalho><Sucesso>false</Sucesso></Cabecalho>"
       "</RetornoInformacoesLote>",
       true,
       "",
       "2",
       "false",
       {},
       {}},
      {"sp without header",
       P::proSP,
       "<RetornoInformacoesLote><Erro><Codigo>1</Codigo><Descricao>D</Descricao></Erro>"
       "</RetornoInformacoesLote>",
       true,
       "",
       "",
       "",
       {{"1", "D"}},
       {}},
      {"sp without root",
       P::proSP,
       "<Cabecalho><Sucesso>false</Sucesso></Cabecalho>",
       false,
       "",
       "",
       "",
       {},
       {}},
      {"issdsf reads nothing",
       P::proIssDSF,
       Abrasf(kRaiz, "4", {"E1"}, kFault),
       false,
       "",
       "",
       "",
       {},
       {}},
      {"nfsebrasil reads nothing",
       P::proNFSeBrasil,
       Abrasf(kRaiz, "4", {}, kFault),
       false,
       "",
       "",
       "",
       {},
       {}},
      {"assessor publico reads nothing",
       P::proAssessorPublico,
       Abrasf(kRaiz, "4", {}),
       false,
       "",
       "",
       "",
       {},
       {}},
  };
  // Same single-loop check as the ABRASF table; rows are independent, each with its own Resultado.
  for (const Case& c : casos) Verificar(c);
}

TEST(RetSitLoteProvedores, SpLotSummaryAndMessageKeys) {
  // A complete SP answer: a header with lot information, one error keyed by RPS, and one alert
  // keyed by invoice.
  Resultado r(P::proSP,
              "<RetornoInformacoesLote><Cabecalho><Sucesso>true</Sucesso><InformacoesLote>"
              "<NumeroLote>77</NumeroLote><InscricaoPrestador>39616924</InscricaoPrestador>"
              "<CPFCNPJRemetente><CPF>12345678909</CPF></CPFCNPJRemetente>"
              "<DataEnvioLote>2024-05-17T13:14:15</DataEnvioLote>"
              "<QtdeNotasProcessadas>2</QtdeNotasProcessadas>"
              "<TempoProcessamento>3</TempoProcessamento>"
              "<ValorTotalServicos>150.25</ValorTotalServicos></InformacoesLote></Cabecalho>"
              "<Erro><Codigo>E2</Codigo><Descricao>Erro</Descricao><ChaveRPS>"
              "<InscricaoPrestador>111</InscricaoPrestador><SerieRPS>B</SerieRPS>"
              "<NumeroRPS>22</NumeroRPS></ChaveRPS></Erro>"
              "<Alerta><Codigo>A1</Codigo><Descricao>Alerta</Descricao><ChaveNFe>"
              "<InscricaoPrestador>222</InscricaoPrestador><Numero>4001</Numero>"
              "<CodigoVerificacao>QWER</CodigoVerificacao></ChaveNFe></Alerta>"
              "</RetornoInformacoesLote>");
  EXPECT_TRUE(r.ok);
  const TInfSit& inf = r.inf();
  // Sucesso "true" gives situation "4". The top-level lot number stays empty; the "77" is expected
  // only inside InformacoesLote.
  EXPECT_EQ(inf.Situacao, "4");
  EXPECT_EQ(inf.NumeroLote, "");
  // The alert comes first although the error precedes it in the text, so the message order does
  // not follow the document order.
  teste::VerificarMensagens(inf.MsgRetorno, {{"A1", "Alerta"}, {"E2", "Erro"}});
  // The invoice key fills the number, verification code and inscription fields, and leaves the RPS
  // fields empty.
  teste::VerificarChave(inf.MsgRetorno[0].ChaveNFeRPS, {"4001", "QWER", "", "", "", "222"});
  // The RPS key fills number, series and inscription instead, with the invoice fields empty.
  teste::VerificarChave(inf.MsgRetorno[1].ChaveNFeRPS, {"", "", "22", "B", "", "111"});
  // The lot summary is parsed into typed values: a Data built from the timestamp, two integer
  // counts and a currency amount.
  teste::VerificarLote(
      inf.InformacoesLote,
      {"77", "39616924", "12345678909", Data(2024, 5, 17, 13, 14, 15), 2, 3, teste::C(150.25)});
}

TEST(RetSitLoteProvedores, AnUnreadableDateEndsTheReadingWithFalse) {
  // The same SP layout, but the send timestamp has an out-of-range month and day.
  Resultado r(P::proSP,
              "<RetornoInformacoesLote><Cabecalho><Sucesso>false</Sucesso><InformacoesLote>"
              "<NumeroLote>77</NumeroLote><DataEnvioLote>2024-13-45T00:00:00</DataEnvioLote>"
              "</InformacoesLote></Cabecalho></RetornoInformacoesLote>");
  // The bad date makes the read return false.
  EXPECT_FALSE(r.ok);
  // Values read before the date stay set: the situation from Sucesso "false" and the lot's own
  // number.
  EXPECT_EQ(r.inf().Situacao, "2");
  EXPECT_EQ(r.inf().InformacoesLote.NumeroLote, "77");
}

}  // namespace
}  // namespace vorn
