#ifndef VORN_TESTS_NFSE_SERVICES_CENARIO_TESTE_H_
#define VORN_TESTS_NFSE_SERVICES_CENARIO_TESTE_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "tests/nfse/services/componente_teste.h"

namespace vorn::testing {

// Text the scenario's signer appends, so that a test sees what was signed.
inline constexpr const char* kMarcaAssinatura = "<!--assinado-->";

// One web-service operation's world: a component for an inline provider
// definition in a fresh folder, with the issuer data every provider accepts,
// the scripted transport and a signer that records what it was given. The
// operation under test works on `notas`.
struct Cenario {
  struct Assinatura {
    std::string xml, doc, inf;
  };

  // `nome` names the folder.
  Cenario(const std::string& nome, const std::string& provedor, const std::string& definicao,
          TpcnTipoAmbiente ambiente = TpcnTipoAmbiente::taProducao)
      : pasta(PastaNova(nome)), comp(ComponenteCom(pasta, provedor, definicao, ambiente)) {
    PreencherEmitente(*comp);
    comp->SetOnAntesDeAssinar([this](std::string& xml, const std::string& doc,
                                     const std::string& inf, const std::string&, const std::string&,
                                     const std::string&) {
      assinados.push_back({xml, doc, inf});
      assinar(xml);
    });
    transporte.Ligar(*comp);
    notas = std::make_unique<TNotasFiscais>(*comp);
  }

  std::string pasta;
  std::unique_ptr<TVornNFSe> comp;
  std::unique_ptr<TNotasFiscais> notas;
  TransporteRoteirizado transporte;
  std::vector<Assinatura> assinados;
  // What the signer does to the text.
  std::function<void(std::string&)> assinar = [](std::string& xml) { xml += kMarcaAssinatura; };
};

// An RPS text written by hand in the shape the provider's join of unsigned
// RPS cuts, so that the lot stays well-formed: SP's RPS element, the version
// 2.00 declaration, or ABRASF 1's InfRps.
inline std::string RpsTexto(const TVornNFSe& comp, int numero) {
  const TGeralConfNFSe& geral = comp.Configuracoes().Geral();
  const std::string n = "<Numero>" + std::to_string(numero) + "</Numero>";
  const TnfseProvedor p = geral.Provedor();
  if (geral.ConfigXML().VersaoXML == "2.00")
    return "<Rps><InfDeclaracaoPrestacaoServico>" + n + "</InfDeclaracaoPrestacaoServico></Rps>";
  if (p == TnfseProvedor::proSP || p == TnfseProvedor::proCTA || p == TnfseProvedor::proNotaBlu)
    return "<RPS>" + n + "</RPS>";
  return "<Rps><InfRps>" + n + "</InfRps></Rps>";
}

}  // namespace vorn::testing

#endif  // VORN_TESTS_NFSE_SERVICES_CENARIO_TESTE_H_
