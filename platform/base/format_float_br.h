#ifndef VORN_PLATFORM_BASE_FORMAT_FLOAT_BR_H_
#define VORN_PLATFORM_BASE_FORMAT_FLOAT_BR_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/currency.h"

namespace vorn {

// Numbers as Brazilian documents print them, whatever the regional settings:
// "," before the decimals and "." between thousands.
//
// The mask is written with "0" (a digit always shown) and "#" (a digit shown
// when significant); a "," anywhere in the integer part asks for thousands
// grouping and a "." starts the decimals. Decimal "#" placeholders after the
// last "0" drop trailing zeros. Text before the first and after the last
// placeholder is copied as it stands. "0.00" prints 1234.5 as "1234,50";
// "###,###,##0.00" as "1.234,50". A result that shows only zeros has no
// sign. A double rounds half away from zero on its 17-significant-digit
// expansion (2.675 gives "2,67"), a Currency on its exact value ("2,68").
// NaN and infinities raise EConvertError.
std::string FormatFloatBr(double value, std::string_view mask);
std::string FormatFloatBr(Currency value, std::string_view mask);
std::string FormatFloatBr(int64_t value, std::string_view mask);

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_FORMAT_FLOAT_BR_H_
