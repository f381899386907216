#ifndef VORN_PLATFORM_BASE_FILE_LOCK_H_
#define VORN_PLATFORM_BASE_FILE_LOCK_H_

#include <memory>
#include <string>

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
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

 private:
  explicit ExclusiveFileLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_FILE_LOCK_H_
