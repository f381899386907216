/*
 * Converts fixed-point money to and from text and doubles. FromDouble turns the double into its
 * shortest decimal text, parses four decimals with TryParse and rounds on the fifth. Parse wraps
 * TryParse with an exception, and Format rounds the stored ten-thousandths to fewer places.
 */
#include "platform/base/currency.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/base/exception.h"
#include "platform/base/number_format.h"

namespace vorn {

Currency Currency::FromDouble(double value) {
  if (!std::isfinite(value)) throw EConvertError("Valor inválido para moeda");
  const std::string text = ShortestDecimal(value);
  const size_t point = text.find('.');
  // Four decimals kept; the fifth decides, away from zero.
  const size_t kept = point == std::string::npos ? text.size() : std::min(text.size(), point + 5);
  // Example: "0.02795" keeps "0.0279" and the next character '5' rounds up. Text without a point
  // has nothing to round.
  const bool up = kept < text.size() && text[kept] >= '5';
  Currency c;
  if (!TryParse(std::string_view(text).substr(0, kept), c))
    throw EConvertError("Valor fora da faixa para moeda");
  if (!up) return c;
  // Stepping past the largest magnitude would overflow int64, so these refuse to round.
  if (c.raw_ == std::numeric_limits<int64_t>::max() ||
      c.raw_ == -std::numeric_limits<int64_t>::max())
    throw EConvertError("Valor fora da faixa para moeda");
  // The parsed value carries the text's sign, so a negative text steps down one unit: "-0.00005"
  // gives raw 0 and then -1.
  return FromRaw(text[0] == '-' ? c.raw_ - 1 : c.raw_ + 1);
}

bool Currency::TryParse(std::string_view text, Currency& out, char decimal_separator) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t whole = 0;
  int digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    // Stops before whole*10 can overflow; the exact upper limit is checked once the fraction is
    // known.
    if (whole > 922337203685476LL / 10) return false;
    whole = whole * 10 + (text[i] - '0');
  }
  int64_t frac = 0;
  int frac_digits = 0;
  if (i < text.size() && text[i] == decimal_separator) {
    ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++frac_digits) {
      // A fifth decimal is rejected, not rounded.
      if (frac_digits >= 4) return false;
      frac = frac * 10 + (text[i] - '0');
    }
  }
  // Trailing characters, or a sign or separator with no digits at all, fail.
  if (i != text.size() || (digits == 0 && frac_digits == 0)) return false;
  // Example: "1.5" has frac 5 with one digit, scaled to 5000, giving raw 15000.
  for (int k = frac_digits; k < 4; ++k) frac *= 10;
  // INT64_MAX is 922337203685477.5807 in ten-thousandths.
  if (whole > 922337203685477LL || (whole == 922337203685477LL && frac > 5807)) return false;
  int64_t raw = whole * kScale + frac;
  out = FromRaw(negative ? -raw : raw);
  return true;
}

Currency Currency::Parse(std::string_view text, char decimal_separator) {
  Currency c;
  if (!TryParse(text, c, decimal_separator))
    throw EConvertError("'" + std::string(text) + "' não é um valor monetário válido");
  return c;
}

std::string Currency::Format(int decimals, char decimal_separator) const {
  if (decimals < 0) decimals = 0;
  if (decimals > 4) decimals = 4;
  int64_t div = 1;
  for (int k = decimals; k < 4; ++k) div *= 10;
  bool negative = raw_ < 0;
  // Work on the unsigned magnitude so INT64_MIN does not overflow.
  uint64_t mag = negative ? static_cast<uint64_t>(-(raw_ + 1)) + 1 : static_cast<uint64_t>(raw_);
  uint64_t q = mag / div, r = mag % div;
  // Half the divisor or more rounds the magnitude up, and the sign is added afterwards, so
  // rounding is away from zero. Example: raw 12355 at two decimals gives div 100, q 123, r 55, so
  // q 124 and "1.24".
  if (r * 2 >= static_cast<uint64_t>(div) && div > 1) ++q;
  uint64_t pow = 1;
  for (int k = 0; k < decimals; ++k) pow *= 10;
  // A value that rounds to zero prints without a minus sign.
  std::string out = negative && q != 0 ? "-" : "";
  out += std::to_string(q / pow);
  if (decimals > 0) {
    std::string f = std::to_string(q % pow);
    out += decimal_separator;
    // Left-pads the fraction: q 1005 with pow 100 prints "10" and "05".
    out += std::string(decimals - f.size(), '0') + f;
  }
  return out;
}

}  // namespace vorn
