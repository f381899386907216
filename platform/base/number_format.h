#ifndef VORN_PLATFORM_BASE_NUMBER_FORMAT_H_
#define VORN_PLATFORM_BASE_NUMBER_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// Number text without the process locale: separators are always explicit.

// `value` with exactly `decimals` (0..20) decimals, no thousands separator.
// Rounds half away from zero on the 17-significant-digit decimal expansion,
// so 2.675 (stored as 2.67499999999999982) gives "2.67" and 0.125 "0.13".
// A result that rounds to zero has no sign. NaN and infinities give "NAN",
// "INF" and "-INF".
std::string FormatDouble(double value, int decimals, char decimal_separator = '.');

// The plain float-to-text conversion: general form with at most 15
// significant digits, shortest text, no thousands separator (3 "3", 2.5
// "2,5", 0.1 "0,1"); exponent form ("1E20", "1,5E-6") for a value below
// 0.00001 or with more than 15 integer digits.
std::string FloatToStrGeneral(double value, char decimal_separator);
// FloatToStrGeneral with the decimal separator of the regional settings.
std::string FloatToStr(double value);

// The shortest decimal that reads back as `value`, written plainly (no
// exponent, no thousands separator): the number as it was typed, not its
// binary neighbour. 2.795 gives "2.795", 2.79f "2.79" (where the double
// 2.79f gives "2.7899999618530273"), 1e-5 "0.00001". NaN and infinities
// give "NAN", "INF" and "-INF".
std::string ShortestDecimal(double value, char decimal_separator = '.');
std::string ShortestDecimal(float value, char decimal_separator = '.');

// Decimal text with an optional sign and `decimal_separator`, optionally in
// exponent form; no blanks, no thousands separator, nothing after the number.
bool TryParseDouble(std::string_view text, double& out, char decimal_separator = '.');
// As TryParseDouble; raises EConvertError on bad text.
double ParseDouble(std::string_view text, char decimal_separator = '.');

// An integer in decimal with an optional sign, or hexadecimal after "0x" or
// "0X"; false on anything else, overflow included.
bool TryStrToInt(std::string_view text, int64_t& out);
// As TryStrToInt; raises EConvertError on bad text.
int64_t StrToInt(std::string_view text);
// As TryStrToInt; `fallback` on bad text.
int64_t StrToIntDef(std::string_view text, int64_t fallback);

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_NUMBER_FORMAT_H_
