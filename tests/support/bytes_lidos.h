#ifndef VORN_TESTS_SUPPORT_BYTES_LIDOS_H_
#define VORN_TESTS_SUPPORT_BYTES_LIDOS_H_

// The bytes a call reads, as the kernel counts them for the thread that
// makes it (rchar of /proc/thread-self/io: every read, pread and the like,
// from a disk or its cache). Another thread of the process reading
// meanwhile, or a loaded machine, changes nothing of the count.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace vorn::test {

// The bytes this thread has read so far; -1 when the kernel does not tell.
inline long long BytesLidosPelaThread() {
  const int fd = open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char texto[512] = {};
  const ssize_t n = read(fd, texto, sizeof texto - 1);
  close(fd);
  if (n <= 0) return -1;
  const char* rchar = std::strstr(texto, "rchar: ");
  return rchar != nullptr ? std::strtoll(rchar + 7, nullptr, 10) : -1;
}

// The bytes `fazer` read, on this thread, whatever it threw; -1 when the
// kernel does not tell. The look itself reads a few hundred bytes more.
inline long long BytesLidos(const std::function<void()>& fazer) {
  const long long antes = BytesLidosPelaThread();
  try {
    fazer();
  } catch (...) {
  }
  const long long depois = BytesLidosPelaThread();
  return antes < 0 || depois < 0 ? -1 : depois - antes;
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_BYTES_LIDOS_H_
