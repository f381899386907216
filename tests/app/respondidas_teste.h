#ifndef VORN_TESTS_APP_RESPONDIDAS_TESTE_H_
#define VORN_TESTS_APP_RESPONDIDAS_TESTE_H_

#include <string>

#include "app/posses_respondidas.h"

namespace vorn::test {

// Whether the record of `pasta_programa` holds the claim at `caminho`.
inline bool PosseRespondida(const std::string& pasta_programa, const std::string& caminho) {
  return !ChaveRegistrada(LerRespondidas(pasta_programa), caminho).empty();
}

// The claim at `caminho` recorded as answered, as a start records it.
inline void RegistrarPosseRespondida(const std::string& pasta_programa,
                                     const std::string& caminho) {
  Respondidas registro = LerRespondidas(pasta_programa);
  vorn::RegistrarPosseRespondida(pasta_programa, caminho, registro);
}

}  // namespace vorn::test

#endif  // VORN_TESTS_APP_RESPONDIDAS_TESTE_H_
