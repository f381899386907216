/*
 * Maps each provider enumerator to its name in the municipality file, its XML layout and its
 * version through one row table. The value lookups index kProvedores by ordinal, which a
 * compile-time check ties to row position. The text lookup goes through a name table generated
 * from the same rows at compile time. An ordinal that EnumFromOrdinal rejects yields loNone or
 * ve100 without touching the table, and adding an enumerator means adding its row at the matching
 * position.
 */
#include "nfse/model/pnfs_provedor.h"

#include <array>
#include <cstddef>

#include "nfse/model/pnfs_tabela_codigos.h"

namespace vorn {

namespace {

using P = TnfseProvedor;
using L = TLayOutXML;
using V = TVersaoNFSe;

// One row per provider, in ordinal order: its name in the municipality file,
// its layout and its version. The version does not follow from the layout
// (proNFSeBrasil is ABRASF 1 at 2.00, proSigep ABRASF 2 at 1.00, ...).
struct Provedor {
  P provedor;
  // Matched by TextoParaProvedor. It need not follow the enumerator's spelling: proInfiscv11 is
  // "Infisc-v11", proWebFisco is "WEBFISCO" and ProTecnos is "Tecnos".
  std::string_view nome;
  // Several providers share one layout; for example, proCTA uses loISSDSF like proIssDSF, and
  // proNotaBlu uses loSP like proSP.
  L layout;
  // Rows on one layout can differ here: proAgili and proAgiliv2 both use loAgili, at ve100 and
  // ve200.
  V versao;
};

// kEnumCount<P> fixes the size. A forgotten row would be value-initialized to proNenhum, ordinal
// 0, at a nonzero index and fail the check below, and an extra row does not compile.
constexpr std::array<Provedor, kEnumCount<P>> kProvedores{{
    {P::proNenhum, "Nenhum", L::loNone, V::ve100},
    {P::proTiplan, "Tiplan", L::loABRASFv1, V::ve100},
    {P::proISSNET, "ISSNet", L::loABRASFv1, V::ve100},
    {P::proWebISS, "WebISS", L::loABRASFv1, V::ve100},
    {P::proWebISSv2, "WebISSv2", L::loABRASFv2, V::ve200},
    {P::proGINFES, "Ginfes", L::loABRASFv1, V::ve100},
    {P::proIssDSF, "IssDSF", L::loISSDSF, V::ve100},
    {P::proProdemge, "Prodemge", L::loABRASFv1, V::ve100},
    {P::proAbaco, "Abaco", L::loABRASFv1, V::ve100},
    {P::proBetha, "Betha", L::loABRASFv1, V::ve100},
    {P::proEquiplano, "Equiplano", L::loEquiplano, V::ve100},
    {P::proISSIntel, "ISSIntel", L::loABRASFv1, V::ve100},
    {P::proProdam, "Prodam", L::loNone, V::ve100},
    {P::proGovBR, "GovBR", L::loABRASFv1, V::ve100},
    {P::proRecife, "Recife", L::loABRASFv1, V::ve100},
    {P::proSimplISS, "SimplISS", L::loABRASFv1, V::ve100},
    {P::proThema, "Thema", L::loABRASFv1, V::ve100},
    {P::proRJ, "RJ", L::loABRASFv1, V::ve100},
    {P::proPublica, "Publica", L::loABRASFv1, V::ve100},
    {P::profintelISS, "fintelISS", L::loABRASFv2, V::ve200},
    {P::proDigifred, "Digifred", L::loABRASFv2, V::ve200},
    {P::proBetim, "Betim", L::loNone, V::ve100},
    {P::proSaatri, "Saatri", L::loABRASFv2, V::ve200},
    {P::proFISSLEX, "FISSLEX", L::loABRASFv1, V::ve100},
    {P::proGoiania, "Goiania", L::loABRASFv2, V::ve200},
    {P::proIssCuritiba, "ISSCuritiba", L::loABRASFv1, V::ve100},
    {P::proBHISS, "BHISS", L::loABRASFv1, V::ve100},
    {P::proNatal, "Natal", L::loABRASFv1, V::ve100},
    {P::proISSDigital, "ISSDigital", L::loABRASFv2, V::ve200},
    {P::proISSe, "ISSe", L::loABRASFv2, V::ve200},
    {P::pro4R, "4R", L::loABRASFv2, V::ve200},
    {P::proGovDigital, "GovDigital", L::loABRASFv2, V::ve200},
    {P::proFiorilli, "Fiorilli", L::loABRASFv2, V::ve200},
    {P::proCoplan, "Coplan", L::loABRASFv2, V::ve200},
    {P::proProdata, "Prodata", L::loABRASFv2, V::ve200},
    {P::proAgili, "Agili", L::loAgili, V::ve100},
    {P::proVirtual, "Virtual", L::loABRASFv2, V::ve200},
    {P::proPVH, "PVH", L::loABRASFv2, V::ve200},
    {P::proFreire, "Freire", L::loNone, V::ve100},
    {P::proLink3, "Link3", L::loABRASFv2, V::ve200},
    {P::proSpeedGov, "SpeedGov", L::loABRASFv1, V::ve100},
    {P::proVitoria, "Vitoria", L::loABRASFv2, V::ve200},
    {P::proMitra, "Mitra", L::loABRASFv2, V::ve200},
    {P::ProTecnos, "Tecnos", L::loABRASFv2, V::ve200},
    {P::proPronim, "Pronim", L::loABRASFv1, V::ve100},
    {P::proActcon, "Actcon", L::loABRASFv1, V::ve100},
    {P::proEL, "EL", L::loEL, V::ve100},
    {P::proEgoverneISS, "EgoverneISS", L::loEGoverneISS, V::ve100},
    {P::proSisPMJP, "SisPMJP", L::loABRASFv2, V::ve200},
    {P::proSystemPro, "SystemPro", L::loABRASFv2, V::ve200},
    {P::proInfisc, "Infisc", L::loInfisc, V::ve100},
    {P::proSalvador, "Salvador", L::loABRASFv1, V::ve100},
    {P::proDBSeller, "DBSeller", L::loABRASFv1, V::ve100},
    {P::proLexsom, "Lexsom", L::loABRASFv1, V::ve100},
    {P::proABRASFv1, "ABRASFv1", L::loABRASFv1, V::ve100},
    {P::proABRASFv2, "ABRASFv2", L::loABRASFv2, V::ve200},
    {P::proNFSeBrasil, "NFSeBrasil", L::loABRASFv1, V::ve200},
    {P::proTinus, "Tinus", L::loABRASFv1, V::ve100},
    {P::proSJP, "SJP", L::loABRASFv1, V::ve100},
    {P::proCONAM, "CONAM", L::loCONAM, V::ve100},
    {P::proEReceita, "EReceita", L::loABRASFv2, V::ve200},
    {P::proGoverna, "Governa", L::loGoverna, V::ve100},
    {P::proNEAInformatica, "NEAInformatica", L::loABRASFv2, V::ve200},
    {P::proNotaInteligente, "NotaInteligente", L::loABRASFv2, V::ve200},
    {P::proSP, "SP", L::loSP, V::ve100},
    {P::proPronimv2, "Pronimv2", L::loABRASFv2, V::ve200},
    {P::proABase, "ABase", L::loABRASFv2, V::ve200},
    {P::proVersaTecnologia, "VersaTecnologia", L::loABRASFv2, V::ve200},
    {P::proCIGA, "CIGA", L::loABRASFv1, V::ve100},
    {P::proSiam, "Siam", L::loABRASFv2, V::ve200},
    {P::proAgiliv2, "Agiliv2", L::loAgili, V::ve200},
    {P::proBethav2, "Bethav2", L::loABRASFv2, V::ve200},
    {P::proActconv2, "Actconv2", L::loABRASFv2, V::ve200},
    {P::proInfiscv11, "Infisc-v11", L::loInfisc, V::ve110},
    {P::proFriburgo, "Friburgo", L::loABRASFv2, V::ve200},
    {P::proCTA, "CTA", L::loISSDSF, V::ve100},
    {P::proNotaBlu, "NotaBlu", L::loSP, V::ve100},
    {P::proSMARAPD, "Smarapd", L::loSMARAPD, V::ve100},
    {P::proSmarAPDABRASF, "SmarAPDABRASF", L::loABRASFv2, V::ve200},
    {P::proActconv201, "Actconv201", L::loABRASFv2, V::ve200},
    {P::proActconv202, "Actconv202", L::loABRASFv2, V::ve200},
    {P::proSigep, "Sigep", L::loABRASFv2, V::ve100},
    {P::proSafeWeb, "SafeWeb", L::loABRASFv2, V::ve200},
    {P::proSH3, "SH3", L::loABRASFv2, V::ve200},
    {P::proSIAPNet, "SIAPNet", L::loABRASFv2, V::ve200},
    {P::proIPM, "IPM", L::loIPM, V::ve100},
    {P::proBelford, "Belford", L::loABRASFv2, V::ve200},
    {P::proISSJoinville, "ISSJoinville", L::loABRASFv2, V::ve200},
    {P::proAsten, "Asten", L::loABRASFv2, V::ve200},
    {P::proELv2, "ELv2", L::loABRASFv2, V::ve200},
    {P::proTiplanv2, "Tiplanv2", L::loABRASFv2, V::ve200},
    {P::proGiss, "Giss", L::loABRASFv2, V::ve200},
    {P::proDeISS, "DeISS", L::loABRASFv2, V::ve200},
    {P::proTcheInfov2, "TcheInfov2", L::loABRASFv2, V::ve200},
    {P::proDataSmart, "DataSmart", L::loABRASFv2, V::ve200},
    {P::proMetropolisWeb, "MetropolisWeb", L::loABRASFv1, V::ve100},
    {P::proDesenvolve, "Desenvolve", L::loABRASFv2, V::ve200},
    {P::proCenti, "Centi", L::loABRASFv2, V::ve200},
    {P::proRLZ, "RLZ", L::loABRASFv2, V::ve200},
    {P::proSigCorp, "SigCorp", L::loABRASFv2, V::ve200},
    {P::proGiap, "Giap", L::loGiap, V::ve200},
    {P::proAssessorPublico, "AssessorPublico", L::loAssessorPublico, V::ve100},
    {P::proSigIss, "SigIss", L::loSigIss, V::ve100},
    {P::proElotech, "Elotech", L::loElotech, V::ve100},
    {P::proSilTecnologia, "SilTecnologia", L::loABRASFv1, V::ve100},
    {P::proiiBrasilv2, "iiBrasilv2", L::loABRASFv2, V::ve100},
    {P::proWebFisco, "WEBFISCO", L::loWebFisco, V::ve100},
    {P::proDSFSJC, "DSFSJC", L::loABRASFv1, V::ve100},
    {P::proSimplISSv2, "SimplISSv2", L::loABRASFv2, V::ve100},
    {P::proLencois, "Lencois", L::loLencois, V::ve110},
    {P::progeNFe, "geNFe", L::loABRASFv1, V::ve100},
}};

// Compares each row's ordinal with its index, which the lookups below rely on. Swapping the Tiplan
// and ISSNet rows would leave ordinal 2 at index 1 and stop the build.
constexpr bool EmOrdemDeOrdinal() {
  for (size_t i = 0; i < kProvedores.size(); ++i)
    if (static_cast<size_t>(kProvedores[i].provedor) != i) return false;
  return true;
}
static_assert(EmOrdemDeOrdinal(), "provider rows must follow the ordinals");

// Copies each row's name and value at compile time, so the name table cannot disagree with
// kProvedores, and its position i also holds ordinal i.
constexpr TabelaCodigos<P, kProvedores.size()> TabelaDeNomes() {
  TabelaCodigos<P, kProvedores.size()> t{};
  for (size_t i = 0; i < kProvedores.size(); ++i) {
    t.textos[i] = kProvedores[i].nome;
    t.valores[i] = kProvedores[i].provedor;
  }
  return t;
}
// Built once at compile time; TextoParaProvedor reads only this table.
constexpr auto kNomesProvedores = TabelaDeNomes();

}  // namespace

// Searches only the name column, so the text must be "Infisc-v11" rather than "proInfiscv11". The
// result and ok for an unknown name are whatever Enumerado gives.
TnfseProvedor TextoParaProvedor(bool& ok, std::string_view s) {
  return Enumerado(ok, s, kNomesProvedores);
}

// loNone also comes back for the valid rows proNenhum, proProdam, proBetim and proFreire, so by
// itself it does not show that the value was rejected.
TLayOutXML LayoutPorProvedor(TnfseProvedor p) {
  if (!EnumFromOrdinal<P>(Ordinal(p))) return L::loNone;
  // In bounds because the check above passed and the table holds one row per enumerator.
  return kProvedores[Ordinal(p)].layout;
}

// ve100 is both the fallback and the version of many rows, so a rejected value cannot be told from
// proTiplan by the result alone.
TVersaoNFSe VersaoPorProvedor(TnfseProvedor p) {
  if (!EnumFromOrdinal<P>(Ordinal(p))) return V::ve100;
  return kProvedores[Ordinal(p)].versao;
}

}  // namespace vorn
