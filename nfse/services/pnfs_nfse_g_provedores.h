#ifndef VORN_NFSE_SERVICES_PNFS_NFSE_G_PROVEDORES_H_
#define VORN_NFSE_SERVICES_PNFS_NFSE_G_PROVEDORES_H_

#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_enumerados.h"

// The provider sets on which the request bodies branch, one named constant
// each, so that every branch reads as data and each set can be checked as a
// whole.
namespace vorn::provedores_g {

using enum TnfseProvedor;

// Attribute texts.
inline constexpr ConjuntoProvedores kVersaoMaiuscula{profintelISS, proSP, proNotaBlu};
inline constexpr ConjuntoProvedores kSemAtributoVersao{
    proTiplan,        proISSNET,      proWebISS,   proGINFES,   proAbaco,  proBetha,
    proGovBR,         proRecife,      proSimplISS, proThema,    proRJ,     proFISSLEX,
    proGoiania,       proIssCuritiba, proNatal,    proSpeedGov, proPronim, proSystemPro,
    proSalvador,      proDBSeller,    proLexsom,   proTinus,    proSJP,    proAgiliv2,
    proMetropolisWeb, progeNFe};
inline constexpr ConjuntoProvedores kComNameSpace{proSimplISS, proEL, proSimplISSv2};
inline constexpr ConjuntoProvedores kSemIdentificadorLote{proGovBR, proPronim};
inline constexpr ConjuntoProvedores kSemPrefixo3{proBetha, proBethav2};

// Lot identifiers built from "lote" and the lot number.
inline constexpr ConjuntoProvedores kIdLoteMinusculo{proIssDSF, proActcon,  proSalvador,
                                                     proTinus,  proBethav2, proSIAPNet,
                                                     proGiss,   proRLZ,     proSimplISSv2};
inline constexpr ConjuntoProvedores kIdLoteWebISS{proWebISS, proWebISSv2};

// The issuer document is a CpfCnpj group also in ve100.
inline constexpr ConjuntoProvedores kDocumentoAgrupadoLote{proISSNET, proActcon};

// Providers that share a body variant.
inline constexpr ConjuntoProvedores kAgili{proAgili, proAgiliv2};
inline constexpr ConjuntoProvedores kInfisc{proInfisc, proInfiscv11};
inline constexpr ConjuntoProvedores kIssDSFCTA{proIssDSF, proCTA};
inline constexpr ConjuntoProvedores kSPNotaBlu{proSP, proNotaBlu};

// Lot body.
inline constexpr ConjuntoProvedores kVersaoAntesDoIdentificador{proCoplan, proSIAPNet};
inline constexpr ConjuntoProvedores kLoteComPrestador{proSmarAPDABRASF, proELv2, proGiss,
                                                      proTcheInfov2};
inline constexpr ConjuntoProvedores kLoteSomenteNotas{proSMARAPD, proIPM, proGiap};
inline constexpr ConjuntoProvedores kSemLote{proNenhum};
inline constexpr ConjuntoProvedores kSemLoteSincrono{
    proNenhum,   proTiplan,   proISSNET,      proWebISS,     proGINFES,    proProdemge,
    proAbaco,    proBetha,    proEquiplano,   proISSIntel,   proGovBR,     proRecife,
    proSimplISS, proThema,    proRJ,          proPublica,    profintelISS, proBetim,
    proFISSLEX,  proGoiania,  proIssCuritiba, proBHISS,      proNatal,     proProdata,
    proAgili,    proFreire,   proSpeedGov,    proPronim,     proSalvador,  proDBSeller,
    proLexsom,   proABRASFv1, proABRASFv2,    proNFSeBrasil, proTinus};

}  // namespace vorn::provedores_g

#endif  // VORN_NFSE_SERVICES_PNFS_NFSE_G_PROVEDORES_H_
