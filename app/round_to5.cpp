#include "app/round_to5.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/base/number_format.h"

namespace vorn {

namespace {

// Adds one to the last digit of a run of decimal digits.
void Increment(std::string& digits) {
  int i = static_cast<int>(digits.size()) - 1;
  for (; i >= 0; --i) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      return;
    }
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace

double RoundTo5(double Valor, int Casas) {
  if (!std::isfinite(Valor)) return Valor;
  const size_t d = static_cast<size_t>(std::abs(Casas));
  std::string text = FloatToStrGeneral(Valor, '.');
  // Exponent form: a value too large to carry decimals, or one far below a
  // hundredth whose 15 digits are all decimals.
  size_t e = text.find('E');
  bool negative = text[0] == '-';
  std::string integer;
  std::string fraction;
  if (e == std::string::npos) {
    size_t point = text.find('.');
    if (point == std::string::npos) return Valor;
    integer = text.substr(negative ? 1 : 0, point - (negative ? 1 : 0));
    fraction = text.substr(point + 1);
  } else {
    int exponent = std::atoi(text.c_str() + e + 1);
    if (exponent >= 0) return Valor;
    std::string mantissa;
    for (size_t i = negative ? 1 : 0; i < e; ++i)
      if (text[i] != '.') mantissa += text[i];
    integer = "0";
    fraction = std::string(static_cast<size_t>(-exponent - 1), '0') + mantissa;
  }

  if (fraction.size() > d) {
    // Keep d decimals; the first dropped digit picks the direction. Toward
    // +infinity moves a positive value up and cuts a negative one; nearest
    // with a dropped digit below 5 cuts either.
    bool up = fraction[d] >= '5' && !negative;
    fraction.resize(d);
    if (up) {
      std::string digits = integer + fraction;
      Increment(digits);
      integer = digits.substr(0, digits.size() - d);
      fraction = digits.substr(digits.size() - d);
    }
  }
  std::string rounded = (negative ? "-" : "") + integer + (fraction.empty() ? "" : "." + fraction);
  double result = 0;
  std::from_chars(rounded.data(), rounded.data() + rounded.size(), result);
  return result == 0 ? 0.0 : result;
}

}  // namespace vorn
