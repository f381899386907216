#ifndef VORN_PLATFORM_BASE_WINDOWS1252_H_
#define VORN_PLATFORM_BASE_WINDOWS1252_H_

#include <string>
#include <string_view>

namespace vorn {

// The 8-bit code page that some steps, files and peers still demand.

// UTF-8 text to Windows-1252 bytes; a character the code page cannot hold
// (and a malformed UTF-8 byte) becomes "?".
std::string Utf8ToWindows1252(std::string_view utf8);

// Windows-1252 bytes to UTF-8. The five unassigned bytes (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) map to the C1 controls of the same value, as Windows does.
std::string Windows1252ToUtf8(std::string_view bytes);

// UTF-8 text passed through the code page and back: what the code page
// cannot hold becomes "?".
std::string PassThroughWindows1252(std::string_view utf8);

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_WINDOWS1252_H_
