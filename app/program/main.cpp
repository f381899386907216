// vorn-nfse: the program. It opens its main window; with --headless it runs
// the batch issuer alone, for a server without a display.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "app/disparo_em_maos.h"
#include "app/execucao.h"
#include "app/principal.h"
#include "app/vigia_bancos.h"
#include "app/windows/execucao_janela.h"
#include "platform/base/process_output.h"
#include "platform/base/stop_signals.h"
#include "platform/firebird/firebird.h"
#include "vorn_versao.h"

namespace {

std::atomic<bool> g_parar{false};

// Every line of the process, the runner's, the signal thread's, the
// database watchdog's and any library's, on stderr, which nobody may be
// reading (a terminal held by Ctrl+S, a stalled log collector): neither a
// trigger nor a stop waits for the reader, and the lines written before a
// fault ends the process (an abort, a crash) still reach it. First made
// after the stop signals are blocked and before any other thread starts,
// since it forks its forwarder; it outlives every thread that logs.
vorn::ProcessOutput& Registro() {
  static vorn::ProcessOutput registro;
  return registro;
}

void Registrar(const std::string& linha) { Registro().Write(linha); }

// What the build is: the commit of its sources and that commit's date, by
// which an office tells the build it kept.
std::string Versao() {
  const std::string commit = VORN_VERSAO_COMMIT;
  if (VORN_VERSAO_OUTRO_CLONE)
    return "vorn-nfse: compilado de fontes que não são a árvore de um commit (estão dentro de "
           "outro clone do git, cujo commit não é o delas); o commit não é conhecido";
  if (commit.empty())
    return "vorn-nfse: compilado de fontes sem o histórico do git; o commit não é conhecido";
  return "vorn-nfse: commit " + commit + " de " + VORN_VERSAO_DATA +
         (VORN_VERSAO_ALTERADO ? ", com alterações nas fontes que não estão em nenhum commit" : "");
}

const char kAjuda[] =
    "\n"
    "  --headless      emite sem janelas, para um servidor sem tela\n"
    "  --folder PASTA  a pasta do programa (sem ela, a pasta do arquivo do programa)\n"
    "  --version       mostra o commit e a data das fontes de que o programa foi compilado\n"
    "  --help          mostra esta ajuda\n";

// Printed on stdout, for a script to read; true when all of it got there.
bool Imprimir(const std::string& texto) {
  return std::fputs(texto.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
}

// In the signal thread, at each stop: a stop waits for the trigger in hand,
// which may take its whole lot flow; that is said once.
void AoParar() {
  const std::string linha = vorn::DisparoEmMaosDoPrograma().Parada();
  if (!linha.empty()) Registrar(linha);
}

}  // namespace

int main(int argc, char** argv) {
  // Before any file is opened: a lock file on descriptor 2 would get the
  // lines.
  vorn::OpenStandardDescriptors();
  std::string erro;
  const auto opcoes = vorn::LerArgumentos(std::vector<std::string>(argv + 1, argv + argc), erro);
  // No folder, display or database is asked for these.
  if (opcoes && opcoes->versao) return Imprimir(Versao() + "\n") ? 0 : 1;
  if (opcoes && opcoes->ajuda) return Imprimir(std::string(vorn::kUsoPrograma) + kAjuda) ? 0 : 1;
  // Before anything starts a thread: a stop only sets the flag, and the
  // runner or the window ends after the trigger in hand.
  const vorn::StopSignals sinais(g_parar, AoParar);
  // Before any library writes a line or starts a thread.
  Registro();
  if (!opcoes) {
    Registrar("vorn-nfse: " + erro);
    Registrar(vorn::kUsoPrograma);
    return 2;
  }
  if (!opcoes->pasta.empty()) vorn::DefinirPastaPrograma(opcoes->pasta);
  const auto log = [](const std::string& linha) { Registrar(linha); };
  // A database that does not answer is said; a stop while one holds the
  // program, nothing of the trigger in hand gone out, ends it with 0. Once
  // the run has its status, a database that holds the closing ends it with
  // that status.
  vorn::VigiaBancos vigia(g_parar, log, vorn::DisparoEmMaosDoPrograma(),
                          [](int status) {
                            Registro().Close();
                            _exit(status);
                          },
                          {});
  const auto terminar = [&vigia](int status) { vigia.Terminar(status); };
  int status = 0;
  if (opcoes->headless) {
    const auto ligar = [](vorn::TPrincipal& p) { return p.OperacoesComponente(); };
    status = vorn::ExecutarSemJanela(ligar, g_parar, log, terminar);
  } else {
    status = vorn::ExecutarComJanela(argc, argv, g_parar, log, terminar);
  }
  // Every attachment is detached by now: the engine stops once, here.
  vorn::platform::firebird::Shutdown();
  // Every line so far is on stderr, or gets a short while when nobody reads
  // it, within a stop's bound; later ones (a sanitizer's report at exit)
  // still get there.
  Registro().Close();
  return status;
}
