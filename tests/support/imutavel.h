#ifndef VORN_TESTS_SUPPORT_IMUTAVEL_H_
#define VORN_TESTS_SUPPORT_IMUTAVEL_H_

// The immutable attribute, set and cleared by tests: a file no one may
// replace or move, not even its owner, with no other permission changed.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace vorn::test {

// False where the system refuses (it needs root and a file system that has
// the attribute).
inline bool DefinirImutavel(const std::string& caminho, bool sim) {
  const int fd = open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  bool ok = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = sim ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_IMUTAVEL_H_
