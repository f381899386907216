/*
 * Converts between doubles and decimal text with a decimal separator the caller chooses, and
 * parses integers. Every formatter starts from std::to_chars in scientific form, splits the result
 * into significant digits and a power of ten, then places the separator and zeros by hand. The
 * parsers turn the chosen separator into '.' and pass strictly checked text to std::from_chars.
 * The Try forms return false on bad text and leave `out` unchanged; the others throw
 * EConvertError.
 */
#include "platform/base/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "platform/base/exception.h"
#include "platform/base/regional_settings.h"

namespace vorn {

namespace {

// The first `count` significant decimal digits of |value|, correctly
// rounded; the first digit has the weight 10^exponent.
std::string SignificantDigits(double value, int count, int& exponent) {
  char buf[64];
  // A precision of count - 1 after the point gives `count` digits. E.g. 1234.5 with 17 gives
  // "1.2345000000000000e+03": digits "12345000000000000", exponent 3. from_chars takes no '+',
  // hence the skip below.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                           count - 1);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  size_t e_pos = sci.find('e');
  std::string digits;
  for (size_t i = 0; i < e_pos; ++i)
    if (sci[i] != '.') digits += sci[i];
  exponent = 0;
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);
  return digits;
}

}  // namespace

std::string FormatDouble(double value, int decimals, char decimal_separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (decimals < 0) decimals = 0;
  if (decimals > 20) decimals = 20;

  int exponent = 0;
  // Rounding is done by hand on these 17 digits, with halves rounding away from zero.
  std::string digits = SignificantDigits(value, 17, exponent);

  // digits[0] has the weight 10^exponent; keep those down to 10^-decimals.
  int keep = exponent + 1 + decimals;
  std::string kept;  // the kept digits as an integer count of 10^-decimals
  // E.g. 9.5 with 0 decimals keeps "9", and the next digit 5 carries it to "10". 0.0625 with 1
  // decimal gives keep 0; the empty kept becomes "0", digit 6 rounds it to "1", it is padded to
  // "01" and written 0.1. A keep below 0 keeps nothing and never rounds.
  if (keep > 0) {
    for (int i = 0; i < keep; ++i) kept += i < static_cast<int>(digits.size()) ? digits[i] : '0';
  }
  bool round_up = keep >= 0 && keep < static_cast<int>(digits.size()) && digits[keep] >= '5';
  if (kept.empty()) kept = "0";
  if (round_up) {
    int i = static_cast<int>(kept.size()) - 1;
    for (; i >= 0; --i) {
      if (kept[i] == '9') {
        kept[i] = '0';
      } else {
        ++kept[i];
        break;
      }
    }
    if (i < 0) kept.insert(kept.begin(), '1');
  }
  // Padding leaves at least one integer digit: "1" with 2 decimals becomes "001", written 0.01.
  if (static_cast<int>(kept.size()) <= decimals)
    kept.insert(kept.begin(), decimals + 1 - kept.size(), '0');

  std::string out;
  // A value that rounds to all zeros gets no minus sign: -0.001 with 2 decimals gives 0.00.
  bool zero = kept.find_first_not_of('0') == std::string::npos;
  if (value < 0 && !zero) out += '-';
  out.append(kept, 0, kept.size() - decimals);
  if (decimals > 0) {
    out += decimal_separator;
    out.append(kept, kept.size() - decimals, std::string::npos);
  }
  return out;
}

std::string FloatToStrGeneral(double value, char decimal_separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";

  int exponent = 0;
  // 15 digits with trailing zeros dropped. E.g. 1200 gives digits "12" and exponent 3, and the
  // else branch pads it back to 1200.
  std::string digits = SignificantDigits(value, 15, exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = value < 0 ? "-" : "";
  // Exponent form from 10^15 up and below 10^-5: 1e15 gives "1E15", 0.00001 stays "0.00001", and
  // 0.0000015 gives "1.5E-6".
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) {
      out += decimal_separator;
      out.append(digits, 1, std::string::npos);
    }
    out += 'E';
    out += std::to_string(exponent);
  } else if (exponent < 0) {
    out += '0';
    out += decimal_separator;
    // The zeros between the separator and the first digit: 0.05 has exponent -2, so one zero,
    // giving 0.05.
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    size_t integer_digits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= integer_digits) {
      out += digits;
      out.append(integer_digits - digits.size(), '0');
    } else {
      out.append(digits, 0, integer_digits);
      out += decimal_separator;
      out.append(digits, integer_digits, std::string::npos);
    }
  }
  return out;
}

std::string FloatToStr(double value) {
  return FloatToStrGeneral(value, CurrentRegionalSettings().decimal_separator);
}

namespace {

template <typename T>
std::string Shortest(T value, char decimal_separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // The shortest digits come in exponent form; the fixed form would write
  // the binary value's own digits of a large number.
  char buffer[64];
  // Scientific form with no precision gives the shortest digits that read back as the same value
  // of T. So the float overload writes 0.1f as 0.1.
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc()) throw EConvertError("Número sem representação decimal");
  const std::string_view text(buffer, static_cast<size_t>(end - buffer));
  const size_t e = text.find('e');
  std::string digits;
  // Only digits are kept, dropping the sign and the point; atoi reads the exponent with its sign,
  // so "1e+20" gives 20.
  for (char c : text.substr(0, e))
    if (c >= '0' && c <= '9') digits += c;
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  // The point goes after digit `exponent` + 1 of `digits`.
  const int integer_digits = exponent + 1;
  std::string out = value < 0 ? "-" : "";
  // E.g. 0.1 comes as "1e-01": integer_digits is 0, giving 0.1. 1e20 gives "1" followed by 20
  // zeros.
  if (integer_digits <= 0) {
    out += '0';
    out += decimal_separator;
    out.append(static_cast<size_t>(-integer_digits), '0');
    out += digits;
  } else if (static_cast<size_t>(integer_digits) >= digits.size()) {
    out += digits;
    out.append(static_cast<size_t>(integer_digits) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(integer_digits));
    out += decimal_separator;
    out.append(digits, static_cast<size_t>(integer_digits), std::string::npos);
  }
  return out;
}

}  // namespace

std::string ShortestDecimal(double value, char decimal_separator) {
  return Shortest(value, decimal_separator);
}

std::string ShortestDecimal(float value, char decimal_separator) {
  return Shortest(value, decimal_separator);
}

bool TryParseDouble(std::string_view text, double& out, char decimal_separator) {
  if (text.empty()) return false;
  std::string s(text);
  size_t start = 0;
  // Once the '+' is skipped, from_chars would read "+-5" as negative, so it is refused here, as is
  // a lone "+".
  if (s[0] == '+') {
    start = 1;  // from_chars takes "-" but not "+"
    if (s.size() == 1 || s[1] == '-') return false;
  }
  // Only the chosen separator is accepted and turned into '.'. With ',', "1,5" reads 1.5 while
  // "1.5" fails; spaces and grouping separators fail too.
  for (size_t i = start; i < s.size(); ++i) {
    char c = s[i];
    if (c == decimal_separator) {
      s[i] = '.';
    } else if (c == '.' || c == ',') {
      return false;  // the other separator
    } else if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E')) {
      return false;  // no "inf", "nan" or hexadecimal floats
    }
  }
  double v = 0;
  auto res = std::from_chars(s.data() + start, s.data() + s.size(), v, std::chars_format::general);
  // Trailing text or a value out of range makes the whole parse fail.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
  out = v;
  return true;
}

double ParseDouble(std::string_view text, char decimal_separator) {
  double v = 0;
  if (!TryParseDouble(text, v, decimal_separator))
    throw EConvertError("'" + std::string(text) + "' não é um valor numérico válido");
  return v;
}

bool TryStrToInt(std::string_view text, int64_t& out) {
  // Hexadecimal takes no sign and at most INT64_MAX. "0x" alone goes to the decimal parse, which
  // stops at the 'x' and fails.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    uint64_t u = 0;
    auto res = std::from_chars(text.data() + 2, text.data() + text.size(), u, 16);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
    if (u > static_cast<uint64_t>(INT64_MAX)) return false;
    out = static_cast<int64_t>(u);
    return true;
  }
  std::string_view t = text;
  // After the '+' is removed, from_chars would take "-", so "+-" is refused here.
  if (!t.empty() && t[0] == '+') {
    t.remove_prefix(1);
    if (!t.empty() && t[0] == '-') return false;
  }
  if (t.empty()) return false;
  int64_t v = 0;
  auto res = std::from_chars(t.data(), t.data() + t.size(), v, 10);
  // Out-of-range text such as "9223372036854775808" fails rather than wrapping.
  if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
  out = v;
  return true;
}

int64_t StrToInt(std::string_view text) {
  int64_t v = 0;
  if (!TryStrToInt(text, v))
    throw EConvertError("'" + std::string(text) + "' não é um valor inteiro válido");
  return v;
}

int64_t StrToIntDef(std::string_view text, int64_t fallback) {
  int64_t v = 0;
  // Any text that TryStrToInt refuses gives the fallback.
  return TryStrToInt(text, v) ? v : fallback;
}

}  // namespace vorn
