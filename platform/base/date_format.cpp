/*
 * Formats and parses dates by patterns made of runs of repeated letters. FormatDateTime and
 * TryParseDateTime both walk the pattern one run of equal characters at a time. DateToStr and
 * DateTimeToStr build a day-month-year pattern from the current regional separators before
 * formatting.
 */
#include "platform/base/date_format.h"

#include "platform/base/regional_settings.h"

namespace vorn {
namespace {

bool IsPatternLetter(char c) {
  return c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 'n' || c == 's' || c == 'z';
}

std::string Padded(int value, size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

// Reads the regional settings on each call, so their separators at that moment are used.
std::string LocalPattern(bool with_time) {
  const RegionalSettings& rs = CurrentRegionalSettings();
  std::string p = "dd";
  p += rs.date_separator;
  p += "mm";
  p += rs.date_separator;
  p += "yyyy";
  if (with_time) {
    p += " hh";
    p += rs.time_separator;
    p += "nn";
    p += rs.time_separator;
    p += "ss";
  }
  return p;
}

}  // namespace

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
  int year, month, day, hour, minute, second, ms;
  value.DecodeDate(year, month, day);
  value.DecodeTime(hour, minute, second, ms);
  std::string out;
  size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    if (!IsPatternLetter(c)) {
      out.append(pattern.substr(i, run));
    } else if (c == 'y') {
      // Three or more y give the year padded to four digits; one or two give the year modulo 100
      // padded to two.
      out += run >= 3 ? Padded(year, 4) : Padded(year % 100, 2);
    } else if (c == 'z') {
      // A run longer than the field does not widen it: "zzzz" still gives three digits.
      out += run >= 2 ? Padded(ms, 3) : std::to_string(ms);
    } else {
      // m is always the month; minutes use n.
      int v = c == 'm' ? month : c == 'd' ? day : c == 'h' ? hour : c == 'n' ? minute : second;
      out += run >= 2 ? Padded(v, 2) : std::to_string(v);
    }
    i += run;
  }
  return out;
}

bool TryParseDateTime(std::string_view text, std::string_view pattern, TDateTime& out) {
  // The defaults are the epoch day and midnight, so fields missing from the pattern take these
  // values.
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, ms = 0;
  bool has_date = false;
  size_t t = 0, i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    if (!IsPatternLetter(c)) {
      // Literals must match run by run; substr stops at the end of the text, so a short text fails
      // here.
      if (text.substr(t, run) != pattern.substr(i, run)) return false;
    } else {
      // Each run reads exactly run digits. More than nine could overflow int, and text too short
      // fails.
      if (run > 9 || t + run > text.size()) return false;
      int v = 0;
      for (size_t k = 0; k < run; ++k) {
        char d = text[t + k];
        if (d < '0' || d > '9') return false;
        v = v * 10 + (d - '0');
      }
      switch (c) {
        case 'y':
          // A one- or two-digit year v reads as 2000 + v.
          year = run <= 2 ? 2000 + v : v;
          has_date = true;
          break;
        case 'm':
          month = v;
          has_date = true;
          break;
        case 'd':
          day = v;
          has_date = true;
          break;
        case 'h':
          hour = v;
          break;
        case 'n':
          minute = v;
          break;
        case 's':
          second = v;
          break;
        default:
          ms = v;
          break;
      }
    }
    t += run;
    i += run;
  }
  // Text left over after the pattern fails.
  if (t != text.size()) return false;
  TDateTime result;
  // Range checks happen here, so day 31 in April or hour 24 returns false.
  if (!TDateTime::TryEncodeDateTime(year, month, day, hour, minute, second, ms, result))
    return false;
  // Without date letters the epoch date remains, and TimeOnly keeps just the time of day.
  out = has_date ? result : result.TimeOnly();
  return true;
}

std::string DateToStr(TDateTime value) { return FormatDateTime(LocalPattern(false), value); }

std::string DateTimeToStr(TDateTime value) { return FormatDateTime(LocalPattern(true), value); }

}  // namespace vorn
