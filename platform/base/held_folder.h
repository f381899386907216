#ifndef VORN_PLATFORM_BASE_HELD_FOLDER_H_
#define VORN_PLATFORM_BASE_HELD_FOLDER_H_

// A folder on a share held open between looks, told changed or not by two
// calls to the share: each look at a path there costs calls to its server.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace vorn {

class HeldFolder {
 public:
  HeldFolder() = default;
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // Opens `folder` (walked, as any path) and takes what it is now: its
  // attributes and its entries. False, holding nothing, when it cannot be
  // opened or listed, or lies on a local file system, where a look costs
  // nothing.
  bool Hold(const std::string& folder);
  // Closed; what it took when held stays, for SameAs.
  void Release();
  bool held() const { return fd_ >= 0; }
  // Whether the folder held is now as when held: its mount still mounted,
  // the same folder with the same times, size and entries, as the share's
  // server says them now (a client's cache of them is passed by). Two calls
  // to the share; false when either fails.
  bool Unchanged() const;
  // Whether both took the same folder, times, size and entries when held.
  bool SameAs(const HeldFolder& other) const;

 private:
  // What a look takes of the folder.
  struct Seen {
    unsigned long long dev = 0, ino = 0, nlink = 0, size = 0;
    long long mtime_s = 0, mtime_ns = 0, ctime_s = 0, ctime_ns = 0;
    unsigned long long mount = 0;
    // Its entries (inode, name), the dots left out, sorted.
    std::vector<std::pair<ino_t, std::string>> entries;
    bool operator==(const Seen&) const = default;
  };
  static bool Look(int fd, Seen& seen);

  int fd_ = -1;
  Seen seen_;
  bool taken_ = false;
};

// Whether the mount of id `mount` (statx's stx_mnt_id) is mounted now: one
// taken away, or mounted again, is not. Asks the kernel, not the share.
bool StillMounted(unsigned long long mount);

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_HELD_FOLDER_H_
