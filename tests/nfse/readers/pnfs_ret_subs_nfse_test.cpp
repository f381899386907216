/*
 * Tests the substitution-answer reader TretSubsNFSe. Each row sets a provider, loads a text
 * through Leitor().SetArquivo and calls LerXml. It then compares the returned flag and the message
 * list, in order, through teste::VerificarMensagens. Faults, message lists inside or after the
 * answer root and a single message all land in MsgRetorno, and NotaSubstituidora stays empty in
 * every row. Providers the reader has no reading for make LerXml return false with one message
 * about the unread answer.
 */
#include "nfse/readers/pnfs_ret_subs_nfse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "retorno_teste.h"

namespace vorn {
namespace {

using P = TnfseProvedor;
using teste::Msg;

// One table row: the provider, the answer text, what LerXml must return and the messages it must
// produce, in order.
struct Case {
  const char* name;
  P provedor;
  std::string texto;
  bool ok;
  std::vector<Msg> mensagens;
};

// Builds one MensagemRetorno whose text and correction are the code prefixed by M and C, so
// Mensagem("E1") is expected back as E1, ME1, CE1.
std::string Mensagem(const std::string& codigo) {
  return "<MensagemRetorno><Codigo>" + codigo + "</Codigo><Mensagem>M" + codigo +
         "</Mensagem><Correcao>C" + codigo + "</Correcao></MensagemRetorno>";
}

TEST(RetSubsNFSe, MessagesOfEveryForm) {
  const std::string fault =
      "<Fault><faultcode>Server</faultcode><faultstring>Caiu</faultstring>"
      "<detail>d</detail></Fault>";
  const std::string lista =
      "<ListaMensagemRetorno>" + Mensagem("E1") + Mensagem("E2") + "</ListaMensagemRetorno>";
  // The fault row holds two Fault elements and expects two messages, so every fault is read. The
  // "read once" row puts the list after the root closes and expects E1 and E2 a single time. The
  // xml:lang row expects an empty text for a Mensagem carrying that attribute. The unread-provider
  // row expects the raw answer in the correction field.
  const Case casos[] = {
      {"fault only", P::proBetha, fault + fault, true, {{"Server", "Caiu"}, {"Server", "Caiu"}}},
      {"list in the root then a fault",
       P::proBetha,
       "<SubstituirNfseResposta>" + lista + "</SubstituirNfseResposta>" + fault,
       true,
       {{"E1", "ME1", "CE1"}, {"E2", "ME2", "CE2"}, {"Server", "Caiu"}}},
      {"list outside the root read once",
       P::proBetha,
       "<r><SubstituirNfseResposta><x/></SubstituirNfseResposta>" + lista + "</r>",
       true,
       {{"E1", "ME1", "CE1"}, {"E2", "ME2", "CE2"}}},
      {"bare message",
       P::proBethav2,
       "<SubstituirNfseResposta>" + Mensagem("E3") + "</SubstituirNfseResposta>",
       true,
       {{"E3", "ME3", "CE3"}}},
      {"xml:lang stays",
       P::proBetha,
       "<SubstituirNfseResposta><MensagemRetorno><Codigo>E4</Codigo>"
       "<Mensagem xml:lang=\"pt-BR\">Texto</Mensagem></MensagemRetorno>"
       "</SubstituirNfseResposta>",
       true,
       {{"E4", ""}}},
      {"accepted answer without messages",
       P::proBetha,
       "<SubstituirNfseResposta><RetSubstituicao/></SubstituirNfseResposta>",
       true,
       {}},
      {"provider without a reading",
       P::proEL,
       "<ok>Substituida</ok>",
       false,
       {{"", "Resposta do provedor não lida", "<ok>Substituida</ok>"}}},
  };
  for (const Case& c : casos) {
    SCOPED_TRACE(c.name);
    // A fresh reader per row, so messages from one row cannot carry into the next.
    TretSubsNFSe leitor;
    leitor.Provedor = c.provedor;
    leitor.Leitor().SetArquivo(c.texto);
    EXPECT_EQ(leitor.LerXml(), c.ok);
    teste::VerificarMensagens(leitor.MsgRetorno(), c.mensagens);
    EXPECT_EQ(leitor.NotaSubstituidora().Count(), 0);
  }
}

TEST(RetSubsNFSe, EveryProviderWithoutAReadingFails) {
  // Each listed provider gets the same minimal root and must fail with exactly one message, so the
  // behaviour is checked for all of them and not a sample.
  for (P provedor :
       {P::proIssDSF, P::proEquiplano, P::proEL, P::proInfisc, P::proInfiscv11, P::proNFSeBrasil}) {
    TretSubsNFSe leitor;
    leitor.Provedor = provedor;
    leitor.Leitor().SetArquivo("<SubstituirNfseResposta/>");
    EXPECT_FALSE(leitor.LerXml());
    // ASSERT so that index 0 is never read from an empty list.
    ASSERT_EQ(leitor.MsgRetorno().Count(), 1);
    EXPECT_EQ(leitor.MsgRetorno()[0].Mensagem, "Resposta do provedor não lida");
  }
}

}  // namespace
}  // namespace vorn
