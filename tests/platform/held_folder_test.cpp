// A folder held on a share is told changed by what the share's server
// holds, whatever its client keeps.

#include "platform/base/held_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/files.h"
#include "tests/support/compartilhamento_falho.h"
#include "tests/support/pasta_rascunho.h"

namespace vorn {
namespace {

using test::Scratch;

// A change made on the server, as another machine's, shows at the next look
// past a client that keeps attributes and names 30 s and on a share whose
// folders keep their times; an unchanged folder stays so, and two holds of
// it took the same. On a local disk nothing is held.
TEST(HeldFolder, ChangeOnTheServerShowsWhateverTheClientKeeps) {
  if (geteuid() != 0) GTEST_SKIP() << "o compartilhamento de teste precisa do root";
  using Opcoes = test::CompartilhamentoFalho::Opcoes;
  struct Compartilhamento {
    const char* o_que;
    Opcoes opcoes;
  };
  const Compartilhamento compartilhamentos[] = {
      {"nada guardado", {}},
      {"atributos e nomes guardados 30 s", {.cache = true}},
      {"tempos fixos", {.tempos_fixos = true}},
  };
  struct Mudanca {
    const char* o_que;
    std::function<void(const std::string& pasta)> mudar;
  };
  const Mudanca mudancas[] = {
      {"um arquivo novo", [](const std::string& p) { WriteFileBytes(p + "/novo.txt", "x"); }},
      {"um arquivo removido",
       [](const std::string& p) { ASSERT_EQ(::unlink((p + "/velho.txt").c_str()), 0); }},
      {"um arquivo trocado por outro do mesmo nome",
       [](const std::string& p) {
         WriteFileBytes(p + "/outro", "y");
         ASSERT_EQ(::rename((p + "/outro").c_str(), (p + "/velho.txt").c_str()), 0);
       }},
  };
  const std::string dir = Scratch("held_folder");
  const std::string pasta = PathJoin(dir, "pasta");
  int n = 0;
  for (const Compartilhamento& c : compartilhamentos) {
    for (const Mudanca& m : mudancas) {
      SCOPED_TRACE(std::string(c.o_que) + ", " + m.o_que);
      const std::string origem = PathJoin(dir, "origem" + std::to_string(++n));
      ASSERT_TRUE(ForceDirectories(PathJoin(origem, "g")));
      WriteFileBytes(PathJoin(origem, "g/velho.txt"), "x");
      const test::CompartilhamentoFalho montagem(origem, pasta, c.opcoes);
      if (!montagem.Montado()) GTEST_SKIP() << montagem.Motivo();
      HeldFolder antes, agora;
      ASSERT_TRUE(antes.Hold(PathJoin(pasta, "g")));
      ASSERT_TRUE(agora.Hold(PathJoin(pasta, "g")));
      EXPECT_TRUE(agora.SameAs(antes));
      EXPECT_TRUE(agora.Unchanged());
      m.mudar(PathJoin(origem, "g"));
      EXPECT_FALSE(agora.Unchanged());
      ASSERT_TRUE(agora.Hold(PathJoin(pasta, "g")));
      EXPECT_FALSE(agora.SameAs(antes));
      EXPECT_TRUE(agora.Unchanged());
    }
  }
  HeldFolder local;
  EXPECT_FALSE(local.Hold(dir));
  EXPECT_FALSE(local.held());
}

}  // namespace
}  // namespace vorn
