// Parses a municipality settings file of a country's size (one section per
// municipality) and looks one municipality up, the load the RPS reader's
// provider search puts on the INI reader for every RPS.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/base/files.h"
#include "platform/base/ini_file.h"

namespace vorn {
namespace {

std::string Cidades(int secoes) {
  std::string t = "; municípios e seus provedores\r\n";
  for (int i = 0; i < secoes; ++i) {
    const std::string codigo = std::to_string(1100015 + i * 7);
    t += "[" + codigo + "]\r\nNome=Município " + codigo +
         "\r\nUF=SP\r\nProvedor=ABRASFv2\r\nVersao=2.04\r\n\r\n";
  }
  return t;
}

void BM_ParseAndLookUp(benchmark::State& state) {
  const int secoes = static_cast<int>(state.range(0));
  const std::string texto = Cidades(secoes);
  const std::string ultimo = std::to_string(1100015 + (secoes - 1) * 7);
  for (auto _ : state) {
    TMemIniFile ini;
    ini.SetText(texto);
    benchmark::DoNotOptimize(ini.ReadString(ultimo, "Provedor", ""));
  }
  state.counters["per_section"] = benchmark::Counter(
      static_cast<double>(secoes) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
  state.SetBytesProcessed(static_cast<int64_t>(texto.size()) * state.iterations());
}
BENCHMARK(BM_ParseAndLookUp)->Arg(1000)->Arg(5570)->Arg(50000)->Unit(benchmark::kMillisecond);

// A settings file on disk read key after key, as the program's settings are
// at start-up: the file is read once, not once per key.
void BM_FileKeyAfterKey(benchmark::State& state) {
  const int secoes = static_cast<int>(state.range(0));
  char pasta[] = "/tmp/ini_bench.XXXXXX";
  if (mkdtemp(pasta) == nullptr) {
    state.SkipWithError("mkdtemp");
    return;
  }
  const std::string caminho = std::string(pasta) + "/vorn-nfse.ini";
  const std::string texto = Cidades(secoes);
  WriteFileBytes(caminho, texto);
  constexpr int kChaves = 60;
  for (auto _ : state) {
    TIniFile ini(caminho);
    for (int i = 0; i < kChaves; ++i)
      benchmark::DoNotOptimize(ini.ReadString(std::to_string(1100015 + i * 7), "Provedor", ""));
  }
  state.SetBytesProcessed(static_cast<int64_t>(texto.size()) * state.iterations());
  std::remove(caminho.c_str());
  std::remove(pasta);
}
BENCHMARK(BM_FileKeyAfterKey)->Arg(5570)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn

BENCHMARK_MAIN();
