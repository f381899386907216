// What one trigger asks of a slow share holding the program's folder (20 ms
// a call, nothing kept by the kernel, every call counted by the share): each
// folder it uses walked once from its claim to its result, never again at
// each save; bounded by the count of calls, never by time.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/base/files.h"
#include "programa_na_pasta.h"
#include "tests/support/compartilhamento_falho.h"

namespace vorn {
namespace {

class CustoNoCompartilhamento : public ProgramaNaPasta {};

TEST_F(CustoNoCompartilhamento, OneTriggerWalksEachFolderOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste monta com FUSE: pede o root";
  // A walk from "/" at each save, and the climb to the mount's root before
  // each, made about 1,250. Now about 720: a trigger's own 19 saves, each
  // file made, written, synced and renamed with the kernel's looks at its
  // folder (about 19 calls a save), about 360; its claim, its reads and the
  // month's folders made, about 150; the passes before its claim, about 50
  // each, two to four of them, as the drop falls between them (a loaded
  // machine may make one more).
  constexpr uint64_t kChamadasDeUmDisparo = 850;
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string ponto = PontoDeMontagem(raiz_);
  test::CompartilhamentoFalho share(raiz_, ponto);
  if (!share.Montado()) GTEST_SKIP() << share.Motivo();
  pasta_dada_ = ponto + "programa/";
  Iniciar();
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  share.Atrasar(std::chrono::milliseconds(20));
  share.ZerarChamadas();
  // On the server: the test's own calls are not counted.
  Disparar("123.txt");
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  const uint64_t chamadas = share.Chamadas();
  RecordProperty("chamadas", static_cast<int>(chamadas));
  EXPECT_EQ(Parar(), 0) << Saida();
  pasta_dada_.clear();
  EXPECT_NE(ReadFileBytes(Processada("123.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
            std::string::npos);
  EXPECT_LE(chamadas, kChamadasDeUmDisparo);
}

}  // namespace
}  // namespace vorn
