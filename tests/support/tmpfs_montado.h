#ifndef VORN_TESTS_SUPPORT_TMPFS_MONTADO_H_
#define VORN_TESTS_SUPPORT_TMPFS_MONTADO_H_

// A tmpfs mounted on a folder of the test's own while the object lives: a
// file system of its own (another device) or a small one to fill; or a
// folder bind-mounted there. Mounting needs root (CAP_SYS_ADMIN); a test
// that cannot mount skips with Motivo(). Unmounted in every case, a failing
// test included.

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/base/files.h"

namespace vorn::test {

// A mount on a folder of the test's own while the object lives; unmounted in
// every case.
class Montagem {
 public:
  virtual ~Montagem() {
    if (!pasta_.empty()) ::umount2(pasta_.c_str(), MNT_DETACH);
  }
  Montagem(const Montagem&) = delete;
  Montagem& operator=(const Montagem&) = delete;

  bool Montado() const { return !pasta_.empty(); }
  const std::string& Motivo() const { return motivo_; }

 protected:
  Montagem(const std::string& origem, const std::string& pasta, const char* tipo,
           unsigned long opcoes, const std::string& dados, const std::string& o_que) {
    ForceDirectories(pasta);
    if (::mount(origem.c_str(), pasta.c_str(), tipo, opcoes, dados.c_str()) == 0)
      pasta_ = pasta;
    else
      motivo_ = o_que + " não pôde ser montado em " + pasta + ": " + std::strerror(errno);
  }

 private:
  std::string pasta_, motivo_;
};

class TmpfsMontado : public Montagem {
 public:
  // `opcoes` as mount takes them ("size=256k").
  TmpfsMontado(const std::string& pasta, const std::string& opcoes)
      : Montagem("tmpfs", pasta, "tmpfs", 0, opcoes, "um tmpfs") {}
};

// `origem` (made when missing) bind-mounted on `pasta`: the same file
// system, and its device number, on a mount of its own.
class PastaLigada : public Montagem {
 public:
  PastaLigada(const std::string& origem, const std::string& pasta)
      : Montagem((ForceDirectories(origem), origem), pasta, nullptr, MS_BIND, "",
                 "a pasta " + origem) {}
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
