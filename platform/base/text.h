#ifndef VORN_PLATFORM_BASE_TEXT_H_
#define VORN_PLATFORM_BASE_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// Byte data (PFX, DER, digests, UTF-8 XML) travels in std::string.
using Bytes = std::string;

// --- UTF-8: lengths and positions count code points ---------------------
// Number of code points; a malformed byte counts as one.
size_t Utf8Length(std::string_view s);
// Byte offset of code point `index` (clamped to the end).
size_t Utf8Offset(std::string_view s, size_t index);
// Code points [start, start+count), never cutting inside a sequence.
std::string Utf8Substr(std::string_view s, size_t start, size_t count = std::string::npos);
// First `count` code points.
std::string Utf8Left(std::string_view s, size_t count);
// Last `count` code points.
std::string Utf8Right(std::string_view s, size_t count);
// Pads with `fill` to `width` code points (never cuts).
std::string Utf8PadLeft(std::string_view s, size_t width, char fill = ' ');
std::string Utf8PadRight(std::string_view s, size_t width, char fill = ' ');
// Decodes the code point at `pos` and advances `pos`; 0xFFFD for a bad byte,
// 0 (without advancing) at the end of `s`.
char32_t Utf8Next(std::string_view s, size_t& pos);
// Appends `cp` as UTF-8; a surrogate or a value above 0x10FFFF becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

// --- ASCII case ------------------------------------------------------------
// Inline: the XML reader folds every byte of its tag searches.
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Case-insensitive comparison: ASCII letters and the Latin-1 letters
// (À..Þ with à..þ, but not × and ÷) compare equal to their other case.
bool SameText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view s);
bool EndsText(std::string_view suffix, std::string_view s);

// Drops bytes <= 0x20 at both ends (or one end).
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// One left-to-right pass replacing every `from` by `to`; what a replacement
// produces is not looked at again. An empty `from` leaves the text as it is.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// The characters "0" to "9" of `text`, in their order.
std::string SomenteDigitos(std::string_view text);

// The text between the first `inicio` and the next `fim` after it; empty
// when either is missing.
std::string TextoEntre(std::string_view texto, std::string_view inicio, std::string_view fim);

// --- base64 (RFC 4648) and hexadecimal --------------------------------------
// Padded, no line breaks.
std::string EncodeBase64(std::string_view data);
// Skips line breaks and blanks (signatures arrive wrapped); raises
// EConvertError on any other character outside the alphabet.
Bytes DecodeBase64(std::string_view text);
// Strict: only the alphabet with correct padding, length a multiple of four.
bool IsBase64(std::string_view text);

// Whether parte occurs in texto (an empty parte always does).
inline bool Contem(std::string_view texto, std::string_view parte) {
  return texto.find(parte) != std::string_view::npos;
}

// Upper-case, two digits per byte, no separators.
std::string BytesToHex(std::string_view data);
// Accepts either case; raises EConvertError on an odd length or a bad digit.
Bytes HexToBytes(std::string_view hex);

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_TEXT_H_
