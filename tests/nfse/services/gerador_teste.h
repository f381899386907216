#ifndef VORN_TESTS_NFSE_SERVICES_GERADOR_TESTE_H_
#define VORN_TESTS_NFSE_SERVICES_GERADOR_TESTE_H_

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_enumerados.h"
#include "nfse/services/pnfs_nfse_g.h"
#include "platform/base/datetime.h"
#include "tests/support/scoped_globals.h"

namespace vorn::teste {

// The standard request data of the body tests: issuer 11222333000181 with
// registration 12345, lot 57 of two RPS, identifier "Id", data version
// "2.01", no prefixes.
inline constexpr char kCnpj[] = "11222333000181";
inline constexpr char kNotas[] = "<Rps>1</Rps><Rps>2</Rps>";
void PreencherPadrao(TNFSeG& g, TnfseProvedor provedor, TVersaoNFSe versao = TVersaoNFSe::ve100);

// Empty when `corpo`, put inside a root element that declares each prefix of
// `prefixos` (names without ":"), is well-formed XML with namespaces; else
// libxml2's complaint.
std::string ErroNoCorpo(std::string_view corpo, const std::vector<std::string>& prefixos = {});

// The text of the first element `tag` of `corpo` with entities decoded by
// libxml2; empty when absent or not well-formed.
std::string TextoDoElemento(std::string_view corpo, const std::string& tag,
                            const std::vector<std::string>& prefixos = {});

// One hand-derived body: the request data on top of PreencherPadrao's, the
// expected text, the prefixes it uses and whether it raises alerts.
struct CasoCorpo {
  std::string nome;
  std::function<void(TNFSeG&)> preparar;
  std::string esperado;
  std::vector<std::string> prefixos = {};
  bool alertas = false;
};
using MetodoCorpo = std::string (TNFSeG::*)();

// Checks each golden for well-formedness, then the body the method writes.
void VerificarCorpos(MetodoCorpo metodo, const std::vector<CasoCorpo>& casos);

// Empty when `conjunto` holds exactly the providers of `esperados`; else the
// providers that differ, by ordinal.
std::string DiferencaDoConjunto(const ConjuntoProvedores& conjunto,
                                std::initializer_list<TnfseProvedor> esperados);

// The clock stands still at the given time while the object lives.
using RelogioFixo = testing::FixedClock;

}  // namespace vorn::teste

#endif  // VORN_TESTS_NFSE_SERVICES_GERADOR_TESTE_H_
