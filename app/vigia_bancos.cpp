#include "app/vigia_bancos.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "app/disparo_em_maos.h"
#include "platform/firebird/firebird.h"

namespace vorn {

namespace fb = platform::firebird;
using Relogio = std::chrono::steady_clock;

namespace {

constexpr std::chrono::milliseconds kIntervalo{100};

long long Segundos(Relogio::duration d) {
  return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

}  // namespace

VigiaBancos::VigiaBancos(const std::atomic<bool>& parar,
                         std::function<void(const std::string&)> log, DisparoEmMaos& em_maos,
                         std::function<void(int)> encerrar, Tempos tempos)
    : parar_(parar),
      log_(std::move(log)),
      em_maos_(em_maos),
      encerrar_(std::move(encerrar)),
      tempos_(tempos),
      thread_([this] { Vigiar(); }) {}

VigiaBancos::~VigiaBancos() {
  {
    const std::lock_guard<std::mutex> trava(mutex_);
    fim_pedido_ = true;
  }
  fim_.notify_all();
  thread_.join();
}

void VigiaBancos::Terminar(const int status) {
  const std::lock_guard<std::mutex> trava(mutex_);
  if (!terminado_) terminado_.emplace(Relogio::now(), status);
}

std::optional<std::pair<Relogio::time_point, int>> VigiaBancos::Fim() {
  const std::lock_guard<std::mutex> trava(mutex_);
  return terminado_;
}

void VigiaBancos::Vigiar() {
  std::unique_lock<std::mutex> trava(mutex_);
  while (!fim_pedido_) {
    trava.unlock();
    const bool encerrando = Olhar(Relogio::now());
    trava.lock();
    if (encerrando) return;
    fim_.wait_for(trava, kIntervalo, [this] { return fim_pedido_; });
  }
}

bool VigiaBancos::Olhar(const Relogio::time_point agora) {
  const std::vector<fb::PendingCall> chamadas = fb::PendingCalls();
  // The end was said: a closing that waits as long as a stop would is cut
  // with the status the program has.
  if (const auto fim = Fim()) {
    for (const fb::PendingCall& c : chamadas) {
      if (agora - std::max(c.since, fim->first) < tempos_.parada) continue;
      encerrar_(fim->second);
      return true;
    }
    return false;
  }
  for (const fb::PendingCall& c : chamadas) {
    if (agora - c.since < tempos_.sem_resposta || caladas_.count(c.database)) continue;
    caladas_[c.database] = agora;
    log_("O banco de dados " + c.database + " não responde há " +
         std::to_string(Segundos(agora - c.since)) + " s: o programa aguarda a resposta");
  }
  for (auto it = caladas_.begin(); it != caladas_.end();) {
    if (fb::LastAnswer(it->first) > it->second) {
      log_("O banco de dados " + it->first + " responde de novo");
      it = caladas_.erase(it);
    } else {
      ++it;
    }
  }

  if (!parar_) return false;
  if (!parada_vista_) {
    parada_vista_ = true;
    parada_ = agora;
  }
  // A call that has waited `parada` since the stop came (or since it began,
  // when later) holds the program: it may never return.
  std::string banco;
  const auto parada = parada_;
  const std::optional<std::string> destino = em_maos_.Abandonar([&] {
    return fb::HoldCalls([&](const std::vector<fb::PendingCall>& pendentes) {
      // The closing after the end is not the pass's: its calls all began
      // after the end was known.
      if (Fim()) return false;
      const auto agora_sob_trava = Relogio::now();
      for (const fb::PendingCall& c : pendentes) {
        if (agora_sob_trava - std::max(c.since, parada) < tempos_.parada) continue;
        banco = c.database;
        return true;
      }
      return false;
    });
  });
  if (!destino) return false;
  log_("Parada pedida: o banco de dados " + banco + " não responde; " +
       (destino->empty() ? std::string("nenhum disparo em mãos") : *destino));
  // What the pass could write nowhere goes with the process: said, and
  // the end shows it.
  const std::vector<std::string> nao_gravados = em_maos_.NaoGravados();
  for (const std::string& linha : nao_gravados) log_(linha);
  log_(nao_gravados.empty() ? "Encerrado" : kEncerradoSemGravar);
  encerrar_(nao_gravados.empty() ? 0 : 1);
  return true;
}

}  // namespace vorn
