#ifndef VORN_TESTS_SUPPORT_TMPFS_MONTADO_H_
#define VORN_TESTS_SUPPORT_TMPFS_MONTADO_H_

// A tmpfs mounted on a folder of the test's own while the object lives: a
// file system of its own (another device) or a small one to fill. Mounting
// needs root (CAP_SYS_ADMIN); a test that cannot mount skips with Motivo().
// Unmounted in every case, a failing test included.

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/base/files.h"

namespace vorn::test {

class TmpfsMontado {
 public:
  // `opcoes` as mount takes them ("size=256k").
  TmpfsMontado(const std::string& pasta, const std::string& opcoes) {
    ForceDirectories(pasta);
    if (::mount("tmpfs", pasta.c_str(), "tmpfs", 0, opcoes.c_str()) == 0)
      pasta_ = pasta;
    else
      motivo_ = "um tmpfs não pôde ser montado em " + pasta + ": " + std::strerror(errno);
  }
  ~TmpfsMontado() {
    if (!pasta_.empty()) ::umount2(pasta_.c_str(), MNT_DETACH);
  }
  TmpfsMontado(const TmpfsMontado&) = delete;
  TmpfsMontado& operator=(const TmpfsMontado&) = delete;

  bool Montado() const { return !pasta_.empty(); }
  const std::string& Motivo() const { return motivo_; }

 private:
  std::string pasta_, motivo_;
};

// Writes `arquivo` until its file system is full; true when it got full.
inline bool EncherAte(const std::string& arquivo) {
  const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::string bloco(64 * 1024, 'x');
  bool cheio = false;
  for (;;) {
    const ssize_t n = ::write(fd, bloco.data(), bloco.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      cheio = errno == ENOSPC;
      break;
    }
    if (n == 0) break;
  }
  ::close(fd);
  return cheio;
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_TMPFS_MONTADO_H_
