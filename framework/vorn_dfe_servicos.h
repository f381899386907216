#ifndef VORN_FRAMEWORK_VORN_DFE_SERVICOS_H_
#define VORN_FRAMEWORK_VORN_DFE_SERVICOS_H_

#include <string>
#include <string_view>

#include "platform/base/ini_file.h"

namespace vorn {

// Lookups in the services INI: sections "<model>_<UF>_<H|P>" whose keys
// "<service>_<version>" (or the bare service name) hold URLs, with "WSDL"
// and "SoapAction" naming sibling sections and "Usar" redirecting to
// another section.

// The URL of `servico` in `secao` for the highest version not above
// `versao` (exact key first). `versao` becomes the version found (0 when
// the bare key was used); a missing section leaves both `url` empty and
// `versao` as it was.
void LerServicoChaveDoIni(const TCustomIniFile& ini, std::string_view secao,
                          std::string_view servico, double& versao, std::string& url);

struct ServicoResolvido {
  std::string url;
  std::string servico;      // from the "WSDL" section
  std::string soap_action;  // from the "SoapAction" section
  double versao = 0;        // version the lookups ended with
};

// Follows "Usar" from `secao` until a section yields a URL. Every section is
// visited at most once (names compared exactly, without regard to case).
// Raises EVornDFeException for a cycle, a missing section or no URL and no
// "Usar"; messages name `nome_recurso`.
ServicoResolvido ResolverServicoDoIni(const TCustomIniFile& ini, std::string_view secao,
                                      std::string_view servico, double versao,
                                      std::string_view nome_recurso);

}  // namespace vorn

#endif  // VORN_FRAMEWORK_VORN_DFE_SERVICOS_H_
