#ifndef VORN_FRAMEWORK_PCN_SUPRESSAO_DECIMAIS_H_
#define VORN_FRAMEWORK_PCN_SUPRESSAO_DECIMAIS_H_

#include "framework/pcn_gerador.h"

namespace vorn {

// Turns the writer's decimal suppression on for one scope and off again when
// it ends, also when a failure passes, so that no later document written on
// the same writer loses its decimals.
class SupressaoDeDecimais {
 public:
  explicit SupressaoDeDecimais(TGeradorOpcoes& opcoes) : opcoes_(opcoes) {
    opcoes_.SuprimirDecimais = true;
  }
  ~SupressaoDeDecimais() { opcoes_.SuprimirDecimais = false; }
  SupressaoDeDecimais(const SupressaoDeDecimais&) = delete;
  SupressaoDeDecimais& operator=(const SupressaoDeDecimais&) = delete;

 private:
  TGeradorOpcoes& opcoes_;
};

}  // namespace vorn

#endif  // VORN_FRAMEWORK_PCN_SUPRESSAO_DECIMAIS_H_
