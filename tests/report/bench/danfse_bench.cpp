// A lot of 50 notes (the most one lot holds): one PDF per note, and one
// document prepared with all of them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "danfse_fixture.h"
#include "platform/report/report.h"

namespace vorn {
namespace {

constexpr int kNotas = 50;

void PreencherLote(teste::Montagem& m) {
  for (int i = 0; i < kNotas; ++i)
    teste::PreencherNota(m.notas->Add().NFSe(), std::to_string(i + 1));
}

void BM_PdfPorNota(benchmark::State& state) {
  const std::string pasta = teste::PastaNova("bench-pdf");
  teste::Montagem m(pasta);
  PreencherLote(m);
  for (auto _ : state) m.relatorio->ImprimirDANFSePDF();
}
BENCHMARK(BM_PdfPorNota)->Unit(benchmark::kMillisecond);

void BM_DocumentoDoLote(benchmark::State& state) {
  const std::string pasta = teste::PastaNova("bench-doc");
  teste::Montagem m(pasta);
  PreencherLote(m);
  for (auto _ : state) benchmark::DoNotOptimize(m.relatorio->PreparedReport());
}
BENCHMARK(BM_DocumentoDoLote)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn

int main(int argc, char** argv) {
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
