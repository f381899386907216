/*
 * Tests TretCancNFSe on cancellation answers from many providers. Each answer is loaded through
 * Resultado, a teste::LeituraRetorno wrapper whose inf() exposes the reader's TInfCanc. Verificar
 * compares one Case under a stopped clock, so rows can expect kAgora or its date. Shared fragments
 * (kFault, kIdentificacao, Mensagem) build the Abrasf answers. Separate tests cover the
 * confirmation blocks, the ISSNET and DSFSJC paths, the cancelled-note lists and the keys attached
 * to SP messages.
 */
#include "nfse/readers/pnfs_ret_canc_nfse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "leitura_teste.h"
#include "retorno_teste.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using teste::Data;
using teste::Msg;

// Inherits the provider-and-text constructor; inf() returns the TInfCanc filled by the wrapped
// reader.
struct Resultado : teste::LeituraRetorno<TretCancNFSe> {
  using LeituraRetorno::LeituraRetorno;
  const TInfCanc& inf() { return leitor.InfCanc(); }
};

// One row of expectations. A default TDateTime in data_hora means the date must stay unset, and
// empty strings mean the field stays empty.
struct Case {
  const char* name;
  P provedor;
  std::string texto;
  bool ok;
  TDateTime data_hora;
  std::string sucesso;
  std::string protocolo;
  std::string msg_canc;
  std::vector<Msg> mensagens;
};

// The stopped clock lasts for the whole check, so rows expecting kAgora, or its date alone, get a
// fixed value.
void Verificar(const Case& c) {
  SCOPED_TRACE(c.name);
  teste::RelogioParadoTeste relogio;
  Resultado r(c.provedor, c.texto);
  EXPECT_EQ(r.ok, c.ok);
  EXPECT_EQ(r.inf().DataHora, c.data_hora);
  EXPECT_EQ(r.inf().Sucesso, c.sucesso);
  EXPECT_EQ(r.inf().Protocolo, c.protocolo);
  EXPECT_EQ(r.inf().MsgCanc, c.msg_canc);
  teste::VerificarMensagens(r.inf().MsgRetorno, c.mensagens);
}

void VerificarIdentificacao(const TIdentificacaoNfse& lida, const TIdentificacaoNfse& e) {
  EXPECT_EQ(lida.Numero, e.Numero);
  EXPECT_EQ(lida.Cnpj, e.Cnpj);
  EXPECT_EQ(lida.InscricaoMunicipal, e.InscricaoMunicipal);
  EXPECT_EQ(lida.CodigoMunicipio, e.CodigoMunicipio);
}

const TDateTime kAgora = Data(2024, 5, 17, 16, 45, 12);
const char kFault[] =
    "<Fault><faultcode>Server</faultcode><faultstring>Caiu</faultstring>"
    "<detail>d</detail></Fault>";
const char kIdentificacao[] =
    "<IdentificacaoNfse><Numero>55</Numero><Cnpj>11222333000181</Cnpj>"
    "<InscricaoMunicipal>123</InscricaoMunicipal><CodigoMunicipio>3550308</CodigoMunicipio>"
    "</IdentificacaoNfse>";
// The values kIdentificacao carries, as VerificarIdentificacao expects them after reading.
const TIdentificacaoNfse kIdentificacaoLida{"55", "11222333000181", "123", "3550308"};

// Builds one MensagemRetorno whose correction is C followed by the code, so Mensagem("E1", …)
// expects correction CE1.
std::string Mensagem(const std::string& codigo, const std::string& texto) {
  return "<MensagemRetorno><Codigo>" + codigo + "</Codigo><Mensagem>" + texto +
         "</Mensagem><Correcao>C" + codigo + "</Correcao></MensagemRetorno>";
}

// Version 1 nests Sucesso and DataHora inside InfConfirmacaoCancelamento. Version 2 puts DataHora
// directly in Confirmacao and uses a lower-case id on the request. Both fill Confirmacao, the
// request Id, its cancellation code and identification, and produce no messages.
TEST(RetCancNFSeAbrasf, ConfirmationOfBothVersionsWithTheRequest) {
  struct Forma {
    const char* name;
    P provedor;
    std::string texto;
    TDateTime data_hora;
    std::string confirmacao;
    std::string pedido;
    std::string codigo;
  };
  const Forma formas[] = {
      {"version 1", P::proBetha,
       "<CancelarNfseResposta><Cancelamento><Confirmacao Id=\"C1\"><Pedido>"
       "<InfPedidoCancelamento Id=\"P1\">" +
           std::string(kIdentificacao) +
           "<CodigoCancelamento>2</CodigoCancelamento></InfPedidoCancelamento></Pedido>"
           "<InfConfirmacaoCancelamento><Sucesso>true</Sucesso><DataHora>2024-05-17T10:00:00"
           "</DataHora></InfConfirmacaoCancelamento></Confirmacao></Cancelamento>"
           "</CancelarNfseResposta>",
       Data(2024, 5, 17, 10, 0, 0), "C1", "P1", "2"},
      {"version 2, lower-case id", P::proBethav2,
       "<CancelarNfseResposta><RetCancelamento><NfseCancelamento><Confirmacao Id=\"C2\">"
       "<Pedido><InfPedidoCancelamento id=\"P2\">" +
           std::string(kIdentificacao) +
           "<CodigoCancelamento>1</CodigoCancelamento></InfPedidoCancelamento></Pedido>"
           "<DataHora>2024-05-16T09:08:07</DataHora></Confirmacao></NfseCancelamento>"
           "</RetCancelamento></CancelarNfseResposta>",
       Data(2024, 5, 16, 9, 8, 7), "C2", "P2", "1"},
  };
  for (const Forma& f : formas) {
    SCOPED_TRACE(f.name);
    Resultado r(f.provedor, f.texto);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.inf().DataHora, f.data_hora);
    EXPECT_EQ(r.inf().Confirmacao, f.confirmacao);
    EXPECT_EQ(r.inf().Pedido.InfID.ID, f.pedido);
    EXPECT_EQ(r.inf().Pedido.CodigoCancelamento, f.codigo);
    VerificarIdentificacao(r.inf().Pedido.IdentificacaoNfse, kIdentificacaoLida);
    EXPECT_EQ(r.inf().MsgRetorno.Count(), 0);
  }
}

TEST(RetCancNFSeAbrasf, BranchesMessagesAndFaults) {
  // Two messages in one list. The rows place it inside or outside the root to show it is collected
  // once.
  const std::string lista_dupla = "<ListaMensagemRetorno>" + Mensagem("E1", "Um") +
                                  Mensagem("E2", "Dois") + "</ListaMensagemRetorno>";
  // A Fault alone becomes a message from faultcode and faultstring, and without a recognised root
  // only the Fault is read. Under proGINFES a message reporting the cancellation goes to MsgCanc
  // rather than the return messages, and a false answer leaves Sucesso and DataHora empty.
  const Case casos[] = {
      {"fault only", P::proBetha, kFault, true, {}, "", "", "", {{"Server", "Caiu"}}},
      {"without a root only faults are read",
       P::proBetha,
       "<Outra><Sucesso>true</Sucesso>" + lista_dupla + "</Outra>" + kFault,
       true,
       {},
       "",
       "",
       "",
       {{"Server", "Caiu"}}},
      {"ginfes TRUE with its confirming message suppressed",
       P::proGINFES,
       "<CancelarNfseResposta><Sucesso>TRUE</Sucesso><DataHora>2024-05-17T11:00:00</DataHora>"
       "<MensagemRetorno><Codigo>A1</Codigo><Mensagem>Nota CANCELADA com Sucesso</Mensagem>"
       "</MensagemRetorno></CancelarNfseResposta>",
       true,
       Data(2024, 5, 17, 11, 0, 0),
       "TRUE",
       "",
       "Nota CANCELADA com Sucesso",
       {}},
      {"ginfes refused",
       P::proGINFES,
       "<CancelarNfseResposta><Sucesso>false</Sucesso><DataHora>2024-05-17T11:00:00</DataHora>" +
           Mensagem("E79", "Nota ja cancelada") + "</CancelarNfseResposta>",
       true,
       {},
       "",
       "",
       "",
       {{"E79", "Nota ja cancelada", "CE79"}}},
      {"sigcorp reads the fallback month first",
       P::proSigCorp,
       "<CancelarNfseResposta><DataHoraCancelamento>12/31/2024 10:00:00</DataHoraCancelamento>"
       "</CancelarNfseResposta>",
       true,
       Data(2024, 12, 31, 10, 0, 0),
       "",
       "",
       "",
       {}},
      {"sigcorp unreadable fallback",
       P::proSigCorp,
       "<CancelarNfseResposta><DataHoraCancelamento>31/12/2024 10:00:00</DataHoraCancelamento>"
       "</CancelarNfseResposta>" +
           std::string(kFault),
       false,
       {},
       "",
       "",
       "",
       {{"Server", "Caiu"}}},
      {"other providers read the fallback as a date-time",
       P::proBetha,
       "<CancelarNfseResposta><DataHora></DataHora><DataHoraCancelamento>2024-05-17T08:00:00"
       "</DataHoraCancelamento></CancelarNfseResposta>",
       true,
       Data(2024, 5, 17, 8, 0, 0),
       "",
       "",
       "",
       {}},
      {"simpliss takes the code as success",
       P::proSimplISS,
       "<CancelarNfseResposta><Sucesso>true</Sucesso><CodigoCancelamento>2</CodigoCancelamento>"
       "</CancelarNfseResposta>",
       true,
       {},
       "2",
       "",
       "",
       {}},
      {"agili protocol",
       P::proAgili,
       "<CancelarNfseResult><ProtocoloRequerimentoCancelamento>99"
       "</ProtocoloRequerimentoCancelamento></CancelarNfseResult>",
       true,
       {},
       "",
       "99",
       "",
       {}},
      {"bare message",
       P::proBetha,
       "<CancelarNfseResposta>" + Mensagem("E1", "Um") + "</CancelarNfseResposta>",
       true,
       {},
       "",
       "",
       "",
       {{"E1", "Um", "CE1"}}},
      {"list inside the root read once",
       P::proBetha,
       "<Cancelarnfseresposta>" + lista_dupla + "</Cancelarnfseresposta>",
       true,
       {},
       "",
       "",
       "",
       {{"E1", "Um", "CE1"}, {"E2", "Dois", "CE2"}}},
      {"list outside the root read once",
       P::proBetha,
       "<r><CancelarNfseReposta><Sucesso>false</Sucesso></CancelarNfseReposta>" + lista_dupla +
           "</r>",
       true,
       {},
       "false",
       "",
       "",
       {{"E1", "Um", "CE1"}, {"E2", "Dois", "CE2"}}},
  };
  // Further traced rows. proSigCorp reads DataHoraCancelamento month-first: 12/31/2024 works,
  // while 31/12/2024 makes LerXml false, though the Fault is still read. Other providers read it
  // as ISO when DataHora is empty. proSimplISS stores CodigoCancelamento as Sucesso, and proAgili
  // takes ProtocoloRequerimentoCancelamento. The roots Cancelarnfseresposta and
  // CancelarNfseReposta are accepted too.
  for (const Case& c : casos) Verificar(c);
}

TEST(RetCancNFSeAbrasf, IssnetAndDsfsjcPaths) {
  Resultado issnet(P::proISSNET,
                   "<CancelarNfseResposta><Confirmacao><Pedido><InfPedidoCancelamento>"
                   "<IdentificacaoNfse><Numero>7</Numero><CpfCnpj>11222333000181</CpfCnpj>"
                   "<InscricaoMunicipal>9</InscricaoMunicipal></IdentificacaoNfse>"
                   "</InfPedidoCancelamento></Pedido><InfConfirmacaoCancelamento>"
                   "<Sucesso>true</Sucesso><DataHora>2024-05-17T12:00:00</DataHora>"
                   "</InfConfirmacaoCancelamento></Confirmacao><ListaMensagemRetorno>" +
                       Mensagem("A1", "Aviso") + "</ListaMensagemRetorno></CancelarNfseResposta>");
  EXPECT_TRUE(issnet.ok);
  // proISSNET reads CpfCnpj into Cnpj and leaves the municipality empty.
  VerificarIdentificacao(issnet.inf().Pedido.IdentificacaoNfse, {"7", "11222333000181", "9", ""});
  EXPECT_EQ(issnet.inf().Sucesso, "true");
  EXPECT_EQ(issnet.inf().DataHora, Data(2024, 5, 17, 12, 0, 0));
  teste::VerificarMensagens(issnet.inf().MsgRetorno, {{"A1", "Aviso", "CA1"}});

  Resultado dsfsjc(P::proDSFSJC,
                   "<CancelarNfseResposta><RetCancelamento><NfseCancelamento><Confirmacao>"
                   "<Pedido><InfPedidoCancelamento>" +
                       std::string(kIdentificacao) +
                       "</InfPedidoCancelamento></Pedido><DataHoraCancelamento>"
                       "2024-05-17T13:00:00</DataHoraCancelamento></Confirmacao>"
                       "</NfseCancelamento></RetCancelamento></CancelarNfseResposta>");
  EXPECT_TRUE(dsfsjc.ok);
  VerificarIdentificacao(dsfsjc.inf().Pedido.IdentificacaoNfse, kIdentificacaoLida);
  // proDSFSJC sets Sucesso to S when DataHoraCancelamento is present. The following answer shows
  // it stays empty when the confirmation has none.
  EXPECT_EQ(dsfsjc.inf().Sucesso, "S");
  EXPECT_EQ(dsfsjc.inf().DataHora, Data(2024, 5, 17, 13, 0, 0));

  Resultado sem_data(P::proDSFSJC,
                     "<CancelarNfseResposta><RetCancelamento><NfseCancelamento><Confirmacao/>"
                     "</NfseCancelamento></RetCancelamento></CancelarNfseResposta>");
  EXPECT_EQ(sem_data.inf().Sucesso, "");
}

TEST(RetCancNFSeProvedores, OneRowPerCase) {
  // A current time or date is written only for exact success markers. proIssDSF takes true but not
  // True, and stores the date alone. proCTA takes S, proEL takes situacao C, proNotaBlu takes
  // true, and proGiap takes status 200. proGoverna stamps the time when a message other than OK!
  // comes back. Of the four proCONAM rows, only Sim without a message is stamped.
  const Case casos[] = {
      {"issdsf true is today",
       P::proIssDSF,
       "<RetornoCancelamentoNFSe><Cabecalho><Sucesso>true</Sucesso></Cabecalho><Alertas><Alerta>"
       "<Codigo>A1</Codigo><Descricao>Alerta</Descricao></Alerta></Alertas><Erros><Erro>"
       "<Codigo>E1</Codigo><Descricao>Erro</Descricao></Erro></Erros></RetornoCancelamentoNFSe>",
       true,
       Data(2024, 5, 17),
       "true",
       "",
       "",
       {{"A1", "Alerta"}, {"E1", "Erro"}}},
      {"cta S is today",
       P::proCTA,
       "<RetornoCancelamentoNFSe><Cabecalho><Sucesso>S</Sucesso></Cabecalho>"
       "</RetornoCancelamentoNFSe>",
       true,
       Data(2024, 5, 17),
       "S",
       "",
       "",
       {}},
      {"issdsf True is not success",
       P::proIssDSF,
       "<RetornoCancelamentoNFSe><Cabecalho><Sucesso>True</Sucesso></Cabecalho>"
       "</RetornoCancelamentoNFSe>",
       true,
       {},
       "True",
       "",
       "",
       {}},
      {"equiplano two errors and three alerts",
       P::proEquiplano,
       "<r><Sucesso>false</Sucesso><mensagemRetorno><listaErros><erro><cdMensagem>E1"
       "</cdMensagem></erro><erro><cdMensagem>E2</cdMensagem></erro></listaErros><listaAlertas>"
       "<alerta><cdMensagem>A1</cdMensagem></alerta><alerta><cdMensagem>A2</cdMensagem></alerta>"
       "<alerta><cdMensagem>A3</cdMensagem><dsMensagem>Tres</dsMensagem><dsCorrecao>C"
       "</dsCorrecao></alerta></listaAlertas></mensagemRetorno></r>",
       true,
       {},
       "false",
       "",
       "",
       {{"E1", ""}, {"E2", ""}, {"A1", ""}, {"A2", ""}, {"A3", "Tres", "C"}}},
      {"equiplano cancelled",
       P::proEquiplano,
       "<r><Sucesso>true</Sucesso><dtCancelamento>2024-05-17T09:00:00</dtCancelamento></r>",
       true,
       Data(2024, 5, 17, 9, 0, 0),
       "true",
       "",
       "",
       {}},
      {"equiplano unreadable date",
       P::proEquiplano,
       "<r><Sucesso>true</Sucesso><dtCancelamento>2024-13-45T00:00:00</dtCancelamento></r>",
       false,
       {},
       "true",
       "",
       "",
       {}},
      {"infisc 100",
       P::proInfisc,
       "<resCancelaNFSe><sit>100</sit><CNPJ>11222333000181</CNPJ><chvAcessoNFS-e>K1"
       "</chvAcessoNFS-e><dhRecbto>2024-05-17T14:00:00</dhRecbto><nProt>P9</nProt>"
       "</resCancelaNFSe>",
       true,
       Data(2024, 5, 17, 14, 0, 0),
       "100",
       "P9",
       "",
       {}},
      {"infisc E302 Error",
       P::proInfiscv11,
       "<resCancelaNFSe><sit>200</sit><nProt>P9</nProt><mot>E302 Error nota</mot><CNPJ>1</CNPJ>"
       "<dhRecbto>ontem</dhRecbto></resCancelaNFSe>",
       true,
       {},
       "200",
       "P9",
       "",
       {{"302", "E302 Error nota CNPJ 1 DATA ontem"}}},
      {"infisc Error x",
       P::proInfisc,
       "<resCancelaNFSe><sit>200</sit><mot>Error x</mot></resCancelaNFSe>",
       true,
       {},
       "200",
       "",
       "",
       {{"", "Error x CNPJ  DATA "}}},
      {"infisc other code",
       P::proInfisc,
       "<resCancelaNFSe><sit>300</sit><nProt>P9</nProt><mot>x</mot></resCancelaNFSe>",
       true,
       {},
       "300",
       "",
       "",
       {}},
      {"el C is now",
       P::proEL,
       "<r><situacao>C</situacao><mensagens>Um</mensagens><mensagens>Dois</mensagens></r>",
       true,
       kAgora,
       "C",
       "",
       "",
       {{"", "Um"}, {"", "Dois"}}},
      {"nfsebrasil keeps the answer as its message",
       P::proNFSeBrasil,
       "<retorno>Cancelamento recusado</retorno>",
       true,
       {},
       "",
       "",
       "",
       {{"", "<retorno>Cancelamento recusado</retorno>"}}},
      {"smarapd sucesso",
       P::proSMARAPD,
       "<r>Cancelada com sucesso</r>",
       true,
       {},
       "S",
       "",
       "<r>Cancelada com sucesso</r>",
       {{"", "<r>Cancelada com sucesso</r>"}}},
      {"smarapd Sucesso is not success",
       P::proSMARAPD,
       "<r>Sucesso</r>",
       true,
       {},
       "",
       "",
       "",
       {{"", "<r>Sucesso</r>"}}},
      {"giap 200",
       P::proGiap,
       "<nfeResposta><notaFiscal><statusEmissao>200</statusEmissao><numeroNota>41</numeroNota>"
       "<messages code=\"1\" message=\"Cancelada\"/></notaFiscal></nfeResposta>",
       true,
       kAgora,
       "True",
       "200",
       "Cancelada",
       {}},
      {"giap 200 without its own text",
       P::proGiap,
       "<nfeResposta><notaFiscal><statusEmissao>200</statusEmissao></notaFiscal></nfeResposta>",
       true,
       kAgora,
       "True",
       "200",
       "Nota Fiscal Cancelada com Sucesso!",
       {}},
      {"giap with two colons",
       P::proGiap,
       "<nfeResposta><notaFiscal><statusEmissao>400</statusEmissao>"
       "<messages code=\"E1\" message=\"Campo: valor: informe\"/></notaFiscal></nfeResposta>",
       true,
       {},
       "",
       "",
       "",
       {{"E1 ", "Campo: valor", " informe"}}},
      {"sp true is now",
       P::proNotaBlu,
       "<RetornoCancelamentoNFe><Cabecalho><Sucesso>true</Sucesso></Cabecalho>"
       "</RetornoCancelamentoNFe>",
       true,
       kAgora,
       "true",
       "",
       "",
       {}},
      {"conam true with a message",
       P::proCONAM,
       "<Sdt_retornocancelanfe><Retorno>true</Retorno><Messages><Message><Id>1</Id>"
       "<Description>Nota inexistente</Description></Message></Messages>"
       "</Sdt_retornocancelanfe>",
       true,
       {},
       "true",
       "",
       "",
       {{"1", "Nota inexistente"}}},
      {"conam false without a message",
       P::proCONAM,
       "<Sdt_retornocancelanfe><Retorno>False</Retorno></Sdt_retornocancelanfe>",
       true,
       {},
       "False",
       "",
       "",
       {}},
      {"conam another value without a message",
       P::proCONAM,
       "<Sdt_retornocancelanfe><Retorno>Sim</Retorno></Sdt_retornocancelanfe>",
       true,
       kAgora,
       "Sim",
       "",
       "",
       {}},
      {"conam another value with a message",
       P::proCONAM,
       "<Sdt_retornocancelanfe><Retorno>Sim</Retorno><Messages><Message><Id>2</Id>"
       "<Description>Falhou</Description></Message></Messages></Sdt_retornocancelanfe>",
       true,
       {},
       "Sim",
       "",
       "",
       {{"2", "Falhou"}}},
      {"egoverneiss accepted",
       P::proEgoverneISS,
       "<CancelarResponse><Erro>false</Erro></CancelarResponse>",
       true,
       {},
       "true",
       "",
       "",
       {}},
      {"egoverneiss refused",
       P::proEgoverneISS,
       "<CancelarResponse><Erro>true</Erro><MensagemErro>Recusada</MensagemErro>"
       "</CancelarResponse>",
       true,
       {},
       "",
       "",
       "",
       {{"Erro", "Recusada"}}},
      {"governa ja cancelada against OK!",
       P::proGoverna,
       "<RetornoLoteCancelamento><InfRetNotCan><FlgRet>F</FlgRet><DesOco>Nota ja cancelada"
       "</DesOco></InfRetNotCan><InfRetNotCan><FlgRet>F</FlgRet><DesOco>OK!</DesOco>"
       "<DesOco>Nota inexistente</DesOco></InfRetNotCan></RetornoLoteCancelamento>",
       true,
       kAgora,
       "F",
       "",
       "",
       {{"", "Nota ja cancelada"}, {"", "Nota inexistente"}}},
      {"governa OK! only",
       P::proGoverna,
       "<RetornoLoteCancelamento><InfRetNotCan><FlgRet>F</FlgRet><DesOco>OK!</DesOco>"
       "</InfRetNotCan></RetornoLoteCancelamento>",
       true,
       {},
       "F",
       "",
       "",
       {}},
  };
  // More traced rows. proEquiplano lists errors before alerts and leaves missing texts empty, and
  // an unreadable date gives false while Sucesso is kept. proInfisc with sit 200 turns mot into a
  // message: E302 gives code 302, and CNPJ and DATA are appended. Other sit values give no message
  // and drop the protocol. proSMARAPD sets S only for lower-case sucesso. proGiap splits the
  // message attribute at its last colon into message and correction.
  for (const Case& c : casos) Verificar(c);
}

// proIssDSF fills NotasCanceladas with one entry per Nota, and proGiap fills it with one entry for
// the answer's note. proSP with Sucesso false leaves DataHora unset and reads InformacoesLote.
TEST(RetCancNFSeProvedores, CancelledNotesAndSpKeys) {
  teste::RelogioParadoTeste relogio;
  Resultado issdsf(P::proIssDSF,
                   "<RetornoCancelamentoNFSe><NotasCanceladas><Nota>"
                   "<InscricaoMunicipalPrestador>1</InscricaoMunicipalPrestador>"
                   "<NumeroNota>10</NumeroNota><CodigoVerificacao>AB</CodigoVerificacao></Nota>"
                   "<Nota><NumeroNota>11</NumeroNota></Nota></NotasCanceladas>"
                   "</RetornoCancelamentoNFSe>");
  ASSERT_EQ(issdsf.inf().NotasCanceladas.Count(), 2);
  EXPECT_EQ(issdsf.inf().NotasCanceladas[0].InscricaoMunicipalPrestador, "1");
  EXPECT_EQ(issdsf.inf().NotasCanceladas[0].NumeroNota, "10");
  // The field is spelled CodigoVerficacao, as TInfCanc declares it.
  EXPECT_EQ(issdsf.inf().NotasCanceladas[0].CodigoVerficacao, "AB");
  EXPECT_EQ(issdsf.inf().NotasCanceladas[1].NumeroNota, "11");

  Resultado giap(P::proGiap,
                 "<nfeResposta><notaFiscal><statusEmissao>200</statusEmissao><numeroNota>41"
                 "</numeroNota></notaFiscal></nfeResposta>");
  ASSERT_EQ(giap.inf().NotasCanceladas.Count(), 1);
  EXPECT_EQ(giap.inf().NotasCanceladas[0].NumeroNota, "41");

  Resultado sp(P::proSP,
               "<RetornoCancelamentoNFe><Cabecalho><Sucesso>false</Sucesso><InformacoesLote>"
               "<NumeroLote>5</NumeroLote><InscricaoPrestador>39616924</InscricaoPrestador>"
               "<CPFCNPJRemetente><CNPJ>11222333000181</CNPJ></CPFCNPJRemetente>"
               "<DataEnvioLote>2024-05-17T13:14:15</DataEnvioLote>"
               "<QtdeNotasProcessadas>1</QtdeNotasProcessadas>"
               "<TempoProcessamento>0</TempoProcessamento>"
               "<ValorTotalServicos>0</ValorTotalServicos></InformacoesLote></Cabecalho>"
               "<Erro><Codigo>E1</Codigo><Descricao>Erro</Descricao><ChaveRPS>"
               "<InscricaoPrestador>111</InscricaoPrestador><SerieRPS>B</SerieRPS>"
               "<NumeroRPS>22</NumeroRPS></ChaveRPS></Erro>"
               "<Alerta><Codigo>A1</Codigo><Descricao>Um</Descricao><ChaveNFe>"
               "<InscricaoPrestador>222</InscricaoPrestador><Numero>4001</Numero>"
               "<CodigoVerificacao>QWER</CodigoVerificacao></ChaveNFe></Alerta>"
               "<Alerta><Codigo>A2</Codigo><Descricao>Dois</Descricao></Alerta>"
               "</RetornoCancelamentoNFe>");
  EXPECT_EQ(sp.inf().DataHora, TDateTime());
  // Alerts come first even though the Erro element precedes them in the text.
  teste::VerificarMensagens(sp.inf().MsgRetorno, {{"A1", "Um"}, {"A2", "Dois"}, {"E1", "Erro"}});
  // Each message carries the key from its own element: A1 the ChaveNFe values, A2 none, and the
  // error the ChaveRPS values.
  teste::VerificarChave(sp.inf().MsgRetorno[0].ChaveNFeRPS, {"4001", "QWER", "", "", "", "222"});
  teste::VerificarChave(sp.inf().MsgRetorno[1].ChaveNFeRPS, {});
  teste::VerificarChave(sp.inf().MsgRetorno[2].ChaveNFeRPS, {"", "", "22", "B", "", "111"});
  teste::VerificarLote(sp.inf().InformacoesLote, {"5", "39616924", "11222333000181",
                                                  Data(2024, 5, 17, 13, 14, 15), 1, 0, Currency()});
}

}  // namespace
}  // namespace vorn
