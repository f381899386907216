// Preparation and PDF export figures: 50 appended preparations of a
// two-page report exported as one PDF. Runs Qt offscreen.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
#include <string>

#include "platform/base/files.h"
#include "platform/report/report.h"

namespace {

const char kTemplate[] = R"(<report>
  <page-header height="12"><text width="190" height="6" size="12" bold="true">[N.Nome]</text></page-header>
  <page-footer height="8"><line width="190" height="0"/><text top="2" width="190" height="5" align="right">[N.Nome]</text></page-footer>
  <title height="20"><text width="190" height="5" stretch="true" frame="true">[N.Texto]</text></title>
  <detail dataset="I" height="6">
    <text width="120" height="5">[I.Descricao]</text>
    <text left="130" width="60" height="5" align="right">[I.Valor:###,###,##0.00]</text>
  </detail>
</report>)";

void BM_FiftyPreparationsToOnePdf(benchmark::State& state) {
  vorn::ClientDataset note, items;
  note.AddField("Nome", vorn::FieldType::String, 60);
  note.AddField("Texto", vorn::FieldType::String, 2000);
  items.AddField("Descricao", vorn::FieldType::String, 256);
  items.AddField("Valor", vorn::FieldType::Currency);
  note.Append();
  note.SetString("Nome", "Padaria São João");
  std::string text;
  for (int i = 0; i < 20; ++i) text += "Serviço de panificação prestado conforme contrato. ";
  note.SetString("Texto", text);
  note.Post();
  for (int i = 0; i < 45; ++i) {  // with the title, two pages
    items.Append();
    items.SetString("Descricao", "Item de serviço " + std::to_string(i));
    items.SetCurrency("Valor", vorn::Currency::FromRaw(1234567 * (i + 1)));
    items.Post();
  }
  vorn::Report report;
  report.AddDataset("N", note, {"Nome", "Texto"});
  report.AddDataset("I", items, {"Descricao", "Valor"});
  std::string pdf =
      vorn::PathJoin(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp", "bench_report.pdf");
  for (auto _ : state) {
    for (int i = 0; i < 50; ++i) {
      report.LoadFromText(kTemplate);
      report.Prepare(i > 0);
    }
    report.ExportPdf(pdf, {"Notas", "Escritório", "Notas", "bench"});
  }
  state.counters["pages"] = static_cast<double>(report.Pages().size());
  vorn::DeleteFile(pdf);
}
BENCHMARK(BM_FiftyPreparationsToOnePdf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
