#ifndef VORN_PLATFORM_BASE_TIME_ZONE_H_
#define VORN_PLATFORM_BASE_TIME_ZONE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/datetime.h"

namespace vorn {

// One zone of the system's time-zone data, read from its file, so that the
// time of a place is known whatever zone the machine keeps and without
// touching the process's TZ (not safe once threads run).
class TimeZone {
 public:
  // Reads `name` ("America/Sao_Paulo") from ZoneDataFolder(). Raises
  // Exception, naming the file and the reason, when it cannot be read or is
  // not zone data.
  static std::shared_ptr<const TimeZone> Load(const std::string& name);
  // The same from the bytes of a zone file; `name` only names it.
  static std::shared_ptr<const TimeZone> FromBytes(const std::string& name,
                                                   const std::string& bytes);

  const std::string& Name() const { return name_; }
  // Seconds east of UTC in force at `unix_seconds`.
  int OffsetAt(int64_t unix_seconds) const;

 private:
  struct Rule;
  struct Footer;

  std::string name_;
  std::vector<int64_t> transitions_;
  std::vector<int> offsets_after_;  // the offset from each transition on
  int offset_before_ = 0;           // before the first transition
  std::shared_ptr<const Footer> footer_;
};

// $TZDIR when set, else /usr/share/zoneinfo.
std::string ZoneDataFolder();

// The zone the real clock tells the time of; nullptr (the start) is the
// machine's own. Safe from any thread.
void SetLocalZone(std::shared_ptr<const TimeZone> zone);
std::shared_ptr<const TimeZone> LocalZone();

// `unix_seconds` (+ `ms`) as the naive date and time of the local zone.
TDateTime LocalDateTimeAt(int64_t unix_seconds, int ms = 0);
// Seconds east of UTC of the local zone at `unix_seconds`.
int LocalOffsetAt(int64_t unix_seconds);

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_TIME_ZONE_H_
