// An idle pass of the batch issuer beside the folder of a gone run that it
// cannot take over: its one claim, answered by a start, is an entry that
// cannot go (a folder that is not empty, which root cannot remove either),
// so every pass looks at the record of answered claims. With a record of
// that one line and with a large one, each a file or a link to a file
// outside the program's folder, and, for reference, an idle pass with no
// such folder (-1); the peak memory of the process is the counter
// "pico_rss_mb" (run one case alone, with --benchmark_filter, to read its
// own).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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

// `ligacao`: the record is a link to a file outside the program's folder.
void Passo(benchmark::State& state, bool ligacao) {
  const bool com_pasta = state.range(0) >= 0;
  const size_t tamanho = com_pasta ? static_cast<size_t>(state.range(0)) : 0;
  const std::string base = std::string(VORN_TEST_TMP) + "/bench_respondidas";
  std::filesystem::remove_all(base);
  const std::string pasta = base + "/programa/";
  for (const char* p : {"XML/GERADAS", "XML/PROCESSADAS", "XML/AUTORIZADAS", "XML/ANDAMENTO"})
    ForceDirectories(pasta + p);
  const std::string posse = PastaAndamento(pasta) + "/" + kMorta + "/1094.txt";
  ForceDirectories(posse);
  WriteFileBytes(posse + "/x.txt", "x");
  // Lines of other claims, as long as this version's, never held at once:
  // the peak is the pass's.
  if (tamanho > 0) {
    std::ofstream registro(ArquivoDeRespondidas(pasta), std::ios::binary);
    for (size_t i = 0, escritos = 0; escritos < tamanho; ++i) {
      const std::string linha =
          "00" + std::to_string(1000000 + i) + "/" + std::string(120, '0') + "\n";
      registro << linha;
      escritos += linha.size();
    }
  }
  test::RegistrarPosseRespondida(pasta, posse);
  if (ligacao) {
    const std::string alvo = base + "/respondidas";
    std::filesystem::rename(ArquivoDeRespondidas(pasta), alvo);
    std::filesystem::create_symlink(alvo, ArquivoDeRespondidas(pasta));
  }
  if (!com_pasta) std::filesystem::remove_all(ExtractFileDir(posse));

  ContextoLote lote;
  lote.pasta_programa = pasta;
  lote.log = [](const std::string&) {};
  lote.espera_estavel = std::chrono::milliseconds(0);
  // A run's first pass reads the record whole: what is timed is the idle
  // passes after it, not that read shared among however many the timer runs.
  ProcessarDisparos(lote);
  for (auto _ : state) benchmark::DoNotOptimize(ProcessarDisparos(lote));
  if (com_pasta && !DirectoryExists(posse)) state.SkipWithError("a posse foi removida");
  struct rusage uso {};
  getrusage(RUSAGE_SELF, &uso);
  state.counters["pico_rss_mb"] = static_cast<double>(uso.ru_maxrss) / 1024.0;
  state.counters["registro_kb"] =
      static_cast<double>(std::filesystem::file_size(ArquivoDeRespondidas(pasta))) / 1024;
  std::filesystem::remove_all(base);
}

void PassoOcioso(benchmark::State& state) { Passo(state, false); }
void PassoOciosoPorLigacao(benchmark::State& state) { Passo(state, true); }
BENCHMARK(PassoOcioso)->Arg(-1)->Arg(0)->Arg(50 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(PassoOciosoPorLigacao)->Arg(0)->Arg(50 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn

BENCHMARK_MAIN();
