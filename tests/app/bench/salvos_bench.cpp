// The start's check of its folders on a local disk, with "PathSalvar" set
// and, in this month's folder there, what an office user may have made: no
// folder (0), a chain 4,000 deep (1), 100,000 folders side by side (2). Run
// with 256 descriptors at most; a check that refuses the start is an error.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/pastas_programa.h"
#include "app/verificacao_inicio.h"
#include "platform/base/files.h"

namespace vorn {
namespace {

// In `pasta`, `largura` folders side by side, each the top of a chain
// `profundidade` deep: made through descriptors, as a chain deeper than a
// path may be long is.
void FazerArvore(const std::string& pasta, int largura, int profundidade) {
  for (int i = 0; i < largura; ++i) {
    int fd = open(pasta.c_str(), O_RDONLY | O_DIRECTORY);
    std::string nome = "pasta-" + std::to_string(i);
    for (int nivel = 0; nivel < profundidade && fd >= 0; ++nivel) {
      mkdirat(fd, nome.c_str(), 0755);
      const int dentro = openat(fd, nome.c_str(), O_RDONLY | O_DIRECTORY);
      close(fd);
      fd = dentro;
      nome = "d";
    }
    if (fd >= 0) close(fd);
  }
}

void BM_VerificarInicio(benchmark::State& state) {
  const std::string base = std::string(VORN_TEST_TMP) + "/bench_salvos";
  std::filesystem::remove_all(base);
  const std::string pasta = base + "/programa/";
  for (const PastaDoPrograma& p : PastasDoPrograma(pasta)) ForceDirectories(p.caminho);
  const std::string salvos = base + "/salvos";
  const std::string mes = salvos + "/202612/NFSe";
  ForceDirectories(mes + "/Notas");
  ForceDirectories(mes + "/Recibos");
  if (state.range(0) == 1) FazerArvore(mes, 1, 4000);
  if (state.range(0) == 2) FazerArvore(mes, 100000, 1);
  rlimit antes{};
  getrlimit(RLIMIT_NOFILE, &antes);
  const rlimit limite{256, antes.rlim_max};
  setrlimit(RLIMIT_NOFILE, &limite);
  for (auto _ : state) {
    const std::string erro = VerificarInicio(pasta, {mes, salvos, mes, salvos});
    if (!erro.empty()) {
      state.SkipWithError(erro.c_str());
      break;
    }
  }
  setrlimit(RLIMIT_NOFILE, &antes);
  std::filesystem::remove_all(base);
}
BENCHMARK(BM_VerificarInicio)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn

BENCHMARK_MAIN();
