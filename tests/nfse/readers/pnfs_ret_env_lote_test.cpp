/*
 * Table-driven checks of the reader of lot-sending answers. Each Case names a provider, an answer
 * given inline or as a fixture file, and every value the reader should leave in TInfRec. Verificar
 * resolves the answer text, reads it through Resultado under a stopped clock, and compares the
 * success flag, lot number, protocol, success text, reception date, messages and keys. The first
 * table covers the shared answer shapes, SOAP faults, date widths and message lists. The second
 * covers one answer per provider procedure. The last tests reach what a Case cannot hold: message
 * keys with the lot summary, regional date settings, and prefix handling before the read.
 */
#include "nfse/readers/pnfs_ret_env_lote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "leitura_teste.h"
#include "platform/base/regional_settings.h"
#include "retorno_teste.h"
#include "tests/support/scoped_globals.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using T = TnfseTipoRPS;
using teste::Chave;
using teste::Data;
using teste::Fixture;
using teste::Msg;

// Built from a provider and the answer text through the inherited LeituraRetorno constructor,
// after which ok and inf() hold the outcome; inf() returns the record the reader filled, not a
// copy.
struct Resultado : teste::LeituraRetorno<TretEnvLote> {
  using LeituraRetorno::LeituraRetorno;
  const TInfRec& inf() { return leitor.InfRec(); }
};

// One expected outcome per answer. An empty string, a default TDateTime or an empty vector means
// the reader must leave that value empty, so every field is checked in every case, not only the
// ones a case is about.
struct Case {
  const char* name;
  P provedor;
  std::string texto;  // inline answer, or "@file" of the answers folder
  bool ok;
  std::string numero_lote;
  std::string protocolo;
  std::string sucesso;
  TDateTime recebimento;
  std::vector<Msg> mensagens;
  std::vector<Chave> chaves;
};

// Compares all seven outcomes of a case; SCOPED_TRACE tags each failure with the case name, since
// whole tables run in one loop.
void Verificar(const Case& c) {
  SCOPED_TRACE(c.name);
  // Lives across the read; the cases that expect kAgora depend on the time it holds.
  teste::RelogioParadoTeste relogio;
  // A leading '@' marks a fixture name, and rfind('@', 0) only matches at position 0. So
  // "@env_lote_cta.xml" becomes Fixture("retornos/env_lote_cta.xml"), while an '@' elsewhere in an
  // inline answer leaves the text as it is.
  const std::string texto =
      c.texto.rfind('@', 0) == 0 ? Fixture("retornos/" + c.texto.substr(1)) : c.texto;
  Resultado r(c.provedor, texto);
  EXPECT_EQ(r.ok, c.ok);
  EXPECT_EQ(r.inf().NumeroLote, c.numero_lote);
  EXPECT_EQ(r.inf().Protocolo, c.protocolo);
  EXPECT_EQ(r.inf().Sucesso, c.sucesso);
  // Dates compare as whole TDateTime values, so a fraction or zone in the answer must be dropped
  // down to seconds to match.
  EXPECT_EQ(r.inf().DataRecebimento, c.recebimento);
  teste::VerificarMensagens(r.inf().MsgRetorno, c.mensagens);
  teste::VerificarChaves(r.inf().ListaChaveNFeRPS, c.chaves);
}

// Expected reception date for answers that carry none of their own; it has to agree with the time
// of the clock held in Verificar.
const TDateTime kAgora = Data(2024, 5, 17, 16, 45, 12);

TEST(RetEnvLoteAbrasf, AnswersAndFaults) {
  // SOAP 1.1 faults map faultcode, faultstring and detail to code, message and correction. SOAP
  // 1.2 faults map Value, Text and Detail the same way, keeping any prefix inside the value text.
  // Dates of 10, 19 or more characters all read, the longest form cut to seconds. An unconvertible
  // date turns ok false after the lot number is kept and before any message is read. RPS type 1
  // reads as trRPS, 2 as trNFConjugada and 3 as trCupom, while an empty or unknown type keeps the
  // default. Web-service errors and faults are appended after the messages that precede them.
  const Case casos[] = {
      {"soap 1.1 fault only",
       P::proGINFES,
       "<soap:Envelope><soap:Body><soap:Fault><faultcode>Client</faultcode>"
       "<faultstring>Falha interna</faultstring><detail>Tente depois</detail></soap:Fault>"
       "</soap:Body></soap:Envelope>",
       true,
       "",
       "",
       "",
       {},
       {{"Client", "Falha interna", "Tente depois"}},
       {}},
      {"soap 1.2 fault",
       P::proBetha,
       "<Envelope><Body><Fault><Code><Value>Sender</Value></Code><Reason><Text>Pedido "
       "inválido</Text></Reason><Detail>Veja o manual</Detail></Fault></Body></Envelope>",
       true,
       "",
       "",
       "",
       {},
       {{"Sender", "Pedido inválido", "Veja o manual"}},
       {}},
      // Only the text of the code and of the reason reaches the message.
      {"soap 1.2 receiver fault, prefixed, with its language",
       P::proBelford,
       "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
       "<soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code><soap:Reason>"
       "<soap:Text xml:lang=\"pt\">Erro ao gravar o lote: timeout no banco de dados</soap:Text>"
       "</soap:Reason></soap:Fault></soap:Body></soap:Envelope>",
       true,
       "",
       "",
       "",
       {},
       {{"soap:Receiver", "Erro ao gravar o lote: timeout no banco de dados", ""}},
       {}},
      {"date of 10 characters",
       P::proGINFES,
       "<EnviarLoteRpsResposta><NumeroLote>5</NumeroLote><DataRecebimento>2019-10-01"
       "</DataRecebimento><Protocolo>P1</Protocolo></EnviarLoteRpsResposta>",
       true,
       "5",
       "P1",
       "",
       Data(2019, 10, 1),
       {},
       {}},
      {"date of 19 characters",
       P::proGINFES,
       "<NumeroLote>5</NumeroLote><DataRecebimento>2019-10-01T13:45:10</DataRecebimento>",
       true,
       "5",
       "",
       "",
       Data(2019, 10, 1, 13, 45, 10),
       {},
       {}},
      {"date with fraction and zone",
       P::proGINFES,
       "<DataRecebimento>2019-10-01T13:45:10.123-03:00</DataRecebimento>",
       true,
       "",
       "",
       "",
       Data(2019, 10, 1, 13, 45, 10),
       {},
       {}},
      {"unconvertible date",
       P::proGINFES,
       "<NumeroLote>5</NumeroLote><DataRecebimento>2019-13-45</DataRecebimento>"
       "<MensagemRetorno><Codigo>E1</Codigo></MensagemRetorno>",
       false,
       "5",
       "",
       "",
       {},
       {},
       {}},
      {"list of the lot with two rps",
       P::proGINFES,
       "<EnviarLoteRpsResposta><ListaMensagemRetornoLote>"
       "<MensagemRetorno><IdentificacaoRps><Numero>11</Numero><Serie>A</Serie><Tipo>1</Tipo>"
       "</IdentificacaoRps><Codigo>E10</Codigo><Mensagem>Um</Mensagem><Correcao>C1</Correcao>"
       "</MensagemRetorno>"
       "<MensagemRetorno><IdentificacaoRps><Numero>12</Numero><Serie>B</Serie><Tipo>3</Tipo>"
       "</IdentificacaoRps><Codigo>E11</Codigo><Mensagem>Dois</Mensagem></MensagemRetorno>"
       "</ListaMensagemRetornoLote></EnviarLoteRpsResposta>",
       true,
       "",
       "",
       "",
       {},
       {{"E10", "Um", "C1", "11", "A", T::trRPS}, {"E11", "Dois", "", "12", "B", T::trCupom}},
       {}},
      {"rps types 2, empty and 9",
       P::proGINFES,
       "<ListaMensagemRetorno>"
       "<MensagemRetorno><Tipo>2</Tipo><Codigo>1</Codigo></MensagemRetorno>"
       "<MensagemRetorno><Tipo></Tipo><Codigo>2</Codigo></MensagemRetorno>"
       "<MensagemRetorno><Tipo>9</Tipo><Codigo>3</Codigo></MensagemRetorno>"
       "</ListaMensagemRetorno>",
       true,
       "",
       "",
       "",
       {},
       {{"1", "", "", "", "", T::trNFConjugada}, {"2", "", ""}, {"3", "", ""}},
       {}},
      {"messages then web-service error",
       P::proISSDigital,
       "<Resposta><MensagemRetorno><Codigo>E1</Codigo><Mensagem>Um</Mensagem></MensagemRetorno>"
       "<MensagemRetorno><Codigo>E2</Codigo><Mensagem>Dois</Mensagem></MensagemRetorno>"
       "<ErroWebServiceResposta><CodigoErro>W1</CodigoErro><MensagemErro>Tres</MensagemErro>"
       "</ErroWebServiceResposta></Resposta>",
       true,
       "",
       "",
       "",
       {},
       {{"E1", "Um", ""}, {"E2", "Dois", ""}, {"W1", "Tres", ""}},
       {}},
      {"provider messages then a fault",
       P::proEquiplano,
       "<r><mensagemRetorno><listaErros><erro><cdMensagem>E1</cdMensagem></erro><erro>"
       "<cdMensagem>E2</cdMensagem></erro></listaErros></mensagemRetorno>"
       "<Fault><faultcode>Server</faultcode><faultstring>Caiu</faultstring></Fault></r>",
       true,
       "",
       "",
       "",
       {},
       {{"E1", "", ""}, {"E2", "", ""}, {"Server", "Caiu", ""}},
       {}},
  };
  // Each case builds its own Resultado inside Verificar, so nothing read in one case reaches the
  // next.
  for (const Case& c : casos) Verificar(c);
}

TEST(RetEnvLoteProvedores, OneAnswerPerProcedure) {
  // Success texts compare case-sensitively: "true" fills lot and protocol, while "True" leaves
  // both empty and only keeps the message. An answer without the expected root becomes one message
  // holding the whole text for one provider and nothing at all for another. Situation 100 yields
  // lot and protocol, 200 yields a message whose code CodigoMotInfisc takes from the reason, and
  // any other value yields neither. Message texts keep leading blanks and trailing carriage
  // returns as sent. A result code other than 00001 makes ok false, and each code becomes a
  // message.
  const Case casos[] = {
      {"issdsf true with three alerts",
       P::proIssDSF,
       "@env_lote_issdsf_true.xml",
       true,
       "4471",
       "4471",
       "true",
       Data(2024, 5, 17, 10, 11, 12),
       {{"201", "Primeiro alerta", ""},
        {"202", "Segundo alerta", ""},
        {"203", "Terceiro alerta", ""}},
       {}},
      {"issdsf True is not success",
       P::proIssDSF,
       "@env_lote_issdsf_maiuscula.xml",
       true,
       "",
       "",
       "True",
       {},
       {{"501", "Lote recusado", ""}},
       {}},
      {"issdsf without root",
       P::proIssDSF,
       "<Outro>x</Outro>",
       true,
       "",
       "",
       "",
       {},
       {{"", "<Outro>x</Outro>", ""}},
       {}},
      {"cta",
       P::proCTA,
       "@env_lote_cta.xml",
       true,
       "88",
       "88",
       "true",
       Data(2024, 5, 17, 8, 0, 0),
       {{"A1", "Um", ""},
        {"A2", "Dois", ""},
        {"A3", "Tres", ""},
        {"E9", "<Codigo>E9</Codigo><Descricao></Descricao>Serie invalida", ""}},
       {{"1001", "AB12", "7"}, {"1002", "CD34", "8"}}},
      {"cta True is not success",
       P::proCTA,
       "@env_lote_issdsf_maiuscula.xml",
       true,
       "",
       "",
       "True",
       {},
       {{"501", "Lote recusado", ""}},
       {}},
      {"cta without root", P::proCTA, "<Outro>x</Outro>", true, "", "", "", {}, {}, {}},
      {"equiplano five messages",
       P::proEquiplano,
       "@env_lote_equiplano.xml",
       true,
       "12",
       "998877",
       "",
       Data(2024, 5, 17, 9, 30, 0),
       {{"E1", "Erro um", "Corrija um"},
        {"E2", "Erro dois", ""},
        {"A1", "Alerta um", ""},
        {"A2", "Alerta dois", ""},
        {"A3", "Alerta tres", ""}},
       {}},
      {"friburgo error empties protocol",
       P::proFriburgo,
       "@env_lote_friburgo.xml",
       true,
       "31",
       "",
       "",
       Data(2024, 5, 17, 11, 0, 0),
       {{"10", "CNPJ invalido", "Informe o CNPJ"}},
       {}},
      {"infisc 100",
       P::proInfisc,
       "@env_lote_infisc_100.xml",
       true,
       "777",
       "777",
       "100",
       Data(2024, 5, 17, 10, 20, 30),
       {},
       {}},
      {"infisc 200",
       P::proInfiscv11,
       "@env_lote_infisc_200.xml",
       true,
       "",
       "",
       "200",
       {},
       {{"302", "E302 Error no campo: valor invalido CNPJ 12345678000195 DATA 17/05/2024 10:20:30",
         ""}},
       {}},
      {"infisc other sit",
       P::proInfisc,
       "<confirmaLote><sit>300</sit><cLote>1</cLote><mot>E1 Error x</mot></confirmaLote>",
       true,
       "",
       "",
       "300",
       {},
       {},
       {}},
      {"el",
       P::proEL,
       "@env_lote_el.xml",
       true,
       "55",
       "P-55",
       "",
       Data(2024, 5, 17, 12, 0, 0),
       {{"L001", " Lote recebido", ""}, {"E002", "Erro", ""}},
       {}},
      {"nfsebrasil",
       P::proNFSeBrasil,
       "@env_lote_nfsebrasil.xml",
       true,
       "9",
       "",
       "false",
       {},
       {{"", "Primeiro erro\r", ""}, {"", "Segundo erro\r", ""}, {"", "Recebido\r", ""}},
       {}},
      {"governa F then V",
       P::proGoverna,
       "@env_lote_governa.xml",
       true,
       "",
       "0",
       "V",
       kAgora,
       {{"", "Aliquota divergente", ""}},
       {{"11", "X2", "2"}}},
      {"conam accepted",
       P::proCONAM,
       "@env_lote_conam.xml",
       true,
       "20240517",
       "20240517",
       "Arquivo Aceito",
       {},
       {{"M1", "Primeira", ""}, {"M2", "Segunda", ""}},
       {}},
      {"sp",
       P::proSP,
       "@env_lote_sp.xml",
       true,
       "0",
       "",
       "false",
       Data(2024, 5, 17, 13, 14, 15),
       {{"101", "Alerta um", ""}, {"102", "Alerta dois", ""}, {"203", "RPS duplicado", ""}},
       {{"4001", "QWER", "21", "A", "", "39616924"}}},
      {"smarapd without Erro takes the protocol",
       P::proSMARAPD,
       "@env_lote_smarapd.xml",
       true,
       "",
       "R123",
       "",
       Data(2024, 5, 17),
       {},
       {}},
      {"smarapd Erro false keeps no protocol",
       P::proSMARAPD,
       "@env_lote_smarapd_erro.xml",
       true,
       "",
       "",
       "",
       {},
       {{"",
         "<recibo><Erro>false</Erro><codrecibo>R124</codrecibo><datahora>17/05/2024</datahora>"
         "</recibo>\n",
         ""}},
       {}},
      {"ipm 00001",
       P::proIPM,
       "@env_lote_ipm_00001.xml",
       true,
       "321",
       "ABCD1234",
       "",
       Data(2024, 5, 17, 14, 15, 16),
       {},
       {{"321", "ABCD1234", "321", "1", "https://nfse.exemplo/321"}}},
      {"ipm other code",
       P::proIPM,
       "@env_lote_ipm_erro.xml",
       false,
       "",
       "",
       "",
       {},
       {{"00123", "00123 - Prestador invalido", ""}, {"00456", "00456 - Tomador invalido", ""}},
       {}},
      {"ipm without mensagem", P::proIPM, "<retorno><x/></retorno>", false, "", "", "", {}, {}, {}},
      {"giap 200 then another code",
       P::proGiap,
       "@env_lote_giap.xml",
       false,
       "",
       "200",
       "False",
       kAgora,
       {{"E10 ", "Campo: aliquota", " informe o valor"}},
       {{"900", "GV1", "45", "", "https://giap/900"}}},
      {"giap without root", P::proGiap, "<x/>", false, "", "", "", {}, {}, {}},
      {"assessor publico ERRO",
       P::proAssessorPublico,
       "@env_lote_assessor_erro.xml",
       false,
       "",
       "",
       "",
       {},
       {{"", "Lote sem RPS", ""}},
       {}},
      {"assessor publico protocol",
       P::proAssessorPublico,
       "@env_lote_assessor.xml",
       true,
       "",
       "4567",
       "Sim",
       kAgora,
       {},
       {}},
  };
  // Verificar uses only EXPECT checks, so one differing case does not stop the loop, and a single
  // run reports every case that differs.
  for (const Case& c : casos) Verificar(c);
}

// The same fixture, read under another provider, attaches keys to the messages. The first message
// has none, the second carries a number, a code and a value it shares with the third, and the
// third adds an RPS number and series. The lot summary holds the lot number, two identifiers, a
// date, two counts and a currency total.
TEST(RetEnvLoteProvedores, SpMessagesCarryTheirKeysAndTheLotSummary) {
  Resultado r(P::proNotaBlu, Fixture("retornos/env_lote_sp.xml"));
  const TInfRec& inf = r.inf();
  // Asserted first so that the indexing below stays in range.
  ASSERT_EQ(inf.MsgRetorno.Count(), 3);
  teste::VerificarChave(inf.MsgRetorno[0].ChaveNFeRPS, {});
  teste::VerificarChave(inf.MsgRetorno[1].ChaveNFeRPS, {"4001", "QWER", "", "", "", "39616924"});
  teste::VerificarChave(inf.MsgRetorno[2].ChaveNFeRPS, {"", "", "22", "B", "", "39616924"});
  teste::VerificarLote(
      inf.InformacoesLote,
      {"0", "39616924", "12345678909", Data(2024, 5, 17, 13, 14, 15), 2, 3, teste::C(150.25)});
}

TEST(RetEnvLoteProvedores, IpmDateFollowsTheRegionalSettings) {
  // Separators that fit the answer's dash-separated date and dot-separated time, so "08.09" reads
  // as 8:09:00 on the given day.
  const RegionalSettings tracos{',', '.', '-', '.'};
  const std::string texto =
      "<retorno><numero_nfse>1</numero_nfse><data_nfse>17-05-2024</data_nfse><hora_nfse>08.09"
      "</hora_nfse><mensagem><codigo>00001</codigo></mensagem></retorno>";
  {
    // The guard holds the settings only inside this block, so the second read below runs under the
    // defaults.
    testing::ScopedRegionalSettings guarda(tracos);
    Resultado r(P::proIPM, texto);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.inf().DataRecebimento, Data(2024, 5, 17, 8, 9, 0));
  }
  // Under the default settings neither text fits, so both count as 0.
  Resultado padrao(P::proIPM, texto);
  EXPECT_EQ(padrao.inf().DataRecebimento, TDateTime());
}

// For this provider the preparation drops the default namespace attribute but keeps the ns2:
// prefixes. The reader then finds no unprefixed Protocolo and leaves it empty.
TEST(RetEnvLotePreparacao, IssCuritibaKeepsItsPrefixes) {
  const std::string texto =
      "<ns2:EnviarLoteRpsResposta xmlns=\"http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd\">"
      "<ns2:Protocolo>77</ns2:Protocolo></ns2:EnviarLoteRpsResposta>";
  Resultado curitiba(P::proIssCuritiba, texto);
  // Leitor() still holds the prepared text after the read: the xmlns attribute is gone and every
  // prefix is kept.
  EXPECT_EQ(curitiba.leitor.Leitor().Arquivo(),
            "<ns2:EnviarLoteRpsResposta><ns2:Protocolo>77</ns2:Protocolo>"
            "</ns2:EnviarLoteRpsResposta>");
  EXPECT_EQ(curitiba.inf().Protocolo, "");
  // The same text under another provider has its prefixes dealt with, so Protocolo is found and
  // reads "77".
  Resultado outro(P::proGINFES, texto);
  EXPECT_EQ(outro.inf().Protocolo, "77");
}

}  // namespace
}  // namespace vorn
