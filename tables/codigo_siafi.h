#ifndef VORN_TABLES_CODIGO_SIAFI_H_
#define VORN_TABLES_CODIGO_SIAFI_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// The four-digit SIAFI code ("0033") of an IBGE municipality code. A code of
// at most 9999 (negative codes too) without a SIAFI code gives its own
// decimal text; any other code without one gives empty text.
std::string CodigoSiafiPorCodigoIbge(int32_t codigo);

// The IBGE code, as decimal text, of a SIAFI code given as text, or "-1" when
// the table holds none. The text is read as a 64-bit integer (leading blanks,
// a sign, decimal or "$"/"x"/"0x" hexadecimal digits, nothing after them)
// and its low 32 bits are the key. Raises EConvertError for any other text.
std::string CodigoIbgePorCodigoSiafi(std::string_view codigo_siafi);

}  // namespace vorn

#endif  // VORN_TABLES_CODIGO_SIAFI_H_
