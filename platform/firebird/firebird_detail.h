#ifndef VORN_PLATFORM_FIREBIRD_FIREBIRD_DETAIL_H_
#define VORN_PLATFORM_FIREBIRD_FIREBIRD_DETAIL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/firebird/firebird.h"

// Conversions from the client library's column buffers to cells; shared by
// the statement code and its tests, free of the library's own types.
namespace vorn::platform::firebird::detail {

// Text as UTF-8 where it is valid UTF-8, else as Windows-1252: for the
// library's messages, whose charset nothing tells.
std::string DecodeText(std::string_view bytes);

// The bytes of a text described in character set `charset_id`, as UTF-8.
// What the engine hands as UTF-8 is UTF-8; a column of NONE holds the code
// page of the office's programs, Windows-1252, whatever its bytes happen to
// look like.
std::string TextOfCharset(std::string_view bytes, int charset_id);

// UTF-8 text given for a parameter of character set `charset_id`, as the
// bytes to send: Windows-1252 for NONE ("?" for what that code page lacks),
// so that the column reads back as written; else unchanged.
std::string BytesForCharset(std::string_view text, int charset_id);

// A text column of character set `charset_id`. A CHAR column (`byte_length`
// not negative) arrives padded to its byte length; it keeps its blanks up to
// its declared length in characters, as the column defines it.
Cell TextCell(std::string_view bytes, int charset_id, int byte_length);

// An integer column; a negative scale makes it NUMERIC or DECIMAL.
Cell IntegerCell(int64_t value, int scale);

// Whether the library's error `code` (an isc_ code of a status vector) means
// the database cannot be reached rather than that a request failed.
bool IsUnavailableCode(long code);

// Days since 1858-11-17 and ten-thousandths of a second since midnight.
Cell DateCell(Cell::Kind kind, int32_t days, uint32_t time);

}  // namespace vorn::platform::firebird::detail

#endif  // VORN_PLATFORM_FIREBIRD_FIREBIRD_DETAIL_H_
