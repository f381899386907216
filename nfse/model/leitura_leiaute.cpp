#include "nfse/model/leitura_leiaute.h"

#include "nfse/model/pnfs_provedor.h"

namespace vorn {

namespace {

using enum TnfseProvedor;
using enum TLayOutXML;
using enum UnidadeAliquota;
using Item = TItemServicoCollectionItem;

// Columns: providers (empty: the layout's row), layout, name, reads
// DataEmissaoRps, rate {in the note, in the RPS, places in the RPS}, rate on
// each item, item description field, item total field, a place for the
// unconditional discount, a place for the retained ISS, reads the issuer's
// municipality, the retained ISS is the note's ISS.
// clang-format off
// What the ABRASF writers read, and what the builder has always filled.
constexpr LeituraLeiaute kAbrasf{
    {}, loABRASFv1, "ABRASF", false, {kPercentual, kPercentual, 4}, false, nullptr, nullptr, true, true};

constexpr LeituraLeiaute kLeituras[] = {
    // ABRASF 1 providers whose writer turns the percentage into a fraction.
    {{proGINFES, proThema, proAbaco, proRJ, proPublica, proBHISS},
     loABRASFv1, "ABRASF", false, {kPercentual, kFracao, 4}, false, nullptr, nullptr, true, true},
    // Its writer turns a fraction into a percentage of two places; it has no
    // ValorIssRetido.
    {{proNFSeBrasil},
     loABRASFv1, "NFSeBrasil", false, {kFracao, kPercentual, 2}, false, nullptr, nullptr, true, false},
    // Their writer has no IssRetido.
    {{proGoiania, proSigep},
     loABRASFv2, "ABRASF 2", false, {kPercentual, kPercentual, 4}, false, nullptr, nullptr, true, false},
    {{}, loABRASFv2, "ABRASF 2", false, {kPercentual, kPercentual, 4}, false,
     nullptr, nullptr, true, true, false, true},
    {{}, loEL, "EL", false, {kPercentual, kFracao, 4}, true,
     &Item::Discriminacao, &Item::ValorServicos, false, true},
    {{}, loISSDSF, "ISSDSF", true, {kPercentual, kPercentual, 4}, false,
     nullptr, &Item::ValorTotal, false, false},
    {{}, loSP, "SP", false, {kPercentual, kFracao, 4}, false, nullptr, nullptr, false, false},
    {{}, loCONAM, "CONAM", true, {kPercentual, kPercentual, 2}, false, nullptr, nullptr, false, true},
    {{}, loSMARAPD, "SMARAPD", true, {kPercentual, kPercentual, 2}, true, nullptr, nullptr, false, false},
    // Its retained ISS goes per item, from an item ISS the builder does not
    // split.
    {{}, loIPM, "IPM", true, {kPercentual, kPercentual, 2}, true,
     nullptr, &Item::ValorServicos, true, false, true},
};
// clang-format on

}  // namespace

const LeituraLeiaute& LeituraDoProvedor(TnfseProvedor provedor) {
  for (const LeituraLeiaute& linha : kLeituras) {
    if (linha.provedores.Contem(provedor)) return linha;
  }
  const TLayOutXML leiaute = LayoutPorProvedor(provedor);
  for (const LeituraLeiaute& linha : kLeituras) {
    if (linha.leiaute == leiaute && linha.provedores.Vazio()) return linha;
  }
  return kAbrasf;
}

Currency AliquotaNaUnidade(Currency percentual, UnidadeAliquota unidade) {
  if (unidade == kPercentual) return percentual;
  // A hundredth, half away from zero at the fourth place.
  const int64_t raw = percentual.Raw();
  return Currency::FromRaw(raw >= 0 ? (raw + 50) / 100 : (raw - 50) / 100);
}

}  // namespace vorn
