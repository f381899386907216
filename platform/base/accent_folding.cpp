#include "platform/base/accent_folding.h"

#include "platform/base/text.h"

namespace vorn {
namespace {

// Base letters of U+00C0..U+00FF; a blank marks a character that is not an
// accented letter.
constexpr char kBase[65] =
    "AAAAAA CEEEEIIII NOOOOO OUUUUY  "   // U+00C0..U+00DF (Æ Ð × Þ ß blank)
    "aaaaaa ceeeeiiii nooooo ouuuuy y";  // U+00E0..U+00FF (æ ð ÷ þ blank)

}  // namespace

std::string FoldAccents(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = Utf8Next(utf8, pos);
    if ((cp >= 0x20 && cp < 0x7F) || cp == 0x08 || cp == 0x0A || cp == 0x0D)
      out += static_cast<char>(cp);
    else if (cp >= 0xC0 && cp <= 0xFF)
      out += kBase[cp - 0xC0];
    else
      out += ' ';
  }
  return out;
}

}  // namespace vorn
