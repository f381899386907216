#ifndef VORN_TESTS_SUPPORT_IMUTAVEL_H_
#define VORN_TESTS_SUPPORT_IMUTAVEL_H_

// The immutable and append-only attributes, set and cleared by tests: a
// file no one may replace or move, not even its owner, with no other
// permission changed.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace vorn::test {

// `atributo` (FS_IMMUTABLE_FL, FS_APPEND_FL) set on the file or taken off.
// False where the system refuses (it needs root and a file system that has
// the attribute).
inline bool DefinirAtributo(const std::string& caminho, int atributo, bool sim) {
  const int fd = open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  bool ok = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = sim ? flags | atributo : flags & ~atributo;
  ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

inline bool DefinirImutavel(const std::string& caminho, bool sim) {
  return DefinirAtributo(caminho, FS_IMMUTABLE_FL, sim);
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_IMUTAVEL_H_
