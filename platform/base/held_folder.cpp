#include "platform/base/held_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "platform/base/path_walk.h"

namespace vorn {

namespace {

// File systems whose every look goes to a server. Those missing from the
// kernel's headers by their numbers.
bool OnAShare(long type) {
  switch (static_cast<unsigned long>(type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x65735546UL:  // FUSE
    case V9FS_MAGIC:
    case CEPH_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case CODA_SUPER_MAGIC:
    case NCP_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

// The entries of the folder open at `fd`, listed from its start.
bool EntriesOf(int fd, std::vector<std::pair<ino_t, std::string>>& entries) {
  entries.clear();
  if (::lseek(fd, 0, SEEK_SET) != 0) return false;
  alignas(dirent64) char buffer[32768];
  for (;;) {
    const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        entries.emplace_back(entry->d_ino, entry->d_name);
    }
  }
  std::sort(entries.begin(), entries.end());
  return true;
}

}  // namespace

// Both asked of the share's server, past what its client keeps. A forced
// statx goes past a client's cache of the folder's attributes (NFS's
// actimeo and acdirmin, whatever nocto says; FUSE's attr_timeout), and on
// NFS, whose listing is kept while those attributes hold, it drops a
// listing they outdate. The listing then shows a drop by its name where
// the folder's times stay as they were on a create: FUSE asks its daemon
// for each listing of a folder not opened to cache it, and an SMB client
// asks its server. Both on the descriptor held, no path walked again: a
// fresh open would cost a lookup, an open and a close more.
bool HeldFolder::Look(int fd, Seen& seen) {
  struct statx sx {};
  constexpr unsigned kWanted = STATX_BASIC_STATS | STATX_MNT_ID;
  // The forced sync is for NFS and CIFS clients: it makes them revalidate
  // the folder's attributes with the server. Without it a drop there waits
  // for the passes' next full look, up to 30 s.
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, kWanted, &sx) != 0 ||
      (sx.stx_mask & (STATX_MNT_ID | STATX_INO | STATX_TYPE)) !=
          (STATX_MNT_ID | STATX_INO | STATX_TYPE) ||
      !S_ISDIR(sx.stx_mode))
    return false;
  seen.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  seen.ino = sx.stx_ino;
  seen.nlink = sx.stx_nlink;
  seen.size = sx.stx_size;
  seen.mtime_s = sx.stx_mtime.tv_sec;
  seen.mtime_ns = sx.stx_mtime.tv_nsec;
  seen.ctime_s = sx.stx_ctime.tv_sec;
  seen.ctime_ns = sx.stx_ctime.tv_nsec;
  seen.mount = sx.stx_mnt_id;
  return EntriesOf(fd, seen.entries);
}

HeldFolder::~HeldFolder() { Release(); }

void HeldFolder::Release() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

bool HeldFolder::Hold(const std::string& folder) {
  Release();
  taken_ = false;
  walk::Place place;
  const int opened = walk::OpenFolder(folder, place);
  if (opened < 0) return false;
  struct statfs fs {};
  const bool share = ::fstatfs(opened, &fs) == 0 && OnAShare(fs.f_type);
  // The walk's descriptor cannot be listed.
  const int fd = share ? walk::Reopen(opened) : -1;
  ::close(opened);
  if (fd < 0) return false;
  Seen seen;
  if (!Look(fd, seen)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  seen_ = std::move(seen);
  taken_ = true;
  return true;
}

bool HeldFolder::Unchanged() const {
  if (fd_ < 0 || !StillMounted(seen_.mount)) return false;
  Seen now;
  return Look(fd_, now) && now == seen_;
}

bool HeldFolder::SameAs(const HeldFolder& other) const {
  return taken_ && other.taken_ && seen_ == other.seen_;
}

bool StillMounted(unsigned long long mount) {
  std::ifstream table("/proc/self/mountinfo");
  const std::string id = std::to_string(mount) + " ";
  for (std::string line; std::getline(table, line);)
    if (line.starts_with(id)) return true;
  return false;
}

}  // namespace vorn
