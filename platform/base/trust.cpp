#include "platform/base/trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>

#include "platform/base/path_walk.h"

namespace vorn {

namespace {

// Never destroyed: a write at the process's exit still asks.
std::mutex& Mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// Per file system, the user the program's own new files get there, where
// it is another than the program's.
std::map<unsigned long long, unsigned>& OwnOwners() {
  static auto* owners = new std::map<unsigned long long, unsigned>;
  return *owners;
}

// The file systems whose own files ProbeOwnFiles found shown writable by
// group or others.
std::set<unsigned long long>& OpenMounts() {
  static auto* devices = new std::set<unsigned long long>;
  return *devices;
}

// The file systems MadeByProgramOrRootIn asked.
std::set<unsigned long long>& ProbedDevices() {
  static auto* devices = new std::set<unsigned long long>;
  return *devices;
}
// ProbeOwnFiles' files: this prefix and 16 hex digits.
constexpr std::string_view kProbePrefix = ".vorn-nfse-dono-";
constexpr size_t kProbeDigits = 16;

}  // namespace

bool IsOwnerProbeName(std::string_view name) {
  if (name.size() != kProbePrefix.size() + kProbeDigits || !name.starts_with(kProbePrefix))
    return false;
  for (char c : name.substr(kProbePrefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool MadeByProgramOrRoot(const FileOwner& owner) {
  if (owner.uid == 0 || owner.uid == ::geteuid()) return true;
  const std::lock_guard<std::mutex> lock(Mutex());
  const auto it = OwnOwners().find(owner.device);
  return it != OwnOwners().end() && it->second == owner.uid;
}

bool MadeByProgramOrRootIn(const std::string& folder, const FileOwner& owner) {
  if (MadeByProgramOrRoot(owner)) return true;
  {
    // Asked once per file system.
    const std::lock_guard<std::mutex> lock(Mutex());
    if (OwnOwners().count(owner.device) > 0 || !ProbedDevices().insert(owner.device).second)
      return false;
  }
  FileOwner made;
  std::string why;
  // One that cannot be made there leaves the owner unknown, another's for
  // now: asked again next time.
  if (!ProbeOwnFiles(folder, made, why) || made.device != owner.device) {
    const std::lock_guard<std::mutex> lock(Mutex());
    ProbedDevices().erase(owner.device);
    return false;
  }
  return MadeByProgramOrRoot(owner);
}

bool WrittenByProgramOnly(const FileOwner& owner) {
  return (owner.mode & (S_IWGRP | S_IWOTH)) == 0 && MadeByProgramOrRoot(owner);
}

bool OwnFileMade(int fd, struct stat& st) {
  if (::fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_uid == 0 || st.st_uid == ::geteuid()) return true;
  const std::lock_guard<std::mutex> lock(Mutex());
  OwnOwners()[st.st_dev] = st.st_uid;
  return true;
}

void OwnFileMade(int fd) {
  struct stat st {};
  OwnFileMade(fd, st);
}

bool OthersMayWriteOwnFiles(const FileOwner& made) {
  return (made.mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool ProbeOwnFiles(const std::string& folder, FileOwner& made, std::string& why) {
  walk::Place place;
  // Made relative to the folder as walked, as every file the program makes.
  const int dir = walk::OpenFolder(folder, place);
  if (dir < 0) {
    why = place.why();
    return false;
  }
  std::random_device rd;
  char name[40];
  std::snprintf(name, sizeof name, "%s%08x%08x", kProbePrefix.data(), rd(), rd());
  const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    why = std::strerror(errno);
    ::close(dir);
    return false;
  }
  // The mode a share keeps for itself shows after it was asked for.
  ::fchmod(fd, 0600);
  struct stat st {};
  const bool told = OwnFileMade(fd, st);
  if (!told) why = std::strerror(errno);
  ::close(fd);
  ::unlinkat(dir, name, 0);
  ::close(dir);
  if (!told) return false;
  made = {st.st_uid, st.st_mode, static_cast<unsigned long long>(st.st_dev)};
  const std::lock_guard<std::mutex> lock(Mutex());
  if (OthersMayWriteOwnFiles(made))
    OpenMounts().insert(made.device);
  else
    OpenMounts().erase(made.device);
  return true;
}

std::string ProgramUserName() { return walk::UserName(::geteuid()); }

bool OpenedByTheMount(const FileOwner& owner) {
  if (!OthersMayWriteOwnFiles(owner) || !MadeByProgramOrRoot(owner)) return false;
  const std::lock_guard<std::mutex> lock(Mutex());
  return OpenMounts().count(owner.device) > 0;
}

}  // namespace vorn
