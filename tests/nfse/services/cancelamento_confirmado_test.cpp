/*
 * Tests two cancellation-confirmation helpers. CancelamentoNaoMostrado reads a parsed query answer
 * and describes what it shows in place of invoice 55 cancelled, returning empty when the
 * cancellation is shown. MensagemDeNotaJaCancelada picks the already-cancelled refusal out of a
 * message list by its code. Answers come from three text builders, one per answer shape, and are
 * read through TRetornoNFSe before the check.
 */
#include "nfse/services/cancelamento_confirmado.h"

#include <gtest/gtest.h>

#include <string>

#include "nfse/model/pnfs_provedor.h"
#include "nfse/readers/pnfs_ret_nfse.h"

namespace vorn {
namespace {

using P = TnfseProvedor;

// Invoice 55 of RPS 300, as each provider's query answers it.
std::string Abrasf(const std::string& numero, bool cancelada, const std::string& rps = "300") {
  // The invoice counts as cancelled only through the NfseCancelamento confirmation appended here.
  // The RPS defaults to 300 so that the expected descriptions can name it.
  return "<ConsultarNfseRpsResposta><CompNfse><Nfse><InfNfse><Numero>" + numero +
         "</Numero><IdentificacaoRps><Numero>" + rps +
         "</Numero><Serie>UNICA</Serie><Tipo>1</Tipo></IdentificacaoRps></InfNfse></Nfse>" +
         (cancelada ? "<NfseCancelamento><Confirmacao><DataHora>2026-03-06T09:30:00</DataHora>"
                      "</Confirmacao></NfseCancelamento>"
                    : "") +
         "</CompNfse></ConsultarNfseRpsResposta>";
}

// The cancellation state travels in StatusNFe; the rows pass C for cancelled and N for not.
std::string Sp(const std::string& numero, const std::string& status) {
  return "<RetornoConsulta><Cabecalho Versao=\"1\"><Sucesso>true</Sucesso></Cabecalho><NFe>"
         "<ChaveNFe><InscricaoPrestador>5544332</InscricaoPrestador><NumeroNFe>" +
         numero +
         "</NumeroNFe><CodigoVerificacao>AB12</CodigoVerificacao></ChaveNFe>"
         "<DataEmissaoNFe>2026-03-05T10:00:00</DataEmissaoNFe><ChaveRPS><InscricaoPrestador>"
         "5544332</InscricaoPrestador><SerieRPS>UNICA</SerieRPS><NumeroRPS>300</NumeroRPS>"
         "</ChaveRPS><StatusNFe>" +
         status + "</StatusNFe></NFe></RetornoConsulta>";
}

// The state comes only as the descriptive situation text, which the rows set to Cancelada or
// Emitida.
std::string Ipm(const std::string& numero, const std::string& situacao) {
  return "<retorno><mensagem><codigo>00001 - Sucesso</codigo></mensagem><numero_nfse>" + numero +
         "</numero_nfse><data_nfse>06/03/2026</data_nfse><hora_nfse>09:30:00</hora_nfse>"
         "<situacao_descricao_nfse>" +
         situacao + "</situacao_descricao_nfse></retorno>";
}

// What each provider's answer shows of the cancellation of invoice 55:
// nothing to say when it shows 55 cancelled, whatever else it holds.
TEST(CancelamentoConfirmado, WhatTheAnswerShows) {
  struct Case {
    const char* nome;
    P provedor;
    std::string resposta;
    const char* mostrado;
  };
  // The rows show several rules. Numbers compare as numbers, so 000055 matches 55. An invoice with
  // an empty number counts as no invoice. The description names the RPS only when the answer
  // carries one, which the last shape does not.
  const Case cases[] = {
      {"abrasf cancelled", P::proCIGA, Abrasf("55", true), ""},
      {"abrasf leading zeros", P::proCIGA, Abrasf("000055", true), ""},
      {"abrasf not cancelled", P::proCIGA, Abrasf("55", false),
       "a nota 55 (RPS 300) sem cancelamento"},
      {"abrasf another invoice", P::proCIGA, Abrasf("79999", true, "777777"),
       "a nota 79999 (RPS 777777) cancelada"},
      {"abrasf no invoice", P::proCIGA, "<ConsultarNfseRpsResposta/>", "nenhuma nota"},
      {"abrasf invoice without number", P::proCIGA, Abrasf("", true), "nenhuma nota"},
      {"sp cancelled", P::proSP, Sp("55", "C"), ""},
      {"sp not cancelled", P::proSP, Sp("55", "N"), "a nota 55 (RPS 300) sem cancelamento"},
      {"ipm cancelled", P::proIPM, Ipm("55", "Cancelada"), ""},
      {"ipm another invoice", P::proIPM, Ipm("51082", "Emitida"), "a nota 51082 sem cancelamento"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nome);
    TRetornoNFSe retorno;
    retorno.Leitor().SetArquivo(c.resposta);
    retorno.Provedor = c.provedor;
    // The result of LerXml is not checked: even the empty answer must yield "nenhuma nota" from an
    // empty list.
    retorno.LerXml();
    EXPECT_EQ(CancelamentoNaoMostrado(retorno.ListaNFSe(), "55"), c.mostrado);
  }
}

// The refusals of an invoice already cancelled, by their codes only.
TEST(CancelamentoConfirmado, AlreadyCancelledByItsCode) {
  struct Case {
    const char* nome;
    const char* codigo;
    const char* mensagem;
    const char* esperado;
  };
  // Only the whole codes E79 and 00183 match. E790 shares a prefix and must not match, and the
  // same text under E4 must not match either, so the text alone decides nothing. The result is
  // code, separator and text, unless the text already starts with the code.
  const Case cases[] = {
      {"abrasf", "E79", "Nfse ja cancelada", "E79 - Nfse ja cancelada"},
      {"ipm, its text starting with the code", "00183", "00183 - Nota fiscal ja cancelada",
       "00183 - Nota fiscal ja cancelada"},
      {"another refusal", "E4", "Nfse ja cancelada", ""},
      {"a code that only begins alike", "E790", "Outra", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nome);
    TMsgRetornoColecao mensagens;
    // A leading message with an unrelated code makes the helper search past the head of the list.
    mensagens.New().Codigo = "A0000";
    TMsgRetornoItem& m = mensagens.New();
    m.Codigo = c.codigo;
    m.Mensagem = c.mensagem;
    EXPECT_EQ(MensagemDeNotaJaCancelada(mensagens), c.esperado);
  }
}

}  // namespace
}  // namespace vorn
