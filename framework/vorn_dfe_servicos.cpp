/*
 * Resolves a service's URL, WSDL name and SOAP action from an INI of sections, picking the highest
 * listed version not above the one asked for and following "Usar" redirects. TresLeituras reads
 * the URL from the section itself. It reads the other two from the sections named by that
 * section's "WSDL" and "SoapAction" keys, each through LerServicoChaveDoIni.
 */
#include "framework/vorn_dfe_servicos.h"

#include <vector>

#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_util.h"
#include "platform/base/number_format.h"
#include "platform/base/text.h"

namespace vorn {
namespace {

std::string EntreAspas(std::string_view s) { return "\"" + std::string(s) + "\""; }

void TresLeituras(const TCustomIniFile& ini, std::string_view secao, std::string_view servico,
                  ServicoResolvido& r) {
  LerServicoChaveDoIni(ini, secao, servico, r.versao, r.url);
  // r.versao is in/out here: the WSDL and SoapAction lookups ask for the version the URL lookup
  // found, not the caller's.
  LerServicoChaveDoIni(ini, ini.ReadString(secao, "WSDL", ""), servico, r.versao, r.servico);
  LerServicoChaveDoIni(ini, ini.ReadString(secao, "SoapAction", ""), servico, r.versao,
                       r.soap_action);
}

}  // namespace

void LerServicoChaveDoIni(const TCustomIniFile& ini, std::string_view secao,
                          std::string_view servico, double& versao, std::string& url) {
  url.clear();
  const double pedida = versao;
  double achada = 0;
  if (secao.empty() || !ini.SectionExists(secao)) return;

  const std::string prefixo = UpperCase(servico) + "_";
  std::string chave = prefixo + FormatDouble(pedida, 2, '.');
  if (!ini.ReadString(secao, chave, "").empty()) achada = pedida;

  // Example: asked for 4.5 with only a key whose suffix reads as 4.0 and one reading as 3.1, the
  // exact key is missing and the scan settles on 4.0. Asked for 0 or less, no suffix qualifies and
  // the bare key is used.
  if (achada == 0) {
    for (const std::string& k : ini.ReadSection(secao)) {
      std::string ku = UpperCase(k);
      if (!ku.starts_with(prefixo)) continue;
      double v = TextoParaNumeroVersao(std::string_view(ku).substr(prefixo.size()));
      if (v > achada && v <= pedida) {
        achada = v;
        chave = ku;
      }
    }
  }
  versao = achada;
  url = achada > 0 ? ini.ReadString(secao, chave, "") : ini.ReadString(secao, servico, "");
}

ServicoResolvido ResolverServicoDoIni(const TCustomIniFile& ini, std::string_view secao_inicial,
                                      std::string_view servico, double versao,
                                      std::string_view nome_recurso) {
  ServicoResolvido r;
  r.versao = versao;
  std::string secao(secao_inicial);
  TresLeituras(ini, secao, servico, r);

  std::vector<std::string> visitadas;
  while (r.url.empty()) {
    // Checked before the section is pushed: with A redirecting to B and B back to A, the second
    // arrival at A raises.
    for (const auto& v : visitadas) {
      if (SameText(v, secao))
        throw EVornDFeException("Redirecionamento circular detectado: Sessão " + EntreAspas(secao) +
                                " no arquivo " + EntreAspas(nome_recurso));
    }
    visitadas.push_back(secao);
    if (!ini.SectionExists(secao))
      throw EVornDFeException("Sessão " + EntreAspas(secao) + ", não encontrada no arquivo " +
                              EntreAspas(nome_recurso));
    std::string destino = ini.ReadString(secao, "Usar", "");
    if (destino.empty())
      throw EVornDFeException("URL para o serviço " + EntreAspas(servico) +
                              " não encontrada na sessão " + EntreAspas(secao) + " no arquivo " +
                              EntreAspas(nome_recurso));
    secao = destino;
    // Each redirect starts again from the caller's version.
    r.versao = versao;
    TresLeituras(ini, secao, servico, r);
  }
  return r;
}

}  // namespace vorn
