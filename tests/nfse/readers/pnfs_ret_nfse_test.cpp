/*
 * Checks the reader of invoice answers, TRetornoNFSe, across the shapes providers send: lot and
 * invoice queries in the ABRASF layouts, bare invoices, provider-specific sections, messages,
 * alerts and namespace prefixes. Leitura sets the provider, the city data path and the answer
 * text, then runs LerXml once; notas() and nota() reach the invoice list it built. CompNfse builds
 * the answer texts and Sem trims them. Most tests compare the list's invoices, messages and keys
 * against what each layout carries, with one table of optional callbacks for provider-specific
 * fields.
 */
#include "nfse/readers/pnfs_ret_nfse.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "leitura_teste.h"
#include "nfse/readers/pnfs_ret_nfse_campos.h"
#include "platform/base/text.h"
#include "retorno_teste.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using teste::CasoChaves;
using teste::Fixture;
using teste::Msg;

// The provider and the city data path are set before the text is given and LerXml runs; ok keeps
// whatever LerXml returned.
struct Leitura {
  Leitura(P provedor, const std::string& texto) {
    leitor.Provedor = provedor;
    leitor.PathIniCidades = VORN_TEST_DATA;
    leitor.Leitor().SetArquivo(texto);
    ok = leitor.LerXml();
  }
  TRetornoNFSe leitor;
  bool ok = false;
  // Both return references into the reader's list; nota(i) is not range-checked, so callers assert
  // the count before indexing.
  TLerListaNFSeCollection& notas() { return leitor.ListaNFSe().CompNFSe; }
  TNFSe& nota(int i) { return notas()[i].NFSe; }
};

// Builds one CompNfse with Id "n" plus the number, the number itself, verification code "CV" plus
// the number and a fixed emission date; extra goes inside InfNfse after the date.
std::string CompNfse(const std::string& numero, const std::string& extra = "") {
  return "<CompNfse><Nfse><InfNfse Id=\"n" + numero + "\"><Numero>" + numero +
         "</Numero><CodigoVerificacao>CV" + numero +
         "</CodigoVerificacao><DataEmissao>2024-03-05T10:00:00</DataEmissao>" + extra +
         "</InfNfse></Nfse></CompNfse>";
}

// Removes every opening and closing tag of that name written without attributes, keeping what they
// held; a tag that has attributes stays.
std::string Sem(std::string texto, const std::string& tag) {
  for (const std::string& t : {"<" + tag + ">", "</" + tag + ">"})
    for (size_t p; (p = texto.find(t)) != std::string::npos;) texto.erase(p, t.size());
  return texto;
}

TEST(RetornoNFSe, LotQueryWithThreeInvoices) {
  // Three invoices numbered 1 to 3, so the loop below can rebuild each expected text from its
  // index.
  const std::string notas = CompNfse("1") + CompNfse("2") + CompNfse("3");
  Leitura l(P::proGINFES, "<ConsultarLoteRpsResposta><NumeroLote>12</NumeroLote><ListaNfse>" +
                              notas + "</ListaNfse></ConsultarLoteRpsResposta>");
  EXPECT_TRUE(l.ok);
  ASSERT_EQ(l.notas().Count(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string numero = std::to_string(i + 1);
    const std::string inteira = CompNfse(numero);
    // "<CompNfse>" is 10 characters and "</CompNfse>" is 11, so substr(10, size - 21) is the text
    // between them: the reader keeps each invoice's XML without its wrapper.
    EXPECT_EQ(l.nota(i).XML, inteira.substr(10, inteira.size() - 21));  // inner text
    EXPECT_EQ(l.nota(i).Numero, numero);
    EXPECT_EQ(l.nota(i).CodigoVerificacao, "CV" + numero);
    // With no situation or protocol in the answer, each invoice gets situation "4" and protocol
    // "0", while the lot number comes from the answer.
    EXPECT_EQ(l.nota(i).Situacao, "4");
    EXPECT_EQ(l.nota(i).NumeroLote, "12");
    EXPECT_EQ(l.nota(i).Protocolo, "0");
  }
  EXPECT_EQ(l.leitor.Protocolo, "0");
  EXPECT_EQ(l.leitor.Situacao, "4");
  // No <Cidade> appears anywhere, so the version is "2".
  EXPECT_EQ(l.leitor.VersaoXML(), "2");
}

TEST(RetornoNFSe, AnswerWithoutLotTakesTheInvoicesOwn) {
  Leitura l(P::proIssDSF, "<RetornoConsulta><Cabecalho><NumeroLote></NumeroLote></Cabecalho>" +
                              Fixture("nota_issdsf.xml") + "</RetornoConsulta>");
  ASSERT_EQ(l.notas().Count(), 1);
  // An empty lot number in the header does not overwrite the one the invoice itself carries.
  EXPECT_EQ(l.nota(0).NumeroLote, "31");
  EXPECT_EQ(l.nota(0).Numero, "456");
  EXPECT_EQ(l.nota(0).Protocolo, "0");
  EXPECT_EQ(l.leitor.Protocolo, "0");
}

TEST(RetornoNFSe, NoRootLeavesTheAnswerValuesEmpty) {
  // Protocolo under an unknown root is not read, yet LerXml still succeeds.
  Leitura l(P::proGINFES, "<Outra><Protocolo>9</Protocolo></Outra>");
  EXPECT_TRUE(l.ok);
  EXPECT_EQ(l.notas().Count(), 0);
  EXPECT_EQ(l.leitor.Protocolo, "");
  EXPECT_EQ(l.leitor.Situacao, "");
}

TEST(RetornoNFSe, UnrecognisedAndFailingInvoicesDoNotHideTheOthers) {
  const std::string betha = Fixture("nota_abrasf1_betha.xml");
  // Renames every CompNfse, closing tags included, to ComplNfse; the new name does not contain the
  // old one, so the loop ends.
  auto compl_nfse = [](std::string t) {
    for (size_t p; (p = t.find("CompNfse")) != std::string::npos;) t.replace(p, 8, "ComplNfse");
    return t;
  };
  // The second element holds nothing the invoice reader knows.
  Leitura nao_lida(P::proBetha, "<ConsultarLoteRpsResposta><ListaNfse>" +
                                    compl_nfse(CompNfse("1")) + "<ComplNfse><Outro/></ComplNfse>" +
                                    compl_nfse(betha) + "</ListaNfse></ConsultarLoteRpsResposta>");
  EXPECT_TRUE(nao_lida.ok);
  // The middle ComplNfse, holding only <Outro/>, adds no invoice, so the second entry in the list
  // is the fixture's invoice.
  ASSERT_EQ(nao_lida.notas().Count(), 2);
  EXPECT_EQ(nao_lida.nota(1).Numero, "77");
  const TParcelasCollection& parcelas = nao_lida.nota(1).CondicaoPagamento.Parcelas;
  ASSERT_EQ(parcelas.Count(), 3);
  // Parcels keep their number, due date and value as read, in the order given.
  EXPECT_EQ(parcelas[2].Parcela, 3);
  EXPECT_EQ(parcelas[2].DataVencimento, teste::Data(2024, 5, 1));
  EXPECT_EQ(parcelas[2].Valor, teste::C(100));
  EXPECT_EQ(nao_lida.nota(1).CondicaoPagamento.QtdParcela, 3);

  // The second one raises while read: it is reported and the third is kept.
  Leitura falha(P::proGINFES,
                "<ConsultarLoteRpsResposta><ListaNfse>" + CompNfse("1") +
                    "<CompNfse><Nfse><InfNfse><Numero>2</Numero><DataEmissao>2024-13-45T00:00:00"
                    "</DataEmissao></InfNfse></Nfse></CompNfse>" +
                    CompNfse("3") + "</ListaNfse></ConsultarLoteRpsResposta>");
  // A failing invoice makes the whole read false but is skipped rather than ending the read, so
  // invoices 1 and 3 stay.
  EXPECT_FALSE(falha.ok);
  ASSERT_EQ(falha.notas().Count(), 2);
  EXPECT_EQ(falha.nota(0).Numero, "1");
  EXPECT_EQ(falha.nota(1).Numero, "3");
  const TMsgRetornoColecao& msgs = falha.leitor.ListaNFSe().MsgRetorno;
  ASSERT_EQ(msgs.Count(), 1);
  EXPECT_EQ(msgs[0].Codigo, "");
  EXPECT_EQ(msgs[0].Mensagem.rfind("Falha ao ler a NFS-e 2 da resposta: ", 0), 0u)
      << msgs[0].Mensagem;
  // The prefix is 36 characters, so a longer text means the error's own text follows it.
  EXPECT_GT(msgs[0].Mensagem.size(), 36u);
}

TEST(RetornoNFSe, ProviderShapes) {
  // DataSmart: a bare invoice is the answer.
  Leitura data_smart(P::proDataSmart, CompNfse("9"));
  ASSERT_EQ(data_smart.notas().Count(), 1);
  EXPECT_EQ(data_smart.nota(0).Numero, "9");

  // EL keeps the whole list element, tags included.
  const std::string el =
      "<notasFiscais><nfeRpsNotaFiscal><numero>77</numero><idRps>R-1</idRps>"
      "<rpsNumero>123</rpsNumero><idNota>NOTA-9</idNota></nfeRpsNotaFiscal></notasFiscais>";
  Leitura l_el(P::proEL, el);
  ASSERT_EQ(l_el.notas().Count(), 1);
  EXPECT_EQ(l_el.nota(0).XML, el);

  // "<Cidade>" anywhere makes every invoice a version 1 one.
  Leitura cidade(P::proGINFES, "<ConsultarLoteRpsResposta><ListaNfse>" +
                                   CompNfse("1", "<Cidade>3550308</Cidade>") +
                                   "</ListaNfse></ConsultarLoteRpsResposta>");
  EXPECT_EQ(cidade.leitor.VersaoXML(), "1");
  // The version change does not stop the invoice from being read.
  EXPECT_EQ(cidade.notas().Count(), 1);
}

// Every key by which the merge finds the note survives the answer.
TEST(RetornoNFSe, KeysOfAbrasfInvoices) {
  const CasoChaves casos[] = {
      {"ginfes", P::proGINFES, Fixture("nota_abrasf1_ginfes.xml"), "201", "ABCD-1234", "45", "A1",
       TnfseTipoRPS::trNFConjugada, "nfse201"},
      {"simpliss", P::proSimplISS, Fixture("nota_abrasf1_simpliss.xml"), "88", "X9", "0012", "S",
       TnfseTipoRPS::trRPS, "0012S"},
      {"betha", P::proBetha, Fixture("nota_abrasf1_betha.xml"), "77", "BB", "9", "U",
       TnfseTipoRPS::trRPS, "b77"},
      {"issnet", P::proISSNET, Fixture("nota_abrasf1_issnet.xml"), "3003", "ISS-1", "31", "8",
       TnfseTipoRPS::trRPS, "318"},
      {"abrasf2 declaration", P::proABRASFv2,
       Sem(Fixture("nota_abrasf2_declaracao.xml"), "ConsultarNfseRpsResposta"), "55", "AB12", "123",
       "A1", TnfseTipoRPS::trRPS, "nf55"},
      {"abrasf2 without declaration", P::proABRASFv2, Fixture("nota_abrasf2_sem_declaracao.xml"),
       "56", "CD34", "124", "B", TnfseTipoRPS::trNFConjugada, "nf56"},
  };
  for (const CasoChaves& c : casos) {
    SCOPED_TRACE(c.name);
    // Twice, so that the second invoice is read from the same list.
    Leitura l(c.provedor, "<ConsultarNfseResposta><ListaNfse>" + c.texto + c.texto +
                              "</ListaNfse></ConsultarNfseResposta>");
    // Both copies must read, so nothing left over from reading the first invoice blocks the
    // second.
    ASSERT_EQ(l.notas().Count(), 2);
    // Each copy is checked against the same expected keys.
    for (int i = 0; i < 2; ++i) teste::VerificarChavesDaNota(l.nota(i), c);
  }
}

// The fields an invoice keeps are checked through the merge, against an
// answer that fills them all; parcels are appended apart from that list.
TEST(RetornoNFSe, KeptInvoiceTakesItsParcels) {
  TNFSe lida;
  lida.CondicaoPagamento.Parcelas.New().Parcela = 4;
  lida.CondicaoPagamento.Parcelas.New().Parcela = 5;
  TNFSe item;
  // The parcels of the read invoice are appended to the kept one in their order, 4 then 5.
  CopiarNotaLida(lida, item);
  ASSERT_EQ(item.CondicaoPagamento.Parcelas.Count(), 2);
  EXPECT_EQ(item.CondicaoPagamento.Parcelas[0].Parcela, 4);
  EXPECT_EQ(item.CondicaoPagamento.Parcelas[1].Parcela, 5);
}

// Alerts beside the invoices are told from refusals: ABRASF 2's list of
// alerts (read after every other message) and SP's "Alerta".
TEST(RetornoNFSe, AlertsAreToldFromRefusals) {
  struct Case {
    const char* name;
    P provedor;
    std::string texto;
    std::vector<std::pair<std::string, bool>> mensagens;  // code, alert
  };
  const Case casos[] = {
      {"ABRASF 2 alert list inside the invoice list",
       P::proGINFES,
       "<ConsultarLoteRpsResposta><ListaNfse>" + CompNfse("1") +
           "<ListaMensagemAlertaRetorno><MensagemRetorno><Codigo>A1</Codigo><Mensagem>Aviso"
           "</Mensagem></MensagemRetorno><MensagemRetorno><Codigo>A2</Codigo></MensagemRetorno>"
           "</ListaMensagemAlertaRetorno></ListaNfse><ListaMensagemRetorno><MensagemRetorno>"
           "<Codigo>E1</Codigo></MensagemRetorno></ListaMensagemRetorno>"
           "</ConsultarLoteRpsResposta>",
       {{"E1", false}, {"A1", true}, {"A2", true}}},
      {"SP alerts and errors",
       P::proSP,
       "<RetornoConsulta><Cabecalho><Sucesso>true</Sucesso></Cabecalho><Alerta><Codigo>203"
       "</Codigo><Descricao>d</Descricao></Alerta><Erro><Codigo>1001</Codigo><Descricao>e"
       "</Descricao></Erro></RetornoConsulta>",
       {{"203", true}, {"1001", false}}},
  };
  for (const Case& k : casos) {
    SCOPED_TRACE(k.name);
    Leitura l(k.provedor, k.texto);
    const TMsgRetornoNFSeCollection& msgs = l.leitor.ListaNFSe().MsgRetorno;
    std::vector<std::pair<std::string, bool>> lidas;
    // Collects the code and alert flag in list order, so the comparison checks the order as well
    // as the values.
    for (int i = 0; i < msgs.Count(); ++i) lidas.emplace_back(msgs[i].Codigo, msgs[i].Alerta);
    EXPECT_EQ(lidas, k.mensagens);
  }
}

TEST(RetornoNFSe, MessagesAndProviderSections) {
  struct Case {
    const char* name;
    P provedor;
    std::string texto;
    bool ok;
    std::vector<Msg> mensagens;
    int notas;
    // Optional extra checks run after the shared ones; nullptr skips them.
    std::function<void(Leitura&)> depois;
  };
  // One error carrying an RPS key, placed inside the answer of the case that tests keys on errors.
  const std::string dsf_erro =
      "<Erro><Codigo>E7</Codigo><Descricao>RPS invalido</Descricao><AvisoTecnico>AT</AvisoTecnico>"
      "<ChaveRPS><InscricaoPrestador>111</InscricaoPrestador><SerieRPS>NF</SerieRPS><NumeroRPS>8"
      "</NumeroRPS></ChaveRPS></Erro>";
  // Faults are appended after list messages. An Erros list inside a fault's detail is read, while
  // the same list directly under the root is not. An empty Descricao makes the message the error's
  // whole inner text. The Erro text compares exactly: "false" gives the invoice, "False" gives a
  // message coded "Erro". Items are chosen by both name and xsi:type, "OK" getting code A0000 and
  // any other text "Erro". Coded messages keep their full text, and the code is the part before "
  // - ".
  const Case casos[] = {
      {"two messages and no invoices",
       P::proGINFES,
       "<ConsultarLoteRpsResposta><ListaMensagemRetorno><MensagemRetorno><Codigo>E1</Codigo>"
       "<Mensagem>Um</Mensagem><Correcao>C1</Correcao></MensagemRetorno><MensagemRetorno>"
       "<Codigo>E2</Codigo><Mensagem>Dois</Mensagem></MensagemRetorno></ListaMensagemRetorno>"
       "</ConsultarLoteRpsResposta>",
       true,
       {{"E1", "Um", "C1"}, {"E2", "Dois"}},
       0,
       nullptr},
      {"list then fault",
       P::proGINFES,
       "<ListaMensagemRetorno><MensagemRetorno><Codigo>E1</Codigo></MensagemRetorno>"
       "</ListaMensagemRetorno><soap:Fault><faultcode>F1</faultcode><faultstring>Caiu</faultstring>"
       "<detail>ignorado</detail></soap:Fault>",
       true,
       {{"E1", ""}, {"F1", "Caiu"}},
       0,
       nullptr},
      {"errors inside the fault the level before held",
       P::proGINFES,
       "<r><Fault><faultcode>F</faultcode><faultstring>S</faultstring><detail><Erros><Erro>"
       "<Codigo>E1</Codigo><Descricao>D</Descricao><AvisoTecnico>AT</AvisoTecnico></Erro></Erros>"
       "</detail></Fault></r>",
       true,
       {{"F", "S"}, {"E1", "D", "AT"}},
       0,
       nullptr},
      {"errors out of reach without a level 1 element",
       P::proGINFES,
       "<r><Erros><Erro><Codigo>E1</Codigo></Erro></Erros></r>",
       true,
       {},
       0,
       nullptr},
      {"equiplano errors then alerts",
       P::proEquiplano,
       "<r><mensagemRetorno><listaErros><erro><cdMensagem>E1</cdMensagem></erro><erro><cdMensagem>"
       "E2</cdMensagem><dsCorrecao>C</dsCorrecao></erro></listaErros><listaAlertas><alerta>"
       "<cdMensagem>A1</cdMensagem></alerta><alerta><cdMensagem>A2</cdMensagem></alerta><alerta>"
       "<cdMensagem>A3</cdMensagem></alerta></listaAlertas></mensagemRetorno></r>",
       true,
       {{"E1", ""}, {"E2", "", "C"}, {"A1", ""}, {"A2", ""}, {"A3", ""}},
       0,
       nullptr},
      {"empty description gives the error's text",
       P::proGINFES,
       "<ConsultarNfseResposta><Erros><Erro><Codigo>E3</Codigo><Descricao></Descricao>Falhou"
       "</Erro></Erros></ConsultarNfseResposta>",
       true,
       {{"E3", "<Codigo>E3</Codigo><Descricao></Descricao>Falhou"}},
       0,
       nullptr},
      {"issdsf errors carry their rps key",
       P::proIssDSF,
       "<RetornoConsulta><Cabecalho><Sucesso>false</Sucesso></Cabecalho><Erros>" + dsf_erro +
           "</Erros></RetornoConsulta>",
       true,
       // Read by the error list and again by the provider's section.
       {{"E7", "RPS invalido", "AT"}, {"E7", "RPS invalido"}},
       0,
       [](Leitura& l) {
         // Both messages carry the error's RPS key: number 8, series NF and the inscription in the
         // last slot.
         const TMsgRetornoColecao& m = l.leitor.ListaNFSe().MsgRetorno;
         for (int i = 0; i < m.Count(); ++i)
           teste::VerificarChave(m[i].ChaveNFeRPS, {"", "", "8", "NF", "", "111"});
         // Sucesso is taken from the header.
         EXPECT_EQ(l.leitor.ListaNFSe().Sucesso, "false");
       }},
      {"sp keys from NumeroNFe",
       P::proSP,
       "<RetornoConsulta><Cabecalho><Sucesso>true</Sucesso></Cabecalho><ChaveNFeRPS><ChaveNFe>"
       "<InscricaoPrestador>3961</InscricaoPrestador><NumeroNFe>41</NumeroNFe><CodigoVerificacao>"
       "Q1</CodigoVerificacao></ChaveNFe><ChaveRPS><SerieRPS>A</SerieRPS><NumeroRPS>1</NumeroRPS>"
       "</ChaveRPS></ChaveNFeRPS><ChaveNFeRPS><ChaveNFe><Numero>42</Numero></ChaveNFe>"
       "</ChaveNFeRPS></RetornoConsulta>",
       true,
       {{"", ""}, {"", ""}},
       0,
       [](Leitura& l) {
         const TMsgRetornoColecao& m = l.leitor.ListaNFSe().MsgRetorno;
         // The first key fills the NFe number, the verification code, and the RPS number and
         // series; the second holds only its number.
         teste::VerificarChave(m[0].ChaveNFeRPS, {"41", "Q1", "1", "A", "", ""});
         teste::VerificarChave(m[1].ChaveNFeRPS, {"42"});
         EXPECT_EQ(l.leitor.ListaNFSe().Sucesso, "true");
       }},
      {"governa cancellation states",
       P::proGoverna,
       "<ConsultaNotCan><InfRetConsultaNotCan><SitCan>N</SitCan><DatCan>2024-05-01</DatCan>"
       "</InfRetConsultaNotCan><InfRetConsultaNotCan><SitCan>S</SitCan></InfRetConsultaNotCan>"
       "</ConsultaNotCan>",
       true,
       {{"", "Nota não cancelada!"},
        {"", "Data de Cancelamento: 2024-05-01"},
        {"", "Nota cancelada!"}},
       1,
       [](Leitura& l) { EXPECT_EQ(l.nota(0).dhRecebimento, teste::Data(2024, 5, 17)); }},
      {"egoverneiss false gives the invoice",
       P::proEgoverneISS,
       "<EmitirResponse><Erro>false</Erro><Autenticador>AU</Autenticador><Link>LK</Link><Numero>"
       "N1</Numero></EmitirResponse>",
       true,
       {},
       1,
       [](Leitura& l) {
         EXPECT_EQ(l.nota(0).Autenticador, "AU");
         EXPECT_EQ(l.nota(0).Link, "LK");
         EXPECT_EQ(l.nota(0).Numero, "N1");
       }},
      {"egoverneiss other value gives a message",
       P::proEgoverneISS,
       "<EmitirResponse><Erro>False</Erro><MensagemErro>Recusada</MensagemErro></EmitirResponse>",
       true,
       {{"Erro", "Recusada"}},
       0,
       nullptr},
      {"ipm cancelled",
       P::proIPM,
       "<retorno><numero_nfse>5</numero_nfse><data_nfse>17/05/2024</data_nfse><hora_nfse>"
       "09:08:07</hora_nfse><cod_verificador_autenticidade>CV5</cod_verificador_autenticidade>"
       "<link_nfse>https://ipm/5</link_nfse><situacao_descricao_nfse>Cancelada"
       "</situacao_descricao_nfse><rps><nro_recibo_provisorio>8</nro_recibo_provisorio>"
       "<serie_recibo_provisorio>1</serie_recibo_provisorio></rps></retorno>",
       true,
       {},
       1,
       [](Leitura& l) {
         // DataEmissao joins the date and hour texts, Competencia keeps the date text, and
         // "Cancelada" sets both Cancelada and Status.
         TNFSe& n = l.nota(0);
         EXPECT_EQ(n.Numero, "5");
         EXPECT_EQ(n.InfID.ID, "5");
         EXPECT_EQ(n.DataEmissao, teste::Data(2024, 5, 17, 9, 8, 7));
         EXPECT_EQ(n.Competencia, "17/05/2024");
         EXPECT_EQ(n.CodigoVerificacao, "CV5");
         EXPECT_EQ(n.Cancelada, TnfseSimNao::snSim);
         EXPECT_EQ(n.Status, TnfseStatusRPS::srCancelado);
         EXPECT_EQ(n.IdentificacaoRps.Numero, "8");
         // The list's key repeats the invoice number and code with the RPS number and series.
         teste::VerificarChave(l.leitor.ListaNFSe().ChaveNFeRPS, {"5", "CV5", "8", "1"});
       }},
      {"ipm other situation keeps the defaults",
       P::proIPM,
       "<retorno><numero_nfse>6</numero_nfse><situacao_descricao_nfse>Outra"
       "</situacao_descricao_nfse></retorno>",
       true,
       {},
       1,
       [](Leitura& l) {
         // Any other situation text leaves both defaults as they were.
         EXPECT_EQ(l.nota(0).Cancelada, TnfseSimNao::snNao);
         EXPECT_EQ(l.nota(0).Status, TnfseStatusRPS::srNormal);
       }},
      {"ipm messages",
       P::proIPM,
       "<retorno><mensagem><codigo>00123 - Negado</codigo><codigo>00456 - Outro</codigo>"
       "</mensagem></retorno>",
       true,
       {{"00123", "00123 - Negado"}, {"00456", "00456 - Outro"}},
       0,
       nullptr},
      {"giap note missing",
       P::proGiap,
       "<consultaResposta><notaExiste>Nao</notaExiste></consultaResposta>",
       false,
       {{"0", "Nota Não Existe"}},
       0,
       nullptr},
      {"giap note found",
       P::proGiap,
       "<consultaResposta><notaExiste>Sim</notaExiste><codigoVerificacao>G1</codigoVerificacao>"
       "<numeroNota>99</numeroNota></consultaResposta>",
       true,
       {},
       0,
       [](Leitura& l) {
         // A found note fills the key from its number and code, and Sucesso is "True",
         // capitalised.
         teste::VerificarChave(l.leitor.ListaNFSe().ChaveNFeRPS, {"99", "G1"});
         EXPECT_EQ(l.leitor.ListaNFSe().Sucesso, "True");
       }},
      {"iibrasilv2",
       P::proiiBrasilv2,
       "<InformacoesNfse><NumeroRps>3</NumeroRps><SerieRps>S</SerieRps><Cnpj>11222333000181</Cnpj>"
       "<NumeroNfse>30</NumeroNfse><SerieNfse>E</SerieNfse><CodigoVerificacao>V</CodigoVerificacao>"
       "<LinkNfse>https://ii/30</LinkNfse></InformacoesNfse>",
       true,
       {},
       1,
       [](Leitura& l) {
         // Each flat field maps to the invoice, the invoice series going to SeriePrestacao.
         TNFSe& n = l.nota(0);
         EXPECT_EQ(n.IdentificacaoRps.Numero, "3");
         EXPECT_EQ(n.IdentificacaoRps.Serie, "S");
         EXPECT_EQ(n.Prestador.Cnpj, "11222333000181");
         EXPECT_EQ(n.Numero, "30");
         EXPECT_EQ(n.SeriePrestacao, "E");
         EXPECT_EQ(n.CodigoVerificacao, "V");
         EXPECT_EQ(n.Link, "https://ii/30");
       }},
      {"webfisco by name and type",
       P::proWebFisco,
       "<Body><item xsi:type=\"tns:EnvNfe\"><okk xsi:type=\"xsd:string\">OK</okk></item>"
       "<item xsi:type=\"tns:EnvNfe\"><okk xsi:type=\"xsd:string\">Falhou</okk></item>"
       "<item xsi:type=\"tns:Outro\"><okk xsi:type=\"xsd:string\">Nunca</okk></item></Body>",
       true,
       {{"A0000", "OK"}, {"Erro", "Falhou"}},
       0,
       nullptr},
      {"el messages whole",
       P::proEL,
       "<r><mensagens>L001 - Texto</mensagens></r>",
       true,
       {{"", "L001 - Texto"}},
       0,
       nullptr},
  };
  // One clock for every case; the cancellation-state case expects a reception date its answer does
  // not hold, which depends on this clock.
  teste::RelogioParadoTeste relogio;
  for (const Case& c : casos) {
    SCOPED_TRACE(c.name);
    Leitura l(c.provedor, c.texto);
    EXPECT_EQ(l.ok, c.ok);
    teste::VerificarMensagens(l.leitor.ListaNFSe().MsgRetorno, c.mensagens);
    // Asserted so that nota(0) inside the callbacks stays in range.
    ASSERT_EQ(l.notas().Count(), c.notas);
    if (c.depois) c.depois(l);
  }
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// Every element of an authorised lot query under the prefix its writer
// chose reads as without one.
TEST(RetornoNFSe, EveryPrefixOfTheWriterReadsTheSame) {
  struct Case {
    const char* name;
    const char* prefixo;
  };
  // Multi-digit and upper-case prefixes are included alongside the common ones.
  const Case cases[] = {{"none", ""},    {"ns2", "ns2:"},   {"ns6", "ns6:"},  {"q1", "q1:"},
                        {"tns", "tns:"}, {"ns12", "ns12:"}, {"upper", "NS3:"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = c.prefixo;
    // The root declares the prefix as xmlns:ns2, with the colon dropped, or as a plain xmlns when
    // there is none.
    std::string texto = "<ConsultarLoteRpsResposta xmlns" +
                        (p.empty() ? std::string() : ":" + p.substr(0, p.size() - 1)) +
                        "=\"http://www.abrasf.org.br/nfse.xsd\"><NumeroLote>12</NumeroLote>"
                        "<ListaNfse>" +
                        CompNfse("70001") + "</ListaNfse></ConsultarLoteRpsResposta>";
    // "</" first becomes \x01 so that prefixing every "<" leaves closing tags alone; the next line
    // turns \x01 back into "</" plus the prefix, so for "ns2:" the text "<Numero>5</Numero>"
    // becomes "<ns2:Numero>5</ns2:Numero>".
    texto = ReplaceAll(ReplaceAll(texto, "</", "\x01"), "<", "<" + p);
    texto = ReplaceAll(texto, "\x01", "</" + p);
    Leitura l(P::proGINFES, texto);
    EXPECT_TRUE(l.ok);
    // Prints the prefixed answer when the count differs.
    ASSERT_EQ(l.notas().Count(), 1) << texto;
    EXPECT_EQ(l.nota(0).Numero, "70001");
    EXPECT_EQ(l.nota(0).CodigoVerificacao, "CV70001");
    EXPECT_EQ(l.nota(0).NumeroLote, "12");
  }
}

}  // namespace
}  // namespace vorn
