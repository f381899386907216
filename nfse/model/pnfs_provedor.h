#ifndef VORN_NFSE_MODEL_PNFS_PROVEDOR_H_
#define VORN_NFSE_MODEL_PNFS_PROVEDOR_H_

#include <string_view>

#include "nfse/model/pnfs_enumerados.h"

namespace vorn {

// The provider name of the municipality file ("Ginfes", "Infisc-v11", ...),
// ignoring case; an unknown or empty name gives proNenhum with ok = false.
TnfseProvedor TextoParaProvedor(bool& ok, std::string_view s);

// The XML layout family of a provider's RPS and invoices; loNone for a value
// outside the providers.
TLayOutXML LayoutPorProvedor(TnfseProvedor p);

// The provider's layout version, independent of its layout; ve100 for a
// value outside the providers.
TVersaoNFSe VersaoPorProvedor(TnfseProvedor p);

}  // namespace vorn

#endif  // VORN_NFSE_MODEL_PNFS_PROVEDOR_H_
