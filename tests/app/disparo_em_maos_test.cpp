#include "app/disparo_em_maos.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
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

// An end of the program without the trigger in hand and its going-out mark
// exclude each other: once the mark began nothing is abandoned (and the
// calls are never held); before it the trigger is put back, once.
TEST(DisparoEmMaosTest, EndWithoutTheTriggerNeverAfterTheMark) {
  struct Caso {
    const char* nome;
    bool tomar;
    bool marcar;
    bool segurar;      // what holding the database calls gives
    const char* erro;  // what putting the trigger back gives
    std::optional<std::string> linha;
    int devolucoes;
  };
  const Caso casos[] = {
      {"TriggerBeforeTheMark", true, false, true, "",
       std::string("o disparo 123.txt não foi enviado e fica para o próximo início"), 1},
      {"TriggerThatCannotGoBack", true, false, true, "disco cheio",
       std::string("o disparo 123.txt não foi enviado e não pôde ser devolvido (disco cheio)"), 1},
      {"TriggerMarked", true, true, true, "", std::nullopt, 0},
      {"NoCallHeld", true, false, false, "", std::nullopt, 0},
      {"NothingInHand", false, false, true, "", std::string(), 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    DisparoEmMaos d;
    int devolucoes = 0, seguradas = 0;
    if (c.tomar)
      d.Tomar("123.txt", [&] {
        ++devolucoes;
        return std::string(c.erro);
      });
    if (c.marcar) d.IniciarEnvio();
    const auto segurar = [&] {
      ++seguradas;
      return c.segurar;
    };
    EXPECT_EQ(d.Abandonar(segurar), c.linha);
    EXPECT_EQ(devolucoes, c.devolucoes);
    EXPECT_EQ(seguradas, c.marcar ? 0 : 1);
    // Never twice.
    EXPECT_EQ(d.Abandonar(segurar), c.linha && c.segurar ? std::nullopt : c.linha);
    EXPECT_EQ(devolucoes, c.devolucoes);
  }
  // A mark of a trigger released earlier does not keep the next one.
  DisparoEmMaos d;
  d.Tomar("1.txt");
  d.IniciarEnvio();
  d.Soltar();
  d.Tomar("2.txt", [] { return std::string(); });
  EXPECT_EQ(d.Abandonar([] { return true; }),
            "o disparo 2.txt não foi enviado e fica para o próximo início");
}

}  // namespace
}  // namespace vorn
