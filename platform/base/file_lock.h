#ifndef VORN_PLATFORM_BASE_FILE_LOCK_H_
#define VORN_PLATFORM_BASE_FILE_LOCK_H_

#include <memory>
#include <string>
#include <utility>

namespace vorn {

// An exclusive lock on a file (flock), held while the object lives, so that
// one process at a time works on what the file guards. The holder writes its
// pid into the file, where a process that finds the lock taken reads it.
class ExclusiveFileLock {
 public:
  // The lock, or nothing with `holder` set to what the file holds (the
  // holder's pid; empty when it wrote none yet). Creates the file when
  // missing; raises EFileError when it cannot be opened.
  static std::unique_ptr<ExclusiveFileLock> TryAcquire(const std::string& path,
                                                       std::string& holder);
  ~ExclusiveFileLock();

  // Whether the name still leads to the locked file: false once the file
  // was deleted or another took its name, when a second holder can lock
  // what the name leads to.
  bool StillHeld() const;
  const std::string& path() const { return path_; }
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

 private:
  ExclusiveFileLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_FILE_LOCK_H_
