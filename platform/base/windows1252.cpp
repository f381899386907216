#include "platform/base/windows1252.h"

#include "platform/base/text.h"

namespace vorn {
namespace {

// Code points of the bytes 0x80..0x9F; the unassigned ones keep their value.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The byte for `cp`, or '?' when the code page has none.
char ToByte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

std::string Utf8ToWindows1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    // A stray byte decodes to U+FFFD, which the code page has not: "?".
    out += ToByte(Utf8Next(utf8, pos));
  }
  return out;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (unsigned char c : bytes) {
    if (c >= 0x80 && c < 0xA0)
      AppendUtf8(out, kHigh[c - 0x80]);
    else
      AppendUtf8(out, c);
  }
  return out;
}

std::string PassThroughWindows1252(std::string_view utf8) {
  return Windows1252ToUtf8(Utf8ToWindows1252(utf8));
}

}  // namespace vorn
