#include "platform/base/process_identity.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace vorn {

namespace {

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The state letter and the start time (clock ticks since boot) from
// /proc/<pid>/stat; the command name before them may hold spaces and ")".
bool ReadStat(const std::string& pid, char& state, std::string& start) {
  const std::string stat = FirstLine("/proc/" + pid + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // Field 3 is the state, field 22 the start time.
  for (int n = 3; n <= 22 && fields >> field; ++n) {
    if (n == 3) state = field.empty() ? '?' : field[0];
    if (n == 22) {
      start = field;
      return true;
    }
  }
  return false;
}

std::string BootId() { return FirstLine("/proc/sys/kernel/random/boot_id"); }

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string ThisProcessIdentity() {
  static const std::string identity = [] {
    const std::string pid = std::to_string(::getpid());
    char state = '?';
    std::string start = "0";
    ReadStat(pid, state, start);
    return pid + "-" + start + "-" + BootId();
  }();
  return identity;
}

ProcessState StateOfProcess(std::string_view identity) {
  const size_t a = identity.find('-');
  const size_t b = a == std::string_view::npos ? a : identity.find('-', a + 1);
  if (b == std::string_view::npos) return ProcessState::kUnknown;
  const std::string pid(identity.substr(0, a));
  const std::string_view start = identity.substr(a + 1, b - a - 1);
  const std::string_view boot = identity.substr(b + 1);
  if (!AllDigits(pid) || !AllDigits(start) || boot.empty()) return ProcessState::kUnknown;
  if (identity == ThisProcessIdentity()) return ProcessState::kThis;
  if (boot != BootId()) return ProcessState::kGone;
  char state = '?';
  std::string running_start;
  if (!ReadStat(pid, state, running_start)) return ProcessState::kGone;
  // A zombie has ended; only its parent has not reaped it yet.
  if (running_start != start || state == 'Z' || state == 'X') return ProcessState::kGone;
  return ProcessState::kRunning;
}

}  // namespace vorn
