/*
 * Reads the body of a numeric character reference, decimal after "#" or hexadecimal after "#x" or
 * "#X", into a code point, refusing zero, surrogates and anything above U+10FFFF.
 */
#include "platform/base/character_reference.h"

namespace vorn {

bool NumericCharacterReference(std::string_view body, char32_t& cp) {
  if (body.size() < 2 || body[0] != '#') return false;
  const bool hexa = body[1] == 'x' || body[1] == 'X';
  const std::string_view digits = body.substr(hexa ? 2 : 1);
  if (digits.empty()) return false;
  cp = 0;
  for (const char c : digits) {
    const int v = c >= '0' && c <= '9'           ? c - '0'
                  : hexa && c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : hexa && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
    // Checking cp before each multiply stops once it passes 0x10FFFF, so a long run of digits
    // cannot overflow char32_t.
    if (v < 0 || cp > 0x10FFFF) return false;
    cp = cp * (hexa ? 16 : 10) + static_cast<char32_t>(v);
  }
  return cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

}  // namespace vorn
