// vorn-nfse: the program. It opens its main window; with --headless it runs
// the batch issuer alone, for a server without a display.
#include <signal.h>

#include <atomic>
#include <iostream>
#include <string>
#include <vector>

#include "app/execucao.h"
#include "app/principal.h"
#include "app/windows/execucao_janela.h"
#include "platform/firebird/firebird.h"

namespace {

std::atomic<bool> g_parar{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void AoSinal(int) { g_parar = true; }

void InstalarSinais() {
  struct sigaction sa {};
  sa.sa_handler = AoSinal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a wait ends at the signal
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  std::string erro;
  const auto opcoes = vorn::LerArgumentos(std::vector<std::string>(argv + 1, argv + argc), erro);
  if (!opcoes) {
    std::cerr << "vorn-nfse: " << erro << "\nUso: vorn-nfse [--headless] [--folder PASTA]\n";
    return 2;
  }
  if (!opcoes->pasta.empty()) vorn::DefinirPastaPrograma(opcoes->pasta);
  InstalarSinais();
  const auto log = [](const std::string& linha) { std::cerr << linha << std::endl; };
  int status = 0;
  if (opcoes->headless) {
    const auto ligar = [](vorn::TPrincipal& p) { return p.OperacoesComponente(); };
    status = vorn::ExecutarSemJanela(ligar, g_parar, log);
  } else {
    status = vorn::ExecutarComJanela(argc, argv, g_parar, log);
  }
  vorn::platform::firebird::Shutdown();
  return status;
}
