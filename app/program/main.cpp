// vorn-nfse: the program. It opens its main window; with --headless it runs
// the batch issuer alone, for a server without a display.
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "app/disparo_em_maos.h"
#include "app/execucao.h"
#include "app/principal.h"
#include "app/vigia_bancos.h"
#include "app/windows/execucao_janela.h"
#include "platform/base/stop_signals.h"
#include "platform/firebird/firebird.h"

namespace {

std::atomic<bool> g_parar{false};

// Lines come from the runner and from the signal thread: one at a time.
void Registrar(const std::string& linha) {
  static std::mutex mutex;
  const std::lock_guard<std::mutex> trava(mutex);
  std::cerr << linha << std::endl;
}

// In the signal thread, at each stop: a stop waits for the trigger in hand,
// which may take its whole lot flow; that is said once.
void AoParar() {
  const std::string linha = vorn::DisparoEmMaosDoPrograma().Parada();
  if (!linha.empty()) Registrar(linha);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything starts a thread: a stop only sets the flag, and the
  // runner or the window ends after the trigger in hand.
  const vorn::StopSignals sinais(g_parar, AoParar);
  std::string erro;
  const auto opcoes = vorn::LerArgumentos(std::vector<std::string>(argv + 1, argv + argc), erro);
  if (!opcoes) {
    std::cerr << "vorn-nfse: " << erro << "\nUso: vorn-nfse [--headless] [--folder PASTA]\n";
    return 2;
  }
  if (!opcoes->pasta.empty()) vorn::DefinirPastaPrograma(opcoes->pasta);
  const auto log = [](const std::string& linha) { Registrar(linha); };
  // A database that does not answer is said; a stop while one holds the
  // program, nothing of the trigger in hand gone out, ends it with 0. Once
  // the run has its status, a database that holds the closing ends it with
  // that status.
  vorn::VigiaBancos vigia(g_parar, log, vorn::DisparoEmMaosDoPrograma(),
                          [](int status) { _exit(status); }, {});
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
  return status;
}
