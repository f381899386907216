// The real program's memory for one trigger whose lot query the loopback
// municipality answers with 30 MB (ABRASF 2, raw in the envelope): a
// message alone, an alert beside the invoice, and the invoice itself with a
// 30 MB description (kept whole as the municipality wrote it). Counters, in
// MB: the answer's size, the program's resident memory once it watches, its
// peak (VmHWM) over the trigger, and its resident memory once the trigger is
// answered; the result file's size in bytes.
// VORN_PROGRAMA_MEDIDO names another build of the program to measure (the
// one before a change), in place of this build's.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "tests/app/e2e/programa_na_pasta.h"

namespace vorn {
namespace {

constexpr size_t kTamanho = 30 * 1000 * 1000;

// The end-to-end fixture, run from a benchmark.
class Bancada : public ProgramaNaPasta {
 public:
  explicit Bancada(const std::string& roteiro) { Preparar(kBelford, roteiro); }
  ~Bancada() override { TearDown(); }
  void TestBody() override {}

  bool IniciarAteVigiar() {
    const char* outro = std::getenv("VORN_PROGRAMA_MEDIDO");
    Iniciar("saida.txt", false, true, outro != nullptr ? outro : "");
    return AguardarSaida("Pasta de disparos vigiada");
  }
  bool Disparo(const std::string& nome) {
    Disparar(nome);
    return AguardarResultados({nome});
  }
  // A line of the program's /proc status, in MB; -1 when it is not there.
  double Memoria(const std::string& campo) const {
    const std::string status =
        ReadFileBytes("/proc/" + std::to_string(programa_.pid()) + "/status");
    const size_t i = status.find(campo + ":");
    if (i == std::string::npos) return -1;
    return std::strtod(status.c_str() + i + campo.size() + 1, nullptr) / 1024.0;
  }
  // The peak so far, forgotten: what follows has a peak of its own.
  void ZerarPico() const {
    std::ofstream("/proc/" + std::to_string(programa_.pid()) + "/clear_refs") << "5";
  }

  using ProgramaNaPasta::Parar;
  using ProgramaNaPasta::Processada;
  using ProgramaNaPasta::Saida;
};

// The lot query's answer of abrasf2_enviar.json made into one of 30 MB.
std::string Roteiro30MB(int forma) {
  std::string r = Imediato(Roteiro("abrasf2_enviar.json"));
  const std::string texto(kTamanho, 'x');
  const std::string fim = "</ListaNfse></ConsultarLoteRpsResposta>";
  const std::string de = "\"{{#cada_rps}}\",", ate = "\"{{/cada_rps}}\",";
  switch (forma) {
    case 0: {  // a message alone
      const size_t i = r.find(de);
      r.erase(i, r.find(ate) + ate.size() - i);
      return ReplaceAll(r, fim,
                        "</ListaNfse><ListaMensagemRetorno><MensagemRetorno><Codigo>E160</Codigo>"
                        "<Mensagem>" +
                            texto +
                            "</Mensagem></MensagemRetorno></ListaMensagemRetorno>"
                            "</ConsultarLoteRpsResposta>");
    }
    case 1:  // an alert beside the invoice
      return ReplaceAll(r, fim,
                        "<ListaMensagemAlertaRetorno><MensagemRetorno><Codigo>A01</Codigo>"
                        "<Mensagem>" +
                            texto + "</Mensagem></MensagemRetorno></ListaMensagemAlertaRetorno>" +
                            fim);
    default:  // the invoice's own description
      return ReplaceAll(r, "<Discriminacao>Manutencao de sistemas</Discriminacao>",
                        "<Discriminacao>" + texto + "</Discriminacao>");
  }
}

void BM_Resposta30MB(benchmark::State& state) {
  for (auto _ : state) {
    Bancada b(Roteiro30MB(static_cast<int>(state.range(0))));
    if (!b.IniciarAteVigiar()) {
      state.SkipWithError(b.Saida().c_str());
      return;
    }
    const double antes = b.Memoria("VmRSS");
    b.ZerarPico();
    if (!b.Disparo("123.txt")) {
      state.SkipWithError(b.Saida().c_str());
      return;
    }
    state.counters["resposta_mb"] = static_cast<double>(kTamanho) / (1024 * 1024);
    state.counters["antes_mb"] = antes;
    // The result file is written before the trigger's last steps end.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    state.counters["pico_mb"] = b.Memoria("VmHWM");
    state.counters["depois_mb"] = b.Memoria("VmRSS");
    state.counters["resultado_bytes"] =
        static_cast<double>(ReadFileBytes(b.Processada("123.txt")).size());
    if (b.Parar() != 0) state.SkipWithError(b.Saida().c_str());
  }
}
// 0: a message alone; 1: an alert beside the invoice; 2: the invoice's
// description.
BENCHMARK(BM_Resposta30MB)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond);

// The fixture's folders are named for the test that runs: the benchmarks
// run inside one.
TEST(RespostaGrande, Figuras) { benchmark::RunSpecifiedBenchmarks(); }

}  // namespace
}  // namespace vorn
