/*
 * Keeps, under one mutex, the trigger a pass holds, so the stop-signal thread can say what a stop
 * waits for or end the program without that trigger. A pass calls Tomar, then DefinirLote, then
 * IniciarEnvio before marking the trigger as going out, and Soltar when done. The signal thread
 * calls Parada, LinhaDaParada or Abandonar. The flag dita_ makes the waiting line come out once
 * per process. Once Abandonar has put the trigger back, IniciarEnvio never returns, and once
 * IniciarEnvio has marked it, Abandonar refuses.
 */
#include "app/disparo_em_maos.h"

#include <chrono>
#include <thread>
#include <utility>

namespace vorn {

std::string DisparoEmMaos::Tomar(const std::string& nome, std::function<std::string()> devolver) {
  std::lock_guard<std::mutex> trava(mutex_);
  nome_ = nome;
  lote_.clear();
  devolver_ = std::move(devolver);
  enviando_ = false;
  // A stop between the pass's last look at the flag and this claim waits
  // for this trigger too.
  if (!parada_ || dita_) return "";
  dita_ = true;
  return LinhaSobTrava();
}

void DisparoEmMaos::DefinirLote(const std::string& lote) {
  std::lock_guard<std::mutex> trava(mutex_);
  lote_ = lote;
}

void DisparoEmMaos::Soltar() {
  std::lock_guard<std::mutex> trava(mutex_);
  nome_.clear();
  lote_.clear();
  devolver_ = nullptr;
  enviando_ = false;
}

void DisparoEmMaos::IniciarEnvio() {
  {
    std::lock_guard<std::mutex> trava(mutex_);
    if (!abandonado_) {
      enviando_ = true;
      return;
    }
  }
  // The process is ending without this trigger, so this thread sleeps forever and never reaches
  // the going-out mark.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

std::optional<std::string> DisparoEmMaos::Abandonar(const std::function<bool()>& segurar) {
  std::lock_guard<std::mutex> trava(mutex_);
  if (abandonado_) return std::nullopt;
  // `segurar` runs while the lock is held, so IniciarEnvio cannot mark the trigger between this
  // check and setting abandonado_.
  if (enviando_ || !segurar()) return std::nullopt;
  abandonado_ = true;
  // An empty string, unlike nullopt, still tells the caller the program was abandoned, just with
  // nothing to put back.
  if (nome_.empty()) return std::string();
  const std::string erro = devolver_ ? devolver_() : std::string();
  if (erro.empty()) return "o disparo " + nome_ + " não foi enviado e fica para o próximo início";
  return "o disparo " + nome_ + " não foi enviado e não pôde ser devolvido (" + erro + ")";
}

std::string DisparoEmMaos::Parada() {
  std::lock_guard<std::mutex> trava(mutex_);
  parada_ = true;
  // parada_ stays set, so a Tomar that comes later logs the line itself.
  if (nome_.empty() || dita_) return "";
  dita_ = true;
  return LinhaSobTrava();
}

std::string DisparoEmMaos::LinhaDaParada() {
  std::lock_guard<std::mutex> trava(mutex_);
  if (nome_.empty()) return "";
  return LinhaSobTrava();
}

std::string DisparoEmMaos::LinhaSobTrava() const {
  std::string linha = "Parada pedida: aguardando o fim do disparo " + nome_;
  if (!lote_.empty()) linha += " (lote " + lote_ + ")";
  return linha;
}

void DisparoEmMaos::DefinirNaoGravados(std::vector<std::string> linhas) {
  std::lock_guard<std::mutex> trava(mutex_);
  nao_gravados_ = std::move(linhas);
}

std::vector<std::string> DisparoEmMaos::NaoGravados() {
  std::lock_guard<std::mutex> trava(mutex_);
  return nao_gravados_;
}

DisparoEmMaos& DisparoEmMaosDoPrograma() {
  // Never destroyed: the signal thread may still ask it while the process
  // exits.
  static DisparoEmMaos* const em_maos = new DisparoEmMaos;
  return *em_maos;
}

}  // namespace vorn
