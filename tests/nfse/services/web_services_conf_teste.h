#ifndef VORN_TESTS_NFSE_SERVICES_WEB_SERVICES_CONF_TESTE_H_
#define VORN_TESTS_NFSE_SERVICES_WEB_SERVICES_CONF_TESTE_H_

#include <cstdint>

#include "framework/vorn_dfe_configuracoes.h"

namespace vorn {

// Sets what the setters would refuse, to reach the operation's own guards.
class TWebServicesConfTeste {
 public:
  static void Definir(TWebServicesConf& ws, int32_t tentativas, uint32_t intervalo) {
    ws.FTentativas = tentativas;
    ws.FIntervaloTentativas = intervalo;
  }
};

}  // namespace vorn

#endif  // VORN_TESTS_NFSE_SERVICES_WEB_SERVICES_CONF_TESTE_H_
