/*
 * Formats a double, Currency or int64 by a mask in Brazilian style. Each overload turns its value
 * into rounded magnitude text with the mask's count of decimals. Render then drops trailing
 * decimal zeros down to the mask's minimum, strips leading integer zeros and pads back to its
 * minimum, puts '.' between thousands and ',' before decimals, and shows the sign only when some
 * digit is nonzero.
 */
#include "platform/base/format_float_br.h"

#include <cmath>

#include "platform/base/exception.h"
#include "platform/base/number_format.h"

namespace vorn {
namespace {

bool IsPlaceholder(char c) { return c == '0' || c == '#' || c == ',' || c == '.'; }

struct Mask {
  std::string prefix, suffix;
  bool grouping = false;
  int min_integer_digits = 0;  // "0"s from the first one to the decimal point
  int decimals = 0;            // every placeholder after "."
  int min_decimals = 0;        // up to the last "0" after "."
};

// Prefix and suffix are whatever lies outside the first and last placeholder. "###,##0.0#" gives
// grouping, one minimum integer digit (counting starts at the first "0"), two decimals and one
// minimum decimal.
Mask ParseMask(std::string_view text) {
  Mask m;
  size_t first = 0;
  while (first < text.size() && !IsPlaceholder(text[first])) ++first;
  size_t last = text.size();
  while (last > first && !IsPlaceholder(text[last - 1])) --last;
  m.prefix = text.substr(0, first);
  m.suffix = text.substr(last);
  std::string_view body = text.substr(first, last - first);
  size_t point = body.find('.');
  std::string_view integer = body.substr(0, point);
  bool seen_zero = false;
  for (char c : integer) {
    if (c == ',') m.grouping = true;
    if (c == '0') seen_zero = true;
    if (seen_zero && (c == '0' || c == '#')) ++m.min_integer_digits;
  }
  if (point != std::string_view::npos) {
    for (char c : body.substr(point + 1)) {
      if (c == '0' || c == '#') ++m.decimals;
      if (c == '0') m.min_decimals = m.decimals;
    }
  }
  return m;
}

// `digits` is the rounded magnitude as plain text ("1234.50" or "12").
std::string Render(const Mask& m, bool negative, std::string_view digits) {
  size_t point = digits.find('.');
  std::string integer(digits.substr(0, point));
  std::string fraction(point == std::string_view::npos ? "" : digits.substr(point + 1));
  // Trailing zeros go only down to min_decimals: "1234.50" under "0.0#" prints "1234,5", under
  // "0.00" "1234,50".
  while (static_cast<int>(fraction.size()) > m.min_decimals && !fraction.empty() &&
         fraction.back() == '0')
    fraction.pop_back();
  size_t lead = integer.find_first_not_of('0');
  // With no "0" in the integer part, a zero integer prints no digit: "#.00" shows 0.5 as ",50".
  integer = lead == std::string::npos ? "" : integer.substr(lead);
  bool all_zero = integer.empty() && fraction.find_first_not_of('0') == std::string::npos;
  if (static_cast<int>(integer.size()) < m.min_integer_digits)
    integer.insert(0, m.min_integer_digits - integer.size(), '0');
  std::string out = m.prefix;
  if (negative && !all_zero) out += '-';
  for (size_t i = 0; i < integer.size(); ++i) {
    // A dot goes before each digit that has a multiple of three digits after it: "1234567" becomes
    // "1.234.567".
    if (m.grouping && i > 0 && (integer.size() - i) % 3 == 0) out += '.';
    out += integer[i];
  }
  if (!fraction.empty()) out += ',' + fraction;
  return out + m.suffix;
}

}  // namespace

std::string FormatFloatBr(double value, std::string_view mask) {
  if (!std::isfinite(value)) throw EConvertError("Valor numérico inválido para formatação.");
  Mask m = ParseMask(mask);
  // -0.0 keeps its sign bit, but Render drops the sign because every digit is zero.
  std::string text = FormatDouble(std::fabs(value), m.decimals);
  return Render(m, std::signbit(value), text);
}

std::string FormatFloatBr(Currency value, std::string_view mask) {
  Mask m = ParseMask(mask);
  std::string text = value.Format(m.decimals);
  if (!text.empty() && text[0] == '-') text.erase(0, 1);
  // Currency holds four decimals; more placeholders show zeros.
  if (m.decimals > 4) text += std::string(m.decimals - 4, '0');
  // The '-' was stripped so Render gets a magnitude; the sign comes from the raw value instead.
  return Render(m, value.Raw() < 0, text);
}

std::string FormatFloatBr(int64_t value, std::string_view mask) {
  Mask m = ParseMask(mask);
  // Negating value + 1 and then adding one keeps INT64_MIN from overflowing; its magnitude becomes
  // 9223372036854775808.
  uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : value;
  std::string text = std::to_string(magnitude);
  if (m.decimals > 0) text += '.' + std::string(m.decimals, '0');
  return Render(m, value < 0, text);
}

}  // namespace vorn
