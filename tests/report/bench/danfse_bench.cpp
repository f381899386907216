// A lot of 50 notes (the most one lot holds): one PDF per note, and one
// document prepared with all of them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <cstdint>
#include <cstdlib>

#include "danfse_fixture.h"
#include "platform/base/files.h"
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

// The largest logo the report takes, near its file and side bounds (a noise
// picture, which no compression shrinks), as the provider's logo of `m`.
void LogoGrande(teste::Montagem& m, benchmark::State& state) {
  QImage ruido(1600, 1600, QImage::Format_RGB32);
  uint32_t semente = 12345;
  for (int y = 0; y < ruido.height(); ++y) {
    auto* linha = reinterpret_cast<uint32_t*>(ruido.scanLine(y));
    for (int x = 0; x < ruido.width(); ++x) linha[x] = (semente = semente * 1664525u + 1013904223u);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  ruido.save(&buffer, "PNG");
  WriteFileBytes(m.relatorio->PrestLogo, std::string_view(bytes.constData(), bytes.size()));
  state.counters["logo_MB"] = bytes.size() / 1048576.0;
}

// What memory and time a heavy logo costs a lot.
void BM_PdfPorNotaComLogoGrande(benchmark::State& state) {
  const std::string pasta = teste::PastaNova("bench-logo-pdf");
  teste::Montagem m(pasta);
  PreencherLote(m);
  LogoGrande(m, state);
  for (auto _ : state) m.relatorio->ImprimirDANFSePDF();
}
BENCHMARK(BM_PdfPorNotaComLogoGrande)->Unit(benchmark::kMillisecond);

void BM_DocumentoDoLoteComLogoGrande(benchmark::State& state) {
  const std::string pasta = teste::PastaNova("bench-logo-doc");
  teste::Montagem m(pasta);
  PreencherLote(m);
  LogoGrande(m, state);
  for (auto _ : state) benchmark::DoNotOptimize(m.relatorio->PreparedReport());
}
BENCHMARK(BM_DocumentoDoLoteComLogoGrande)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn

int main(int argc, char** argv) {
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
