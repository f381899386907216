/*
 * Reads TZif zone files into a sorted list of transition instants, each with the UTC offset in
 * force from it on. For version 2 files it also keeps an optional POSIX rule from the footer, used
 * at and after the last transition. FromBytes parses through a bounds-checked big-endian reader
 * that throws Invalid, and every Invalid becomes one Exception naming the file; Load reads the
 * file from ZoneDataFolder and hands its bytes to FromBytes. OffsetAt binary-searches the
 * transitions. A process-wide zone, set under a mutex, drives LocalOffsetAt and LocalDateTimeAt,
 * which fall back to the C library's localtime when none is set.
 */
#include "platform/base/time_zone.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/base/exception.h"

namespace vorn {

// A day of the year on which daylight saving starts or ends, as the zone
// file's closing rule gives it: "Jn" (1..365, 29 February never counted),
// "n" (0..365) or "Mm.w.d" (day d of week w of month m, week 5 the last).
struct TimeZone::Rule {
  // 'J', 'M', or 'N' for the plain day-number form. The other fields are used only as their kind
  // needs.
  char kind = 'M';
  int month = 0, week = 0, weekday = 0, day = 0;
  // 7200 is 02:00, the time used when the rule gives none after "/".
  int seconds = 7200;  // local time of the change
};

// The closing rule of a zone file, for every time after its last
// transition.
struct TimeZone::Footer {
  // Offsets are kept in seconds east of UTC, the opposite sign from the footer text.
  int std_east = 0;
  bool dst = false;
  int dst_east = 0;
  Rule start, end;
};

namespace {

constexpr int64_t kUnixEpochDays = 25569;  // 1970-01-01 from 1899-12-30
constexpr int64_t kSecondsPerDay = 86400;

class Invalid : public std::exception {};

// Big-endian reads over the file's bytes; past the end is Invalid.
class Bytes {
 public:
  explicit Bytes(const std::string& b) : b_(b) {}
  size_t pos() const { return pos_; }
  void Skip(size_t n) {
    // Written as n > size - pos so the check cannot overflow; pos_ never passes the size.
    if (n > b_.size() - pos_) throw Invalid();
    pos_ += n;
  }
  uint8_t U8() {
    if (pos_ >= b_.size()) throw Invalid();
    return static_cast<uint8_t>(b_[pos_++]);
  }
  int64_t Signed(int size) {
    uint64_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | U8();
    // Four-byte values are sign-extended through int32_t. Eight-byte values take their
    // two's-complement meaning from the cast.
    if (size == 4) return static_cast<int32_t>(static_cast<uint32_t>(v));
    return static_cast<int64_t>(v);
  }
  size_t Count() {
    const int64_t v = Signed(4);
    // Counts above 2^20 are rejected, which bounds the vectors allocated from them.
    if (v < 0 || v > 1 << 20) throw Invalid();
    return static_cast<size_t>(v);
  }
  std::string Rest() const { return b_.substr(pos_); }

 private:
  const std::string& b_;
  size_t pos_ = 0;
};

struct Counts {
  size_t isut, isstd, leap, time, type, chars;
};

// Layout: the magic "TZif", one version byte, 15 reserved bytes, then six 4-byte counts in this
// order.
Counts ReadHeader(Bytes& in, char& version) {
  for (const char c : {'T', 'Z', 'i', 'f'})
    if (in.U8() != static_cast<uint8_t>(c)) throw Invalid();
  version = static_cast<char>(in.U8());
  in.Skip(15);
  Counts c{};
  c.isut = in.Count();
  c.isstd = in.Count();
  c.leap = in.Count();
  c.time = in.Count();
  c.type = in.Count();
  c.chars = in.Count();
  // At least one local time type is needed, since offset_before_ reads type 0.
  if (c.type == 0) throw Invalid();
  return c;
}

// Local days since 1970-01-01 of a date.
int64_t UnixDays(int year, int month, int day) {
  // EncodeDate counts from 1899-12-30, so subtracting kUnixEpochDays moves the count to
  // 1970-01-01.
  return TDateTime::EncodeDate(year, month, day).Ms() / TDateTime::kMsPerDay - kUnixEpochDays;
}

int YearOf(int64_t local_seconds) {
  return TDateTime::FromMs((local_seconds + kUnixEpochDays * kSecondsPerDay) * 1000).Year();
}

// The POSIX zone text that closes a version 2 file ("<-03>3",
// "EST5EDT,M3.2.0,M11.1.0").
class FooterParser {
 public:
  explicit FooterParser(const std::string& t) : t_(t) {}

  bool AtEnd() const { return p_ == t_.size(); }
  char Peek() const { return AtEnd() ? '\0' : t_[p_]; }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++p_;
    return true;
  }
  void Name() {
    if (Take('<')) {
      const size_t fim = t_.find('>', p_);
      // The quoted form needs at least three characters between "<" and ">", and may hold signs
      // and digits.
      if (fim == std::string::npos || fim - p_ < 3) throw Invalid();
      p_ = fim + 1;
      return;
    }
    const size_t inicio = p_;
    while (!AtEnd() && ((Peek() >= 'A' && Peek() <= 'Z') || (Peek() >= 'a' && Peek() <= 'z'))) ++p_;
    // An unquoted name is at least three letters.
    if (p_ - inicio < 3) throw Invalid();
  }
  int Number(int max) {
    if (Peek() < '0' || Peek() > '9') throw Invalid();
    int v = 0;
    while (Peek() >= '0' && Peek() <= '9') {
      v = v * 10 + (t_[p_++] - '0');
      // Checked after each digit, which also keeps v from overflowing on long runs of digits.
      if (v > max) throw Invalid();
    }
    return v;
  }
  // [+-]hh[:mm[:ss]] in seconds.
  int Time(int max_hours) {
    int sinal = 1;
    if (Take('-'))
      sinal = -1;
    else
      Take('+');
    int s = Number(max_hours) * 3600;
    if (Take(':')) s += Number(59) * 60;
    if (Take(':')) s += Number(59);
    return sinal * s;
  }

 private:
  const std::string& t_;
  size_t p_ = 0;
};

// The rule types are the zone's own: these take them as parameters.
template <class Rule>
Rule ParseRule(FooterParser& p) {
  Rule r;
  if (p.Take('J')) {
    r.kind = 'J';
    r.day = p.Number(365);
    // Jn starts at 1, while the plain n form starts at 0.
    if (r.day < 1) throw Invalid();
  } else if (p.Take('M')) {
    r.kind = 'M';
    r.month = p.Number(12);
    if (!p.Take('.')) throw Invalid();
    r.week = p.Number(5);
    if (!p.Take('.')) throw Invalid();
    r.weekday = p.Number(6);
    // Months 1..12, weeks 1..5, weekdays 0..6, the upper bounds given to Number.
    if (r.month < 1 || r.week < 1) throw Invalid();
  } else {
    r.kind = 'N';
    r.day = p.Number(365);
  }
  // A rule time may reach 167 hours, against 24 for an offset.
  if (p.Take('/')) r.seconds = p.Time(167);
  return r;
}

// Local seconds since 1970-01-01 at which `r` changes the clock in `year`.
template <class Rule>
int64_t LocalChange(const Rule& r, int year) {
  int64_t dias = 0;
  if (r.kind == 'J') {
    // Jn skips 29 February. J60 is Jan 1 plus 59 days, 1 March, in a common year, and plus 60
    // days, also 1 March, in a leap year.
    dias = UnixDays(year, 1, 1) + r.day - 1 + (IsLeapYear(year) && r.day >= 60 ? 1 : 0);
  } else if (r.kind == 'N') {
    dias = UnixDays(year, 1, 1) + r.day;
  } else {
    const int primeiro = TDateTime::EncodeDate(year, r.month, 1).DayOfWeek() - 1;  // 0 = Sunday
    // The first wanted weekday of the month plus whole weeks. If the 1st is a Friday (primeiro 5),
    // Sunday gives 1 + 2 = 3, and week 2 gives the 10th.
    int dia = 1 + (r.weekday - primeiro + 7) % 7 + (r.week - 1) * 7;
    while (dia > DaysInMonth(year, r.month)) dia -= 7;
    dias = UnixDays(year, r.month, dia);
  }
  return dias * kSecondsPerDay + r.seconds;
}

}  // namespace

std::shared_ptr<const TimeZone> TimeZone::FromBytes(const std::string& name,
                                                    const std::string& bytes) {
  auto zone = std::make_shared<TimeZone>();
  zone->name_ = name;
  try {
    Bytes in(bytes);
    char version = 0;
    Counts c = ReadHeader(in, version);
    int tamanho = 4;
    if (version >= '2') {
      // The version 1 block, then the same data with 64-bit times.
      in.Skip(c.time * 5 + c.type * 6 + c.chars + c.leap * 8 + c.isstd + c.isut);
      c = ReadHeader(in, version);
      tamanho = 8;
    }
    std::vector<int64_t> momentos(c.time);
    for (int64_t& m : momentos) m = in.Signed(tamanho);
    std::vector<uint8_t> tipos(c.time);
    for (uint8_t& t : tipos) {
      t = in.U8();
      // A type index out of range would read past `offsets`.
      if (t >= c.type) throw Invalid();
    }
    std::vector<int> offsets(c.type);
    for (int& o : offsets) {
      const int64_t v = in.Signed(4);
      // Offsets are bounded to ±26 hours. The 2 skipped bytes are the DST flag and the name index.
      if (v < -26 * 3600 || v > 26 * 3600) throw Invalid();
      o = static_cast<int>(v);
      in.Skip(2);
    }
    // The leap entries here use the same time width plus a 4-byte correction.
    in.Skip(c.chars + c.leap * (tamanho + 4) + c.isstd + c.isut);
    // OffsetAt's upper_bound needs the times in order.
    if (!std::is_sorted(momentos.begin(), momentos.end())) throw Invalid();
    zone->transitions_ = std::move(momentos);
    for (const uint8_t t : tipos) zone->offsets_after_.push_back(offsets[t]);
    zone->offset_before_ = offsets[0];
    if (version >= '2') {
      const std::string resto = in.Rest();
      // The footer is text between two newlines right after the data. An empty text means no
      // footer.
      if (resto.size() < 2 || resto.front() != '\n') throw Invalid();
      const size_t fim = resto.find('\n', 1);
      if (fim == std::string::npos) throw Invalid();
      const std::string texto = resto.substr(1, fim - 1);
      if (!texto.empty()) {
        auto f = std::make_shared<Footer>();
        FooterParser p(texto);
        p.Name();
        // POSIX offsets count west, so "<-03>3" gives std_east = -10800.
        f->std_east = -p.Time(24);
        if (!p.AtEnd()) {
          f->dst = true;
          p.Name();
          // A DST name without its own offset is one hour ahead of standard.
          f->dst_east = f->std_east + 3600;
          if (!p.AtEnd() && p.Peek() != ',') f->dst_east = -p.Time(24);
          // Without its rules a zone with summer time cannot be told.
          if (!p.Take(',')) throw Invalid();
          f->start = ParseRule<Rule>(p);
          if (!p.Take(',')) throw Invalid();
          f->end = ParseRule<Rule>(p);
        }
        // Trailing text after the rules rejects the whole file.
        if (!p.AtEnd()) throw Invalid();
        zone->footer_ = std::move(f);
      }
    }
  } catch (const Invalid&) {
    throw Exception("O arquivo do fuso horário " + name + " não contém dados de fuso horário");
  } catch (const EConvertError&) {
    throw Exception("O arquivo do fuso horário " + name + " não contém dados de fuso horário");
  }
  return zone;
}

std::shared_ptr<const TimeZone> TimeZone::Load(const std::string& name) {
  const std::string caminho = ZoneDataFolder() + "/" + name;
  auto falha = [&](const std::string& por_que) {
    return Exception("O fuso horário " + name + " não pode ser lido em " + caminho + " (" +
                     por_que + ")");
  };
  // Not held by a pipe there, which would wait for a writer.
  const int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw falha(std::strerror(errno));
  std::string bytes;
  struct stat st {};
  // If fstat fails, st stays zeroed and the saved errno is reported first at 724.
  int erro = ::fstat(fd, &st) == 0 ? 0 : errno;
  // A folder opens as a file does; only its reading would fail, unsaid.
  const bool arquivo = erro == 0 && S_ISREG(st.st_mode);
  char bloco[8192];
  for (ssize_t n; arquivo && (n = ::read(fd, bloco, sizeof bloco)) != 0;) {
    // A read cut short by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      erro = errno;
      break;
    }
    bytes.append(bloco, static_cast<size_t>(n));
  }
  ::close(fd);
  if (erro != 0) throw falha(std::strerror(erro));
  if (S_ISDIR(st.st_mode)) throw falha("ali há uma pasta, não o arquivo do fuso");
  if (!arquivo) throw falha("ali há algo que não é um arquivo");
  return FromBytes(caminho, bytes);
}

int TimeZone::OffsetAt(int64_t unix_seconds) const {
  // depois is the first transition after the instant, so the entry before it is the one in force.
  const auto depois = std::upper_bound(transitions_.begin(), transitions_.end(), unix_seconds);
  // At or after the last transition, or with no transitions at all, the footer decides.
  if (footer_ && depois == transitions_.end()) {
    const Footer& f = *footer_;
    if (!f.dst) return f.std_east;
    // The year is taken from local standard time.
    const int ano = YearOf(unix_seconds + f.std_east);
    // The start happens while standard time is in force and the end while summer time is, so each
    // local change is turned to UTC by its own offset.
    const int64_t inicio = LocalChange(f.start, ano) - f.std_east;
    const int64_t fim = LocalChange(f.end, ano) - f.dst_east;
    // When the end comes before the start in the year (southern summers), summer time is
    // everything outside [fim, inicio).
    const bool verao = inicio < fim ? (inicio <= unix_seconds && unix_seconds < fim)
                                    : !(fim <= unix_seconds && unix_seconds < inicio);
    return verao ? f.dst_east : f.std_east;
  }
  // Before the first transition, type 0's offset applies.
  if (depois == transitions_.begin()) return offset_before_;
  return offsets_after_[static_cast<size_t>(depois - transitions_.begin() - 1)];
}

std::string ZoneDataFolder() {
  const char* pasta = std::getenv("TZDIR");
  // An empty TZDIR counts as unset.
  return pasta != nullptr && *pasta != '\0' ? pasta : "/usr/share/zoneinfo";
}

namespace {

std::mutex g_zone_mutex;
std::shared_ptr<const TimeZone> g_zone;

}  // namespace

void SetLocalZone(std::shared_ptr<const TimeZone> zone) {
  std::lock_guard<std::mutex> lock(g_zone_mutex);
  g_zone = std::move(zone);
}

std::shared_ptr<const TimeZone> LocalZone() {
  std::lock_guard<std::mutex> lock(g_zone_mutex);
  return g_zone;
}

int LocalOffsetAt(int64_t unix_seconds) {
  // With no zone set, the offset comes from the C library's local time; tm_gmtoff is already in
  // seconds east.
  if (const auto zone = LocalZone()) return zone->OffsetAt(unix_seconds);
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  localtime_r(&t, &local);
  return static_cast<int>(local.tm_gmtoff);
}

TDateTime LocalDateTimeAt(int64_t unix_seconds, int ms) {
  // The instant is shifted to local time, then moved to TDateTime's 1899-12-30 epoch in
  // milliseconds.
  const int64_t local = unix_seconds + LocalOffsetAt(unix_seconds);
  return TDateTime::FromMs((local + kUnixEpochDays * kSecondsPerDay) * 1000 + ms);
}

}  // namespace vorn
