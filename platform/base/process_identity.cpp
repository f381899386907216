#include "platform/base/process_identity.h"

#include <limits.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace vorn {

namespace {

// Only the system's own files (/proc, root's /etc and /var/lib): no one
// but root may put a link there.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

enum class Stat { kRead, kUnreadable, kMissing };

// The state letter and the start time (clock ticks since boot) from
// /proc/<pid>/stat. The command name before them comes from the program
// file's name and may hold spaces, ")" and line breaks: the whole file is
// read.
Stat ReadStat(const std::string& pid, char& state, std::string& start) {
  // The kernel's own file: no link of anyone's stands in /proc.
  std::ifstream in("/proc/" + pid + "/stat");
  if (!in) return Stat::kMissing;
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return Stat::kUnreadable;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // Field 3 is the state, field 22 the start time.
  for (int n = 3; n <= 22 && fields >> field; ++n) {
    if (n == 3) state = field.empty() ? '?' : field[0];
    if (n == 22) {
      start = field;
      return Stat::kRead;
    }
  }
  return Stat::kUnreadable;
}

std::string BootId() { return FirstLine("/proc/sys/kernel/random/boot_id"); }

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The boot part of an identity; empty for text that is none.
std::string_view BootOf(std::string_view identity) {
  const size_t a = identity.find('-');
  const size_t b = a == std::string_view::npos ? a : identity.find('-', a + 1);
  if (b == std::string_view::npos) return {};
  if (!AllDigits(identity.substr(0, a)) || !AllDigits(identity.substr(a + 1, b - a - 1))) return {};
  return identity.substr(b + 1);
}

}  // namespace

std::string ThisProcessIdentity() {
  const auto ler = [] {
    const std::string pid = std::to_string(::getpid());
    char state = '?';
    std::string start = "0";
    ReadStat(pid, state, start);
    return pid + "-" + start + "-" + BootId();
  };
  static const pid_t de = ::getpid();
  static const std::string identity = ler();
  // A forked child is another process: its own, read each time.
  return ::getpid() == de ? identity : ler();
}

std::string ThisMachineId() {
  static const std::string id = [] {
    for (const char* arquivo : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
      std::string linha = FirstLine(arquivo);
      if (!linha.empty()) return linha;
    }
    return std::string();
  }();
  return id;
}

std::string ThisHostName() {
  static const std::string name = [] {
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return std::string();
    return std::string(buf);
  }();
  return name;
}

bool OfThisBoot(std::string_view identity) {
  const std::string_view boot = BootOf(identity);
  return !boot.empty() && boot == BootId();
}

std::string ThisPidNamespace() {
  static const std::string ns = [] {
    char buf[256] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }();
  return ns;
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
  switch (ReadStat(pid, state, running_start)) {
    case Stat::kMissing:
      return ProcessState::kGone;
    case Stat::kUnreadable:
      // Taking a live run for gone would take its claims: left to it.
      return ProcessState::kRunning;
    case Stat::kRead:
      break;
  }
  // A zombie has ended; only its parent has not reaped it yet.
  if (running_start != start || state == 'Z' || state == 'X') return ProcessState::kGone;
  return ProcessState::kRunning;
}

}  // namespace vorn
