#ifndef VORN_PLATFORM_BASE_DATETIME_H_
#define VORN_PLATFORM_BASE_DATETIME_H_

#include <compare>
#include <cstdint>
#include <memory>

namespace vorn {

// Local, naive date and time: milliseconds since 1899-12-30 00:00.
// Zero means "no date".
class TDateTime {
 public:
  static constexpr int64_t kMsPerDay = 86400000;

  constexpr TDateTime() = default;
  static constexpr TDateTime FromMs(int64_t ms) {
    TDateTime d;
    d.ms_ = ms;
    return d;
  }
  // Raise EConvertError for an impossible date or time (month 13, 31 April,
  // hour 24, year outside 1..9999).
  static TDateTime EncodeDate(int year, int month, int day);
  static TDateTime EncodeTime(int hour, int minute, int second, int ms = 0);
  static TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0,
                                  int second = 0, int ms = 0);
  static bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                                int ms, TDateTime& out);

  constexpr int64_t Ms() const { return ms_; }
  constexpr bool IsZero() const { return ms_ == 0; }
  // Day fraction form used by the original date type (days since the epoch).
  double ToDouble() const { return static_cast<double>(ms_) / kMsPerDay; }

  void DecodeDate(int& year, int& month, int& day) const;
  void DecodeTime(int& hour, int& minute, int& second, int& ms) const;
  int Year() const;
  int Month() const;
  int Day() const;
  TDateTime DateOnly() const;
  TDateTime TimeOnly() const { return FromMs(ms_ - DateOnly().ms_); }
  // 1 = Sunday .. 7 = Saturday.
  int DayOfWeek() const;

  TDateTime AddMs(int64_t ms) const { return FromMs(ms_ + ms); }
  TDateTime AddDays(int64_t days) const { return FromMs(ms_ + days * kMsPerDay); }
  // Same day of a month `months` later, clamped to that month's last day.
  TDateTime AddMonths(int months) const;

  constexpr auto operator<=>(const TDateTime&) const = default;

 private:
  int64_t ms_ = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Time of day and waiting come through these so tests never really wait.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TDateTime Now() const = 0;
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void Sleep(int64_t ms) = 0;
};

// The process-wide clock and sleeper; tests may replace them.
Clock& SystemClock();
Sleeper& SystemSleeper();
void SetClock(Clock* clock);        // nullptr restores the real clock
void SetSleeper(Sleeper* sleeper);  // nullptr restores the real sleeper

inline TDateTime Now() { return SystemClock().Now(); }
inline void Sleep(int64_t ms) { SystemSleeper().Sleep(ms); }

// Random numbers likewise, so what depends on them can be fixed in tests.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A number in [0, limit); 0 when limit is 0 or less.
  virtual int64_t Next(int64_t limit) = 0;
};

RandomSource& SystemRandom();
void SetRandom(RandomSource* random);  // nullptr restores the real source
inline int64_t Random(int64_t limit) { return SystemRandom().Next(limit); }

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_DATETIME_H_
