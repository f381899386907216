#include "platform/base/held_folder.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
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

bool MountOf(int fd, unsigned long long& mount) {
  struct statx sx {};
  // What the kernel holds for the open folder: no call to the share.
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &sx) != 0 ||
      (sx.stx_mask & STATX_MNT_ID) == 0)
    return false;
  mount = sx.stx_mnt_id;
  return true;
}

bool Same(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_nlink == b.st_nlink &&
         a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

HeldFolder::~HeldFolder() { Release(); }

void HeldFolder::Release() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

bool HeldFolder::Hold(const std::string& folder) {
  Release();
  taken_ = false;
  walk::Place place;
  const int fd = walk::OpenFolder(folder, place);
  if (fd < 0) return false;
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0 || !OnAShare(fs.f_type) || !MountOf(fd, mount_) ||
      ::fstat(fd, &seen_) != 0 || !S_ISDIR(seen_.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  taken_ = true;
  return true;
}

bool HeldFolder::Unchanged() const {
  if (fd_ < 0 || !StillMounted(mount_)) return false;
  struct stat now {};
  return ::fstat(fd_, &now) == 0 && Same(now, seen_);
}

bool HeldFolder::SameAs(const HeldFolder& other) const {
  return taken_ && other.taken_ && mount_ == other.mount_ && Same(seen_, other.seen_);
}

bool StillMounted(unsigned long long mount) {
  std::ifstream table("/proc/self/mountinfo");
  const std::string id = std::to_string(mount) + " ";
  for (std::string line; std::getline(table, line);)
    if (line.starts_with(id)) return true;
  return false;
}

}  // namespace vorn
