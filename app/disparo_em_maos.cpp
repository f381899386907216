#include "app/disparo_em_maos.h"

namespace vorn {

std::string DisparoEmMaos::Tomar(const std::string& nome) {
  std::lock_guard<std::mutex> trava(mutex_);
  nome_ = nome;
  lote_.clear();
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
}

std::string DisparoEmMaos::Parada() {
  std::lock_guard<std::mutex> trava(mutex_);
  parada_ = true;
  if (nome_.empty() || dita_) return "";
  dita_ = true;
  return LinhaSobTrava();
}

std::string DisparoEmMaos::LinhaSobTrava() const {
  std::string linha = "Parada pedida: aguardando o fim do disparo " + nome_;
  if (!lote_.empty()) linha += " (lote " + lote_ + ")";
  return linha;
}

DisparoEmMaos& DisparoEmMaosDoPrograma() {
  // Never destroyed: the signal thread may still ask it while the process
  // exits.
  static DisparoEmMaos* const em_maos = new DisparoEmMaos;
  return *em_maos;
}

}  // namespace vorn
