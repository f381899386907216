#include "nfse/model/leitura_leiaute.h"

namespace vorn {

Currency AliquotaNaUnidade(Currency percentual, UnidadeAliquota unidade) {
  if (unidade == UnidadeAliquota::kPercentual) return percentual;
  // A hundredth, half away from zero at the fourth place.
  const int64_t raw = percentual.Raw();
  return Currency::FromRaw(raw >= 0 ? (raw + 50) / 100 : (raw - 50) / 100);
}

}  // namespace vorn
