// What the real program asks of a slow share (every call 20 ms, nothing
// kept by the kernel), each request the kernel sends counted by the share
// itself (getxattr, flush and release among them): with the program's
// folder there, a first start, a second of an idle run (once settled,
// averaged over three full looks at its folders), one trigger and a later
// start (the certificate in the program's folder);
// with "PathSalvar" there, a first trigger and the next; with the program's
// folder there, a number of triggers dropped at once (a month's end), each
// answered once: their mean calls and seconds, and the seconds to the first
// claim. Each figure is a
// count of calls, the time each took beside it; run as root (the share is a
// FUSE mount).
// VORN_PROGRAMA_MEDIDO names another build of the program to measure (the
// one before a change), in place of this build's.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/pastas_quietas.h"
#include "platform/base/text.h"
#include "tests/app/e2e/programa_na_pasta.h"
#include "tests/support/compartilhamento_falho.h"

namespace vorn {
namespace {

constexpr std::chrono::milliseconds kAtraso{20};
// Three full looks at the folders and the passes between them, counted
// once the run settled: its first passes after the start look at
// everything.
constexpr int kSegundosOcioso = 3 * PastasQuietas::kPassadasSemOlhar;
constexpr int kSegundosAteAssentar = 10;

// The end-to-end fixture, run from a benchmark.
class Bancada : public ProgramaNaPasta {
 public:
  Bancada() { Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json"))); }
  ~Bancada() override {
    TearDown();
    share_.reset();
  }
  void TestBody() override {}

  // The kit's certificate in the program's folder, where an office keeps
  // it (as scripts/run does), named as `pasta` (the program's folder as
  // the program is given it): a start reads it there.
  void CertificadoNaPasta(const std::string& pasta) {
    ForceDirectories(pasta_ + "certificados");
    WriteFileBytes(pasta_ + "certificados/cnpj.pfx", kit_.Read("cnpj.pfx"));
    WriteFileBytes(Ini(), ReplaceAll(ReadFileBytes(Ini()), kit_.Path("cnpj.pfx"),
                                     pasta + "certificados/cnpj.pfx"));
  }

  // The share of `origem` on `ponto`, slow; an empty text, or why not.
  std::string Montar(const std::string& origem, const std::string& ponto) {
    share_ = std::make_unique<test::CompartilhamentoFalho>(origem, ponto);
    if (!share_->Montado()) return share_->Motivo();
    share_->Atrasar(kAtraso);
    return "";
  }

  // The calls `passo` made, and the seconds it took in `segundos`; -1 when
  // it did not get there.
  double Contar(const std::function<bool()>& passo, double& segundos) {
    share_->ZerarChamadas();
    const auto inicio = std::chrono::steady_clock::now();
    const bool feito = passo();
    segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    return feito ? static_cast<double>(share_->Chamadas()) : -1;
  }

  bool IniciarAteVigiar(const std::string& saida = "saida.txt") {
    const char* outro = std::getenv("VORN_PROGRAMA_MEDIDO");
    Iniciar(saida, false, true, outro != nullptr ? outro : "");
    return AguardarSaida("Pasta de disparos vigiada");
  }
  // Started again on the folder it made, once stopped: a start as on any
  // day but the first.
  bool Reiniciar() { return IniciarAteVigiar("saida-2.txt"); }
  bool Disparo(const std::string& nome) {
    Disparar(nome);
    return AguardarResultados({nome});
  }
  // `n` invoices as the office's 123 (numbers 1000 on), each to be issued.
  void Notas(int n) {
    std::string script;
    for (int i = 0; i < n; ++i)
      script += "insert into NFSE values (" + std::to_string(1000 + i) +
                ", 1, 10, 2026, 1000.00, 6.50, 30.00, 0, 15.00, 10.00, 0, 0, null, null);\n";
    test::RunScriptAsTheOffice(raiz_ + "escritorio.fdb", "WIN1252", script);
  }
  // `n` triggers dropped at once (beside the share, as another machine
  // drops them), all answered, each sent once; `primeiro` the seconds until
  // the first is claimed. A minute a trigger guards against a hang.
  bool Disparos(int n, double& primeiro) {
    std::vector<std::string> nomes;
    for (int i = 0; i < n; ++i) nomes.push_back(std::to_string(1000 + i) + ".txt");
    const auto inicio = std::chrono::steady_clock::now();
    for (const std::string& nome : nomes) Disparar(nome);
    const auto limite = inicio + std::chrono::minutes(n);
    primeiro = -1;
    for (;;) {
      const auto agora = std::chrono::steady_clock::now();
      if (primeiro < 0 && ListFiles(pasta_ + "XML/GERADAS", "*.txt").size() < nomes.size())
        primeiro = std::chrono::duration<double>(agora - inicio).count();
      size_t prontos = 0;
      for (const std::string& nome : nomes) prontos += FileExists(Processada(nome));
      if (prontos == nomes.size() && Posses().empty()) break;
      if (agora > limite) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    size_t envios = 0;
    for (const auto& r : servidor_->Records())
      envios += r.Header("SOAPAction").find("RecepcionarLoteRps") != std::string::npos;
    return envios == nomes.size();
  }
  bool Ocioso() {
    std::this_thread::sleep_for(std::chrono::seconds(kSegundosAteAssentar));
    share_->ZerarChamadas();
    std::this_thread::sleep_for(std::chrono::seconds(kSegundosOcioso));
    return true;
  }

  using ProgramaNaPasta::Parar;
  using ProgramaNaPasta::pasta_;
  using ProgramaNaPasta::pasta_dada_;
  using ProgramaNaPasta::raiz_;
  using ProgramaNaPasta::Saida;
  using ProgramaNaPasta::servidor_;
  std::unique_ptr<test::CompartilhamentoFalho> share_;
};

bool PodeMontar(benchmark::State& state) {
  if (geteuid() == 0) return true;
  state.SkipWithError("o compartilhamento de teste monta com FUSE: pede o root");
  return false;
}

// The whole root of `b` on the share, the program run from its folder there
// with the certificate beside it; false, said to `state`, when it cannot be
// mounted.
bool PastaDoProgramaNoCompartilhamento(Bancada& b, benchmark::State& state) {
  const std::string ponto = PontoDeMontagem(b.raiz_);
  if (const std::string motivo = b.Montar(b.raiz_, ponto); !motivo.empty()) {
    state.SkipWithError(motivo.c_str());
    return false;
  }
  b.pasta_dada_ = ponto + "programa/";
  b.CertificadoNaPasta(b.pasta_dada_);
  return true;
}

void BM_PastaDoProgramaNoCompartilhamento(benchmark::State& state) {
  if (!PodeMontar(state)) return;
  for (auto _ : state) {
    Bancada b;
    if (!PastaDoProgramaNoCompartilhamento(b, state)) return;
    double s_inicio = 0, s_ocioso = 0, s_disparo = 0;
    const double inicio = b.Contar([&] { return b.IniciarAteVigiar(); }, s_inicio);
    const double ocioso = b.Contar([&] { return b.Ocioso(); }, s_ocioso);
    const double disparo = b.Contar([&] { return b.Disparo("123.txt"); }, s_disparo);
    double s_reinicio = 0;
    if (b.Parar() != 0) state.SkipWithError(b.Saida().c_str());
    const double reinicio = b.Contar([&] { return b.Reiniciar(); }, s_reinicio);
    state.counters["inicio"] = inicio;
    state.counters["reinicio"] = reinicio;
    state.counters["reinicio_s"] = s_reinicio;
    state.counters["inicio_s"] = s_inicio;
    state.counters["ocioso_por_s"] = ocioso / kSegundosOcioso;
    state.counters["disparo"] = disparo;
    state.counters["disparo_s"] = s_disparo;
    if (inicio < 0 || disparo < 0 || reinicio < 0) state.SkipWithError(b.Saida().c_str());
  }
}
BENCHMARK(BM_PastaDoProgramaNoCompartilhamento)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PathSalvarNoCompartilhamento(benchmark::State& state) {
  if (!PodeMontar(state)) return;
  for (auto _ : state) {
    Bancada b;
    const std::string salvos = b.raiz_ + "salvos";
    if (const std::string motivo = b.Montar(b.raiz_ + "servidor-salvos", salvos); !motivo.empty()) {
      state.SkipWithError(motivo.c_str());
      return;
    }
    WriteFileBytes(b.pasta_ + "vorn-nfse.ini",
                   ReplaceAll(ReadFileBytes(b.pasta_ + "vorn-nfse.ini"), "[Geral]\r\n",
                              "[Geral]\r\nPathSalvar=" + salvos + "\r\n"));
    double s_inicio = 0, s_primeiro = 0, s_segundo = 0;
    const double inicio = b.Contar([&] { return b.IniciarAteVigiar(); }, s_inicio);
    // The first makes the month's folders; the next finds them.
    const double primeiro = b.Contar([&] { return b.Disparo("123.txt"); }, s_primeiro);
    const double segundo = b.Contar([&] { return b.Disparo("211.txt"); }, s_segundo);
    state.counters["inicio"] = inicio;
    state.counters["disparo"] = primeiro;
    state.counters["disparo_s"] = s_primeiro;
    state.counters["seguinte"] = segundo;
    state.counters["seguinte_s"] = s_segundo;
    if (inicio < 0 || primeiro < 0 || segundo < 0) state.SkipWithError(b.Saida().c_str());
  }
}
BENCHMARK(BM_PathSalvarNoCompartilhamento)->Iterations(1)->Unit(benchmark::kSecond);

void BM_DisparosDeUmaVezNoCompartilhamento(benchmark::State& state) {
  if (!PodeMontar(state)) return;
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Bancada b;
    if (!PastaDoProgramaNoCompartilhamento(b, state)) return;
    b.Notas(n);
    double s_inicio = 0, s_todos = 0, primeiro = -1;
    if (b.Contar([&] { return b.IniciarAteVigiar(); }, s_inicio) < 0) {
      state.SkipWithError(b.Saida().c_str());
      return;
    }
    const double todos = b.Contar([&] { return b.Disparos(n, primeiro); }, s_todos);
    state.counters["disparos"] = n;
    state.counters["chamadas_por_disparo"] = todos / n;
    state.counters["s_por_disparo"] = s_todos / n;
    state.counters["primeiro_s"] = primeiro;
    if (todos < 0) state.SkipWithError(b.Saida().c_str());
  }
}
BENCHMARK(BM_DisparosDeUmaVezNoCompartilhamento)
    ->Arg(100)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The fixture's folders are named for the test that runs: the benchmarks
// run inside one.
TEST(Compartilhamento, Figuras) { benchmark::RunSpecifiedBenchmarks(); }

}  // namespace
}  // namespace vorn
