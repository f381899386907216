#ifndef VORN_PLATFORM_FIREBIRD_FIREBIRD_DETAIL_H_
#define VORN_PLATFORM_FIREBIRD_FIREBIRD_DETAIL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/firebird/firebird.h"

// Conversions from the client library's column buffers to cells; shared by
// the statement code and its tests, free of the library's own types.
namespace vorn::platform::firebird::detail {

// Text as UTF-8: bytes that are not valid UTF-8 (a column of charset NONE
// holding what Windows programs wrote) are read as Windows-1252.
std::string DecodeText(std::string_view bytes);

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
