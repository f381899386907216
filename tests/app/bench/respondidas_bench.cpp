// An idle pass of the batch issuer beside the folder of a gone run that it
// cannot take over: its one claim, answered by a start, is an entry that
// cannot go (a folder that is not empty, which root cannot remove either),
// so every pass looks at the record of answered claims. With a record of
// that one line and with a large one; the peak memory of the process is
// the counter "pico_rss_mb" (run one size alone, with --benchmark_filter,
// to read its own).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/lote_disparos.h"
#include "app/pastas_programa.h"
#include "app/posses_respondidas.h"
#include "platform/base/files.h"
#include "tests/app/respondidas_teste.h"

namespace vorn {
namespace {

// A run of an earlier boot, whose pid may be anyone's now.
constexpr char kMorta[] = "execucao-999999-1-00000000-0000-0000-0000-000000000000";

void PassoOcioso(benchmark::State& state) {
  const size_t tamanho = static_cast<size_t>(state.range(0));
  const std::string base = std::string(VORN_TEST_TMP) + "/bench_respondidas";
  std::filesystem::remove_all(base);
  const std::string pasta = base + "/programa/";
  for (const char* p : {"XML/GERADAS", "XML/PROCESSADAS", "XML/AUTORIZADAS", "XML/ANDAMENTO"})
    ForceDirectories(pasta + p);
  const std::string posse = PastaAndamento(pasta) + "/" + kMorta + "/1094.txt";
  ForceDirectories(posse);
  WriteFileBytes(posse + "/x.txt", "x");
  // Lines of other claims, as long as this version's.
  std::string linhas;
  for (size_t i = 0; linhas.size() < tamanho; ++i)
    linhas += "00" + std::to_string(1000000 + i) + "/" + std::string(120, '0') + "\n";
  if (!linhas.empty()) WriteFileBytes(ArquivoDeRespondidas(pasta), linhas);
  linhas = {};
  test::RegistrarPosseRespondida(pasta, posse);

  ContextoLote lote;
  lote.pasta_programa = pasta;
  lote.log = [](const std::string&) {};
  lote.espera_estavel = std::chrono::milliseconds(0);
  for (auto _ : state) benchmark::DoNotOptimize(ProcessarDisparos(lote));
  if (!DirectoryExists(posse)) state.SkipWithError("a posse foi removida");
  struct rusage uso {};
  getrusage(RUSAGE_SELF, &uso);
  state.counters["pico_rss_mb"] = static_cast<double>(uso.ru_maxrss) / 1024.0;
  state.counters["registro_mb"] =
      static_cast<double>(std::filesystem::file_size(ArquivoDeRespondidas(pasta))) / (1 << 20);
  std::filesystem::remove_all(base);
}
BENCHMARK(PassoOcioso)->Arg(0)->Arg(50 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn

BENCHMARK_MAIN();
