#ifndef VORN_NFSE_READERS_PNFS_NFSE_R_REGRAS_H_
#define VORN_NFSE_READERS_PNFS_NFSE_R_REGRAS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/currency.h"
#include "platform/base/datetime.h"
#include "platform/base/text.h"

namespace vorn {

// Small text rules shared by the layout readers. Positions and lengths count
// code points and every cut is clamped to the text, so no rule can index
// outside what an answer holds.

// `count` code points from the 1-based code point `index`; empty when the
// text is shorter, `index` below 1 counts as 1.
std::string Copy(std::string_view s, std::ptrdiff_t index, std::ptrdiff_t count);
// 1-based code point position of the first `sub` in `s`; 0 when absent or
// when `sub` is empty.
size_t Pos(std::string_view sub, std::string_view s);

// A code text through one of the model's converters; readers never look at
// the ok flag, so an unknown code gives the converter's first row.
template <class E>
E Converter(E (*conversor)(bool&, std::string_view), std::string_view texto) {
  bool ok = false;
  return conversor(ok, texto);
}

// A municipality code shorter than 7 characters becomes its first two
// characters and the number in characters 3 to 7 padded to five digits (0
// when that is not a number): "" gives "00000", "35" gives "3500000".
std::string CompletarCodigoMunicipio(std::string_view codigo);

// The address group and its street element share the name "Endereco", so a
// field search may return the inner opening tag with the street: keep at
// most 125 characters after it.
std::string RepararLogradouro(std::string_view logradouro);

// The municipality name ("Sao Paulo/SP") of a code text; a text that is
// not a number names nothing.
std::string NomeMunicipioDoTexto(std::string_view codigo);

// Order of day, month and year in a date text read by a format.
enum class OrdemData { kDiaMesAno, kMesDiaAno, kAnoMesDia };

// A date text in the given order, "/" or "-" between its parts, optionally
// followed by a time "hh:nn[:ss]" and an "AM"/"PM" mark. An empty text or
// "0" gives the zero date; anything else that does not read raises
// EConvertError.
TDateTime LerDataPorOrdem(std::string_view texto, OrdemData ordem);

// Money arithmetic on values read from answers, which may hold anything:
// a result outside the range of Currency raises EConvertError instead of
// overflowing. Products round half away from zero to four decimals.
Currency SomarMoeda(Currency a, Currency b);
Currency SubtrairMoeda(Currency a, Currency b);
Currency MultiplicarMoeda(Currency a, Currency b);
// valor × aliquota / 100 (a rate in percent), rounded once, so the rate's
// own decimals are not cut first.
Currency PercentualDe(Currency valor, Currency aliquota);

}  // namespace vorn

#endif  // VORN_NFSE_READERS_PNFS_NFSE_R_REGRAS_H_
