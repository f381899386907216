#ifndef VORN_NFSE_WRITERS_AJUSTE_TEXTO_H_
#define VORN_NFSE_WRITERS_AJUSTE_TEXTO_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/currency.h"
#include "platform/base/text.h"

namespace vorn {

// Text fitting for the fixed-width texts and numeric tags of the RPS layouts.
// Widths count code points, so no multi-byte character is ever cut.

// Trims, fills on the left with "0" to `largura` code points and keeps the
// first `largura` code points of a longer text.
std::string PreencherZerosEsquerda(std::string_view texto, size_t largura);

// Fills on the right with blanks to `largura` code points (no trimming) and
// keeps the first `largura` code points of a longer text.
std::string PreencherBrancosDireita(std::string_view texto, size_t largura);

// An amount with two decimals reduced to its digits ("1500.5" -> "150050"),
// independent of any decimal separator.
std::string DigitosDoValor(Currency valor);

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_AJUSTE_TEXTO_H_
