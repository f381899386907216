#ifndef VORN_TESTS_SUPPORT_TMPFS_MONTADO_H_
#define VORN_TESTS_SUPPORT_TMPFS_MONTADO_H_

// A tmpfs mounted on a folder of the test's own while the object lives: a
// file system of its own (another device) or a small one to fill; or a
// folder bind-mounted there, directly or through FUSE. Mounting needs root
// (CAP_SYS_ADMIN); a test that cannot mount skips with Motivo(). Unmounted
// in every case, a failing test included.

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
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
  // For a mount made by a program: the derived class says how it went.
  Montagem() = default;
  // Why a FUSE mount cannot be made here; empty when it can.
  static std::string SemFuse() {
    if (::access("/dev/fuse", R_OK | W_OK) == 0) return {};
    return "o FUSE não pode ser usado aqui (/dev/fuse: " + std::string(std::strerror(errno)) + ")";
  }
  void Montou(const std::string& pasta) { pasta_ = pasta; }
  // Taken away from its place by the derived class: the place is no longer
  // this mount's to take away.
  void Soltou() { pasta_.clear(); }
  void NaoMontou(std::string motivo) { motivo_ = std::move(motivo); }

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

// `origem` (made when missing) mounted on `pasta` through bindfs, a FUSE file
// system that has no no-replace rename (it answers EINVAL, as NFS does) and
// whose owners and permissions, those of `origem`, the kernel enforces.
// `opcoes` as FUSE takes them after -o ("attr_timeout=3600"), when any.
class BindfsMontado : public Montagem {
 public:
  BindfsMontado(const std::string& origem, const std::string& pasta,
                const std::string& opcoes = "") {
    ForceDirectories(origem);
    ForceDirectories(pasta);
    if (const std::string motivo = SemFuse(); !motivo.empty()) {
      NaoMontou(motivo);
      return;
    }
    unsigned long long antes = 0;
    int tubo[2];
    if (!FileSystemOf(pasta, antes) || ::pipe2(tubo, O_CLOEXEC) != 0) {
      NaoMontou(std::string("bindfs: ") + std::strerror(errno));
      return;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
      ::close(tubo[0]);
      ::close(tubo[1]);
      NaoMontou(std::string("bindfs: ") + std::strerror(errno));
      return;
    }
    if (pid == 0) {
      ::dup2(tubo[1], STDOUT_FILENO);
      ::dup2(tubo[1], STDERR_FILENO);
      if (opcoes.empty())
        ::execlp("bindfs", "bindfs", origem.c_str(), pasta.c_str(), static_cast<char*>(nullptr));
      else
        ::execlp("bindfs", "bindfs", "-o", opcoes.c_str(), origem.c_str(), pasta.c_str(),
                 static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(tubo[1]);
    int status = -1;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The daemon it leaves keeps the pipe only until it detaches from it:
    // what the mount said is read without waiting for its end.
    ::fcntl(tubo[0], F_SETFL, O_NONBLOCK);
    std::string dito;
    char buf[512];
    for (ssize_t n; (n = ::read(tubo[0], buf, sizeof buf)) > 0;) dito.append(buf, n);
    ::close(tubo[0]);
    unsigned long long depois = antes;
    const bool montado = FileSystemOf(pasta, depois) && depois != antes;
    if (montado && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        FileSystemTypeOf(pasta).starts_with("fuse")) {
      Montou(pasta);
      return;
    }
    if (montado) ::umount2(pasta.c_str(), MNT_DETACH);
    NaoMontou("o bindfs não pôde montar " + origem + " em " + pasta +
              (WIFEXITED(status) && WEXITSTATUS(status) == 127
                   ? ": bindfs não encontrado (pacote bindfs)"
                   : ": " + dito));
  }
};

// `origem` (made when missing) mounted on `pasta` through bindfs run in the
// foreground by this object, as a share whose server may go away: Derrubar
// kills that process, and every call on the mount then fails with ENOTCONN
// until Religar mounts `origem` there again. The process is ended and the
// mount removed in every case.
class BindfsDerrubavel : public Montagem {
 public:
  BindfsDerrubavel(const std::string& origem, const std::string& pasta)
      : origem_(origem), ponto_(pasta) {
    ForceDirectories(origem);
    ForceDirectories(pasta);
    if (const std::string motivo = SemFuse(); !motivo.empty()) {
      NaoMontou(motivo);
      return;
    }
    if (const std::string motivo = Montar(); !motivo.empty()) {
      NaoMontou(motivo);
      return;
    }
    Montou(pasta);
  }
  ~BindfsDerrubavel() override {
    ::umount2(ponto_.c_str(), MNT_DETACH);
    Derrubar();
  }

  // The share goes: ENOTCONN from now on.
  void Derrubar() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  // The share comes back at the same place. Empty on success, else why not.
  std::string Religar() {
    Derrubar();
    ::umount2(ponto_.c_str(), MNT_DETACH);
    return Montar();
  }

 private:
  std::string Montar() {
    unsigned long long antes = 0;
    if (!FileSystemOf(ponto_, antes))
      return "bindfs: " + ponto_ + ": " + std::string(std::strerror(errno));
    const std::string saida = origem_ + ".bindfs";
    pid_ = ::fork();
    if (pid_ < 0) return std::string("bindfs: ") + std::strerror(errno);
    if (pid_ == 0) {
      const int fd = ::open(saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0) {
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
      }
      ::execlp("bindfs", "bindfs", "-f", origem_.c_str(), ponto_.c_str(),
               static_cast<char*>(nullptr));
      _exit(127);
    }
    // Only guards against a hang: a mount comes within milliseconds.
    for (int i = 0; i < 2000; ++i) {
      unsigned long long agora = antes;
      if (FileSystemOf(ponto_, agora) && agora != antes &&
          FileSystemTypeOf(ponto_).starts_with("fuse"))
        return {};
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
          return "o bindfs não pôde montar " + origem_ + " em " + ponto_ +
                 ": bindfs não encontrado (pacote bindfs)";
        std::string dito;
        try {
          dito = ReadFileBytes(saida);
        } catch (const EFileError&) {
        }
        return "o bindfs não pôde montar " + origem_ + " em " + ponto_ + ": " + dito;
      }
      ::usleep(10000);
    }
    Derrubar();
    return "o bindfs não montou " + origem_ + " em " + ponto_ + " em 20 s";
  }

  std::string origem_, ponto_;  // `ponto_`: where it is mounted
  pid_t pid_ = -1;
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
