#ifndef VORN_TESTS_FRAMEWORK_CONFIGURACOES_COM_SESSAO_H_
#define VORN_TESTS_FRAMEWORK_CONFIGURACOES_COM_SESSAO_H_

#include <memory>
#include <string>

#include "framework/vorn_dfe_configuracoes.h"

namespace vorn::testing {

// A configuration whose model keys live in a section of its own, as a
// derived configuration sets it.
class ConfiguracoesComSessao : public TConfiguracoes {
 public:
  static std::unique_ptr<ConfiguracoesComSessao> Criar(TConfiguracoesOwner* owner,
                                                       const std::string& sessao) {
    auto c = Construir<ConfiguracoesComSessao>(owner);
    c->FPSessaoIni = sessao;
    return c;
  }

 protected:
  friend class TConfiguracoes;
  explicit ConfiguracoesComSessao(TConfiguracoesOwner* owner) : TConfiguracoes(owner) {}
};

}  // namespace vorn::testing

#endif  // VORN_TESTS_FRAMEWORK_CONFIGURACOES_COM_SESSAO_H_
