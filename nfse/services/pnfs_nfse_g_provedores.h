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

// The issuer document is a CpfCnpj group also in ve100: in the lot, the
// situation, lot and invoice queries, and for the intermediary; in the query
// by RPS; in the cancellation.
inline constexpr ConjuntoProvedores kDocumentoAgrupado{proISSNET, proActcon};
inline constexpr ConjuntoProvedores kDocumentoAgrupadoConsultaRps{proISSNET, pro4R, proActcon};
inline constexpr ConjuntoProvedores kDocumentoAgrupadoCancelamento{pro4R, proActcon};

// The municipality whose Governa files are of version 4.
inline constexpr int kMunicipioGovernaVersao4 = 3104007;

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

// Query bodies.
inline constexpr ConjuntoProvedores kSemConsSitLote{
    proNenhum,     proSaatri,   proGoiania, proISSDigital, proISSe,     pro4R,
    proGovDigital, proFiorilli, proCoplan,  proProdata,    proAgili,    proVirtual,
    proPVH,        proFreire,   proVitoria, ProTecnos,     proSisPMJP,  proSystemPro,
    proABRASFv1,   proABRASFv2, proSiam,    proFriburgo,   profintelISS};
inline constexpr ConjuntoProvedores kSemConsLote{proNenhum, proABRASFv1, proABRASFv2};
inline constexpr ConjuntoProvedores kSemConsNFSeRPS{proNenhum, proABRASFv1, proABRASFv2, proSiam};
inline constexpr ConjuntoProvedores kSemConsNFSe{proNenhum, proABRASFv1, proABRASFv2, proSiam};
// Providers whose variant writes no body at all.
inline constexpr ConjuntoProvedores kConsRpsSemCorpo{proInfisc, proInfiscv11, proNFSeBrasil};
// The invoice query by number asks for a range, and for a page.
inline constexpr ConjuntoProvedores kFaixaNFSe{proPublica, proPVH,       ProTecnos,
                                               proSisPMJP, proSystemPro, proRLZ};
inline constexpr ConjuntoProvedores kPaginaNFSe{profintelISS, proDigifred, proFiorilli,
                                                proPVH,       ProTecnos,   proSisPMJP,
                                                proSystemPro, proPronimv2, proRLZ};

// Cancellation, substitution and direct generation.
inline constexpr ConjuntoProvedores kCancComMotivo{proPublica, ProTecnos, proFriburgo};
inline constexpr ConjuntoProvedores kCancPedidoComNameSpace{proRecife, proSimplISS, proRJ};
inline constexpr ConjuntoProvedores kCancSemEnvoltorio{
    proGINFES,      proIssDSF,    proEquiplano, proEL,
    proEgoverneISS, proInfisc,    proCONAM,     proGoverna,
    proSP,          proInfiscv11, proCTA,       proNotaBlu,
    proSMARAPD,     proIPM,       proGiap,      proAssessorPublico,
    proWebFisco};
inline constexpr ConjuntoProvedores kSemCancelamento{proNenhum, proABRASFv1, proABRASFv2, proSiam};
inline constexpr ConjuntoProvedores kSemSubstituicao{proNenhum};
inline constexpr ConjuntoProvedores kGerarComLote{proWebISS, proBHISS};
inline constexpr ConjuntoProvedores kGerarSemCorpo{proIssDSF, proEquiplano, proEL, proInfisc,
                                                   proInfiscv11};
inline constexpr ConjuntoProvedores kSemGerar{
    proNenhum, proTiplan,    proISSNET,      proGINFES, proIssDSF,   proProdemge, proAbaco,
    proBetha,  proEquiplano, proISSIntel,    proGovBR,  proSimplISS, proThema,    proRJ,
    proBetim,  proFISSLEX,   proIssCuritiba, proNatal,  proSpeedGov, proPronim,   proActcon,
    proInfisc, proSalvador,  proDBSeller,    proLexsom, proABRASFv1, proABRASFv2, proNFSeBrasil,
    proTinus,  proSiam,      proInfiscv11,   proDSFSJC};

}  // namespace vorn::provedores_g

#endif  // VORN_NFSE_SERVICES_PNFS_NFSE_G_PROVEDORES_H_
