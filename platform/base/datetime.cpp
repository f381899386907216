/*
 * Implements the millisecond-count date type. Encoding checks civil fields and counts days from
 * 0001-01-01, shifted to the 1899-12-30 epoch; decoding reverses this on a 400-year cycle. Floor
 * division is used throughout, so counts before the epoch still decode into a proper day and time
 * of day. The process-wide clock, sleeper and random source sit behind replaceable pointers, each
 * starting at a real implementation.
 */
#include "platform/base/datetime.h"

#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "platform/base/exception.h"
#include "platform/base/time_zone.h"

namespace vorn {
namespace {

// Days from 0001-01-01 to 1899-12-30 in the proleptic Gregorian calendar.
constexpr int64_t kEpochOffsetDays = 693593;

int64_t DaysFromCivil(int y, int m, int d) {  // days since 0001-01-01
  int64_t days = 0;
  int64_t yy = y - 1;
  // Leap days of all full years before y: one every 4 years, minus centuries, plus every 400th.
  // Example: y = 2 gives 365.
  days = yy * 365 + yy / 4 - yy / 100 + yy / 400;
  static const int kCum[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // Days before month m in a common year, plus one after February of a leap year.
  days += kCum[m - 1] + (m > 2 && IsLeapYear(y) ? 1 : 0) + d - 1;
  return days;
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  // Built-in division truncates toward zero; this rounds toward minus infinity, so -1 ms falls on
  // day -1, not day 0.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

class RealClock : public Clock {
 public:
  // In the zone the program keeps its dates in (time_zone.h).
  TDateTime Now() const override {
    using namespace std::chrono;
    const int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Whole seconds and a millisecond remainder in 0..999, also for instants before 1970.
    return LocalDateTimeAt(FloorDiv(ms, 1000), static_cast<int>(ms - FloorDiv(ms, 1000) * 1000));
  }
};

class RealSleeper : public Sleeper {
 public:
  void Sleep(int64_t ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

class RealRandom : public RandomSource {
 public:
  int64_t Next(int64_t limit) override {
    // A non-positive limit returns 0 without touching the engine, since the distribution needs
    // limit - 1 >= 0.
    if (limit <= 0) return 0;
    // One engine serves every caller, so the lock keeps concurrent draws from clashing.
    std::lock_guard<std::mutex> lock(mutex_);
    return std::uniform_int_distribution<int64_t>(0, limit - 1)(engine_);
  }

 private:
  std::mutex mutex_;
  // Seeded once from random_device, so each process run draws a different sequence.
  std::mt19937_64 engine_{std::random_device{}()};
};

RealClock g_real_clock;
RealSleeper g_real_sleeper;
RealRandom g_real_random;
// Set functions repoint these, and a null argument sends them back to the real objects.
Clock* g_clock = &g_real_clock;
Sleeper* g_sleeper = &g_real_sleeper;
RandomSource* g_random = &g_real_random;

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool TDateTime::TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                                  int ms, TDateTime& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0 ||
      ms > 999)
    return false;
  // Example: 1900-01-01 is 693595 days after 0001-01-01, so 2 days, or 172800000 ms.
  int64_t days = DaysFromCivil(year, month, day) - kEpochOffsetDays;
  int64_t t = ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + ms;
  // Before the epoch the original type stores -days + fraction; keep ms linear
  // instead, which orders and subtracts correctly.
  out = FromMs(days * kMsPerDay + t);
  return true;
}

TDateTime TDateTime::EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                                    int ms) {
  TDateTime out;
  if (!TryEncodeDateTime(year, month, day, hour, minute, second, ms, out))
    throw EConvertError("Data ou hora inválida");
  return out;
}

TDateTime TDateTime::EncodeDate(int year, int month, int day) {
  return EncodeDateTime(year, month, day);
}

TDateTime TDateTime::EncodeTime(int hour, int minute, int second, int ms) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0 ||
      ms > 999)
    throw EConvertError("Hora inválida");
  return FromMs(((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + ms);
}

void TDateTime::DecodeDate(int& year, int& month, int& day) const {
  // Floor division puts a negative count on the earlier day: -1 ms decodes as 1899-12-29
  // 23:59:59.999.
  int64_t days = FloorDiv(ms_, kMsPerDay) + kEpochOffsetDays;  // since 0001-01-01
  // Civil-from-days on a 400-year cycle.
  int64_t n400 = FloorDiv(days, 146097);
  int64_t r = days - n400 * 146097;
  int64_t n100 = r / 36524;
  // The last day of a 400-year cycle (its 400th year is leap) would give n100 4; clamping keeps it
  // in the fourth century.
  if (n100 == 4) n100 = 3;
  r -= n100 * 36524;
  int64_t n4 = r / 1461;
  r -= n4 * 1461;
  int64_t n1 = r / 365;
  // Likewise the last day of a leap year would give n1 4; clamping keeps it as day 365 of the
  // fourth year.
  if (n1 == 4) n1 = 3;
  r -= n1 * 365;
  // Years are counted from year 1, hence the + 1.
  int y = static_cast<int>(n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1);
  int m = 1;
  // r is now the zero-based day of the year; whole months are taken off until it fits in one.
  while (r >= DaysInMonth(y, m)) {
    r -= DaysInMonth(y, m);
    ++m;
  }
  year = y;
  month = m;
  day = static_cast<int>(r) + 1;
}

void TDateTime::DecodeTime(int& hour, int& minute, int& second, int& ms) const {
  // The time of day is what remains after whole days, never negative thanks to floor division.
  int64_t t = ms_ - FloorDiv(ms_, kMsPerDay) * kMsPerDay;
  ms = static_cast<int>(t % 1000);
  t /= 1000;
  second = static_cast<int>(t % 60);
  t /= 60;
  minute = static_cast<int>(t % 60);
  hour = static_cast<int>(t / 60);
}

int TDateTime::Year() const {
  int y, m, d;
  DecodeDate(y, m, d);
  return y;
}
int TDateTime::Month() const {
  int y, m, d;
  DecodeDate(y, m, d);
  return m;
}
int TDateTime::Day() const {
  int y, m, d;
  DecodeDate(y, m, d);
  return d;
}

TDateTime TDateTime::DateOnly() const { return FromMs(FloorDiv(ms_, kMsPerDay) * kMsPerDay); }

int TDateTime::DayOfWeek() const {
  // 1899-12-30 was a Saturday (7).
  int64_t days = FloorDiv(ms_, kMsPerDay);
  // days % 7 can be negative; adding 7 makes it non-negative, and adding 6 maps day 0, a Saturday,
  // to index 6, which returns 7.
  int64_t w = ((days % 7) + 7 + 6) % 7;  // 0 = Sunday
  return static_cast<int>(w) + 1;
}

TDateTime TDateTime::AddMonths(int months) const {
  int y, m, d;
  DecodeDate(y, m, d);
  // Months are counted from year 0, so floor division carries across years both ways; day 31 moved
  // to a 30-day month becomes day 30.
  int64_t total = static_cast<int64_t>(y) * 12 + (m - 1) + months;
  int ny = static_cast<int>(FloorDiv(total, 12));
  int nm = static_cast<int>(total - static_cast<int64_t>(ny) * 12) + 1;
  int nd = d > DaysInMonth(ny, nm) ? DaysInMonth(ny, nm) : d;
  // The time of day carries over; EncodeDate raises if the new year leaves 1..9999.
  return EncodeDate(ny, nm, nd).AddMs(TimeOnly().Ms());
}

Clock& SystemClock() { return *g_clock; }
Sleeper& SystemSleeper() { return *g_sleeper; }
void SetClock(Clock* clock) { g_clock = clock ? clock : &g_real_clock; }
void SetSleeper(Sleeper* sleeper) { g_sleeper = sleeper ? sleeper : &g_real_sleeper; }
RandomSource& SystemRandom() { return *g_random; }
void SetRandom(RandomSource* random) { g_random = random ? random : &g_real_random; }

}  // namespace vorn
