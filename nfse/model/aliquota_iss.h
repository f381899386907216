#ifndef VORN_NFSE_MODEL_ALIQUOTA_ISS_H_
#define VORN_NFSE_MODEL_ALIQUOTA_ISS_H_

#include <string_view>

#include "platform/base/currency.h"

namespace vorn {

// How an RPS states the ISS rate: as a percentage (5 for 5 %) or as a
// fraction of one (0.05), with so many decimal places; never more than the
// four of the money type.
struct FormaAliquota {
  bool fracao = false;
  int casas = 4;
};

// The rate that an RPS of `forma` states for `percentual`, the ISS
// percentage as the office typed it (decimal text with ".", as "2.795").
// Raises, naming the rate and the places, when the rate needs more places
// than `forma` carries, or is negative or above 100 %: a rate rounded here
// would state one rate and charge another.
Currency AliquotaNaForma(std::string_view percentual, FormaAliquota forma);

// `valor` as an RPS states it: to the cent, half away from zero, as its
// two-place fields write it. The base, the ISS and the net worked out from
// amounts so taken are the ones the RPS adds up to.
Currency AoCentavo(Currency valor);

// The ISS of `base` at `aliquota`, a rate stated in `forma`: their exact
// product to the cent, rounded as the program rounds its amounts (a first
// dropped digit of 5 or more rounds a positive amount up, less cuts it; a
// negative amount is cut).
Currency IssDaAliquota(Currency base, Currency aliquota, FormaAliquota forma);

}  // namespace vorn

#endif  // VORN_NFSE_MODEL_ALIQUOTA_ISS_H_
