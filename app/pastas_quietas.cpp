/*
 * Lets a pass end after a look at the held trigger folder alone: Olhar counts full passes finding
 * it unchanged, Concluir arms the quiet state, and Quietas keeps it until a change or
 * kPassadasSemOlhar passes.
 */
#include "app/pastas_quietas.h"

namespace vorn {

bool PastasQuietas::Quietas() {
  if (!quietas_) return false;
  if (++seguidas_ < kPassadasSemOlhar && geradas_->Unchanged()) return true;
  quietas_ = false;
  geradas_->Release();
  return false;
}

void PastasQuietas::Olhar(const std::string& geradas) {
  auto agora = std::make_unique<HeldFolder>();
  if (!agora->Hold(geradas)) {
    geradas_.reset();
    iguais_ = 0;
    return;
  }
  // A first hold, or one unlike the last, restarts the count at 1.
  iguais_ = geradas_ != nullptr && agora->SameAs(*geradas_) ? iguais_ + 1 : 1;
  geradas_ = std::move(agora);
}

void PastasQuietas::Concluir(bool nada) {
  seguidas_ = 0;
  quietas_ = nada && geradas_ != nullptr && geradas_->held() && iguais_ >= kPassadasIguais;
  if (!quietas_ && geradas_ != nullptr) geradas_->Release();
}

}  // namespace vorn
