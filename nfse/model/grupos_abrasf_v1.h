#ifndef VORN_NFSE_MODEL_GRUPOS_ABRASF_V1_H_
#define VORN_NFSE_MODEL_GRUPOS_ABRASF_V1_H_

#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_enumerados.h"

namespace vorn {

// Group names of the ABRASF 1 layout that differ by provider, shared by its
// writer and its readers.

// These providers' published schemas spell the construction-work group
// without the "s", in the RPS and in the invoice alike.
inline constexpr ConjuntoProvedores kProvedoresContrucaoCivil{TnfseProvedor::proISSNET,
                                                              TnfseProvedor::proIssCuritiba};

constexpr const char* TagConstrucaoCivil(TnfseProvedor provedor) {
  return kProvedoresContrucaoCivil.Contem(provedor) ? "ContrucaoCivil" : "ConstrucaoCivil";
}

}  // namespace vorn

#endif  // VORN_NFSE_MODEL_GRUPOS_ABRASF_V1_H_
