#ifndef VORN_PLATFORM_BASE_SCRAMBLE_H_
#define VORN_PLATFORM_BASE_SCRAMBLE_H_

#include <string>
#include <string_view>

namespace vorn {

// Keyed byte scramble: each byte is XORed with the key byte at the same
// position (key repeated), except that a byte equal to its key byte stays as
// it is, so the result never holds a zero byte. Applying it twice with the
// same key gives the text back when the text holds no zero byte. An empty
// text or key gives the text unchanged. Obfuscation only, not encryption.
std::string EmbaralharComChave(std::string_view texto, std::string_view chave);

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_SCRAMBLE_H_
