// The start's check of its folders on a local disk, with "PathSalvar" set
// and, in this month's folder there, what an office user may have made: no
// folder (0), a chain 4,000 deep (1), 100,000 folders side by side (2). Run
// with 256 descriptors at most; a check that refuses the start is an error.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "app/pastas_programa.h"
#include "app/verificacao_inicio.h"
#include "platform/base/files.h"
#include "tests/support/arvore_de_pastas.h"

namespace vorn {
namespace {

void BM_VerificarInicio(benchmark::State& state) {
  const std::string base = std::string(VORN_TEST_TMP) + "/bench_salvos";
  std::filesystem::remove_all(base);
  const std::string pasta = base + "/programa/";
  for (const PastaDoPrograma& p : PastasDoPrograma(pasta)) ForceDirectories(p.caminho);
  const std::string salvos = base + "/salvos";
  const std::string mes = salvos + "/202612/NFSe";
  ForceDirectories(mes + "/Notas");
  ForceDirectories(mes + "/Recibos");
  if (state.range(0) == 1) test::FazerArvore(mes, 1, 4000);
  if (state.range(0) == 2) test::FazerArvore(mes, 100000, 1);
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
