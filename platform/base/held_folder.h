#ifndef VORN_PLATFORM_BASE_HELD_FOLDER_H_
#define VORN_PLATFORM_BASE_HELD_FOLDER_H_

// A folder on a share held open between looks, told changed or not by one
// call to the share: each look at a path there costs calls to its server.

#include <sys/stat.h>

#include <string>

namespace vorn {

class HeldFolder {
 public:
  HeldFolder() = default;
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // Opens `folder` (walked, as any path) and takes what it is now. False,
  // holding nothing, when it cannot be opened or lies on a local file
  // system, where a look costs nothing.
  bool Hold(const std::string& folder);
  // Closed; what it took when held stays, for SameAs.
  void Release();
  bool held() const { return fd_ >= 0; }
  // Whether the folder held is now as when held: its mount still mounted,
  // the same folder with the same times and size. Held or not, it is one
  // call to the share; false when that call fails.
  bool Unchanged() const;
  // Whether both took the same folder, times and size when held.
  bool SameAs(const HeldFolder& other) const;

 private:
  int fd_ = -1;
  struct stat seen_ {};
  unsigned long long mount_ = 0;
  bool taken_ = false;
};

// Whether the mount of id `mount` (statx's stx_mnt_id) is mounted now: one
// taken away, or mounted again, is not. Asks the kernel, not the share.
bool StillMounted(unsigned long long mount);

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_HELD_FOLDER_H_
