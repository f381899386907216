#ifndef VORN_PLATFORM_BASE_DATE_FORMAT_H_
#define VORN_PLATFORM_BASE_DATE_FORMAT_H_

#include <string>
#include <string_view>

#include "platform/base/datetime.h"

namespace vorn {

// Date and time text by pattern. Letters: yyyy (or yy) year, mm month,
// dd day, hh hour, nn minute, ss second, zzz milliseconds; a single m, d, h,
// n or s gives the number without a leading zero. Every other character is
// copied as it stands ("yyyy-mm-ddThh:nn:ss"). "mm" is always the month.
std::string FormatDateTime(std::string_view pattern, TDateTime value);

// Reads `text` laid out exactly as `pattern`: each run of a pattern letter
// (y, m, d, h, n, s, z) takes as many digits as the run is long, every other
// character must match itself. A pattern without date letters reads a time
// of day. False for text that does not fit or an impossible date or time.
bool TryParseDateTime(std::string_view text, std::string_view pattern, TDateTime& out);

// dd/mm/yyyy and dd/mm/yyyy hh:nn:ss with the separators of the regional
// settings in force.
std::string DateToStr(TDateTime value);
std::string DateTimeToStr(TDateTime value);

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_DATE_FORMAT_H_
