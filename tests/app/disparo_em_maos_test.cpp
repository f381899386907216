#include "app/disparo_em_maos.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vorn {
namespace {

// What a stop says, by the order in which the pass and the stops come: the
// line once, naming the trigger and its lot when known, whichever of the
// pass and the signal thread comes second.
TEST(DisparoEmMaosTest, LineOnceWhenAStopFindsATriggerInHand) {
  using Passo = std::function<std::string(DisparoEmMaos&)>;
  const Passo tomar = [](DisparoEmMaos& d) { return d.Tomar("123.txt"); };
  const Passo lote = [](DisparoEmMaos& d) {
    d.DefinirLote("45");
    return std::string();
  };
  const Passo soltar = [](DisparoEmMaos& d) {
    d.Soltar();
    return std::string();
  };
  const Passo parar = [](DisparoEmMaos& d) { return d.Parada(); };
  const std::string com_lote = "Parada pedida: aguardando o fim do disparo 123.txt (lote 45)";
  const std::string sem_lote = "Parada pedida: aguardando o fim do disparo 123.txt";
  struct Caso {
    const char* nome;
    std::vector<Passo> passos;
    std::vector<std::string> linhas;  // what each step gives
  };
  const Caso casos[] = {
      {"StopWithTheLotOut", {tomar, lote, parar, parar}, {"", "", com_lote, ""}},
      {"StopBeforeTheLotIsKnown", {tomar, parar, lote, parar}, {"", sem_lote, "", ""}},
      {"StopWhileIdle", {parar, parar}, {"", ""}},
      {"StopAfterTheTriggerWasReleased", {tomar, lote, soltar, parar}, {"", "", "", ""}},
      // The pass looked at the flag just before the stop and took one more.
      {"TriggerTakenJustAfterAStop", {parar, tomar, parar}, {"", sem_lote, ""}},
      {"NeverTwice", {tomar, parar, soltar, tomar, parar}, {"", sem_lote, "", "", ""}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    DisparoEmMaos d;
    ASSERT_EQ(c.passos.size(), c.linhas.size());
    for (size_t i = 0; i < c.passos.size(); ++i) EXPECT_EQ(c.passos[i](d), c.linhas[i]) << i;
  }
}

}  // namespace
}  // namespace vorn
