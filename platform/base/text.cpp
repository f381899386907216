/*
 * UTF-8 helpers that count code points, ASCII and Latin-1 case folding, trimming, replacing, text
 * extraction, and base64 and hex conversion. ValidSeqLen is the step shared by every position
 * walk, so Utf8Length, Utf8Offset, Utf8Substr and Utf8Next agree on where a code point ends, with
 * a malformed byte always taken as one. SameText decodes both sides with Utf8Next and compares
 * them after FoldLatin1. The base64 and hex decoders raise EConvertError on bad input.
 */
#include "platform/base/text.h"

#include "platform/base/exception.h"

namespace vorn {
namespace {

// Sequence length told by the lead byte alone: 0xC3 gives 2 and 0xE2 gives 3. A continuation byte
// (10xxxxxx) or a byte from 0xF8 up gives 1.
size_t SeqLen(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

// Length of the well-formed sequence at pos, or 1 for a stray byte.
size_t ValidSeqLen(std::string_view s, size_t pos) {
  size_t n = SeqLen(static_cast<unsigned char>(s[pos]));
  // A sequence cut short by the end of the text counts as a single stray byte.
  if (n == 1 || pos + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[pos + k]) & 0xC0) != 0x80) return 1;
  return n;
}

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int B64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Folds to lower case. Only the upper range moves, by 32, so U+00C9 becomes U+00E9. U+00D7 is left
// out of the range.
char32_t FoldLatin1(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

}  // namespace

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  // For "a", then the two bytes C3 A9, then a stray FF, the count is 3.
  for (size_t i = 0; i < s.size(); i += ValidSeqLen(s, i)) ++n;
  return n;
}

size_t Utf8Offset(std::string_view s, size_t index) {
  size_t i = 0;
  // Stops at the end of the text, so an index past the last code point gives s.size().
  for (size_t k = 0; k < index && i < s.size(); ++k) i += ValidSeqLen(s, i);
  return i;
}

std::string Utf8Substr(std::string_view s, size_t start, size_t count) {
  size_t b = Utf8Offset(s, start);
  if (count == std::string::npos) return std::string(s.substr(b));
  // The end offset is found in the tail that starts at b, so count is in code points after start.
  // For "héllo", start 1, count 2: b is 1, the tail's two code points take 3 bytes, and the result
  // is "él".
  size_t e = b + Utf8Offset(s.substr(b), count);
  return std::string(s.substr(b, e - b));
}

std::string Utf8Left(std::string_view s, size_t count) { return Utf8Substr(s, 0, count); }

std::string Utf8Right(std::string_view s, size_t count) {
  size_t len = Utf8Length(s);
  // Asking for at least the whole length returns the text unchanged, rather than calling
  // Utf8Substr with a wrapped-around start.
  return count >= len ? std::string(s) : Utf8Substr(s, len - count);
}

std::string Utf8PadLeft(std::string_view s, size_t width, char fill) {
  size_t len = Utf8Length(s);
  // Width is counted in code points, while each fill is one byte.
  return len >= width ? std::string(s) : std::string(width - len, fill) + std::string(s);
}

std::string Utf8PadRight(std::string_view s, size_t width, char fill) {
  size_t len = Utf8Length(s);
  return len >= width ? std::string(s) : std::string(s) + std::string(width - len, fill);
}

char32_t Utf8Next(std::string_view s, size_t& pos) {
  if (pos >= s.size()) return 0;
  size_t n = ValidSeqLen(s, pos);
  unsigned char c = static_cast<unsigned char>(s[pos]);
  char32_t cp;
  if (n == 1) {
    // ASCII passes through. A stray or truncated byte decodes to U+FFFD and still advances one
    // byte.
    cp = c < 0x80 ? c : 0xFFFD;
  } else {
    // Masks the payload bits of the lead byte: 0x1F for n=2, 0x0F for n=3, 0x07 for n=4. For C3 A9
    // this gives 0x03 << 6 | 0x29 = 0xE9.
    cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[pos + k]) & 0x3F);
  }
  pos += n;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

bool SameText(std::string_view a, std::string_view b) {
  // Latin-1 case pairs have UTF-8 forms of equal length, so the byte lengths
  // must match as well.
  if (a.size() != b.size()) return false;
  size_t i = 0, j = 0;
  // Both sides advance by the sequence just decoded, so a stray byte on one side and a sequence on
  // the other end up misaligned. That case is caught either by the fold comparison or by the final
  // length check.
  while (i < a.size() && j < b.size()) {
    size_t i0 = i, j0 = j;
    char32_t ca = Utf8Next(a, i), cb = Utf8Next(b, j);
    if (FoldLatin1(ca) != FoldLatin1(cb)) return false;
    // Stray bytes all decode to U+FFFD; they match only themselves.
    if (ca == 0xFFFD && a.substr(i0, i - i0) != b.substr(j0, j - j0)) return false;
  }
  return i == a.size() && j == b.size();
}

bool StartsText(std::string_view prefix, std::string_view s) {
  // Compares the first prefix.size() bytes. If that cut falls inside a sequence, the cut bytes are
  // strays and match only byte for byte.
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool EndsText(std::string_view suffix, std::string_view s) {
  return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return std::string(s.substr(0, e));
}

// One copy, of what stays: a field may be as large as an answer.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return std::string(s.substr(b, e - b));
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` would be found again at the same position forever, so the text is returned as
  // it is.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  // The search resumes after each hit, so hits never overlap: ReplaceAll("aaa", "aa", "b") gives
  // "ba".
  for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;
       pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out.append(to);
  }
  out.append(text, pos, std::string_view::npos);
  return out;
}

std::string SomenteDigitos(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

std::string TextoEntre(std::string_view texto, std::string_view inicio, std::string_view fim) {
  const size_t a = texto.find(inicio);
  if (a == std::string_view::npos) return "";
  const size_t de = a + inicio.size();
  // `fim` is searched only after the end of `inicio`. TextoEntre("<a>x</a>", "<a>", "</a>") gives
  // "x". An empty `inicio` matches at 0.
  const size_t b = texto.find(fim, de);
  if (b == std::string_view::npos) return "";
  return std::string(texto.substr(de, b - de));
}

std::string EncodeBase64(std::string_view data) {
  std::string out;
  // Four characters per started group of three bytes: 5 bytes give 8 characters.
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    uint32_t v = (static_cast<unsigned char>(data[i]) << 16) |
                 (static_cast<unsigned char>(data[i + 1]) << 8) |
                 static_cast<unsigned char>(data[i + 2]);
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  // One leftover byte gives two characters and "==", two leftover bytes give three characters and
  // "=". For example, "M" gives "TQ==".
  if (i < data.size()) {
    uint32_t v = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += i + 1 < data.size() ? kB64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Bytes DecodeBase64(std::string_view text) {
  Bytes out;
  uint32_t acc = 0;
  int bits = 0;
  bool padding = false;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      // After the first "=", any alphabet character raises, so padding can only come last. The
      // number of "=" signs is not checked.
      padding = true;
      continue;
    }
    int v = B64Value(c);
    if (v < 0 || padding) throw EConvertError("Texto base64 inválido");
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    // Between characters `bits` stays below 8, so only the low 14 bits of acc matter and higher
    // bits may shift out. Bits left over at the end are dropped: "TQ" decodes to "M".
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

bool IsBase64(std::string_view text) {
  // Up to two trailing "=" are excluded from the alphabet check. An "=" anywhere else fails
  // B64Value. "TQ==" checks only "TQ".
  if (text.empty() || text.size() % 4 != 0) return false;
  size_t pad = 0;
  if (text.back() == '=') ++pad;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++pad;
  for (size_t i = 0; i < text.size() - pad; ++i)
    if (B64Value(text[i]) < 0) return false;
  return true;
}

std::string BytesToHex(std::string_view data) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(data.size() * 2);
  for (unsigned char c : data) {
    // High nibble first: byte 0xAB becomes "AB".
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

Bytes HexToBytes(std::string_view hex) {
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  // An odd length is rejected before any byte is produced.
  if (hex.size() % 2 != 0) throw EConvertError("Texto hexadecimal inválido");
  Bytes out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int h = val(hex[i]), l = val(hex[i + 1]);
    if (h < 0 || l < 0) throw EConvertError("Texto hexadecimal inválido");
    out += static_cast<char>((h << 4) | l);
  }
  return out;
}

}  // namespace vorn
