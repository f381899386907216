#ifndef VORN_TESTS_SUPPORT_COMPARTILHAMENTO_FALHO_H_
#define VORN_TESTS_SUPPORT_COMPARTILHAMENTO_FALHO_H_

// A share that goes away and comes back (a file server's reboot, an SMB
// reconnect): `origem` mounted on `pasta` through the tests' own FUSE file
// system (a test binary gets it by linking vorn_teste_compartilhamento_falho),
// whose operations fail on demand with the errno a test names.
//
// What a test can count on:
// - Nothing is cached by the kernel (no attributes, names or file contents):
//   a change takes effect at the next call, a read or a write on an fd
//   opened before included. While failing, calls return the error at once;
//   none blocks. After Restaurar() the fds opened before work again.
// - Unless Opcoes say otherwise: with `cache`, the kernel keeps attributes
//   and names 30 s (a change on `origem`, as another machine's, goes unseen
//   through them meanwhile; one made through the mount is seen); with
//   `tempos_fixos`, a folder keeps the times and size it had when the share
//   first looked at it, whatever is made or removed in it.
// - Inode numbers are those of `origem`; the kernel checks modes, and what a
//   caller makes is the caller's, so users other than root meet a disk's
//   rules. Locks (flock, fcntl) are kept by the kernel and never fail.
// - A shared mmap of its files is refused (ENODEV); a private one works.
// - An errno of 1 to 511 alone (the kernel's limit); ENOSYS makes the kernel
//   stop asking for some operations for the rest of the mount: name another.
// - Chamadas() counts the calls the kernel made to the share since the
//   mount or ZerarChamadas(): lookups, opens, reads, syncs, flushes,
//   releases, an extended attribute asked (which it has none of)... each
//   request the kernel waits an answer for, the test's own included (each
//   one it has an operation for takes the delay of Atrasar).
// - The daemon is a child of the thread that made the object and stops with
//   it: make it on a thread that outlives it. Once the object is gone, the
//   fds still open on the mount fail with ENOTCONN. Soltar() takes the mount
//   away from its place as `umount -l` does, its daemon still answering the
//   fds open on it until the object goes.
// Mounting needs root; a test that cannot mount skips with Motivo().
// Unmounted in every case, a failing test included.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files.h"
#include "tests/support/tmpfs_montado.h"

#ifndef VORN_COMPARTILHAMENTO_FALHO
#error "the test binary must link vorn_teste_compartilhamento_falho"
#endif

namespace vorn::test {

// How the share's client keeps what it was told (see above).
struct OpcoesDoCompartilhamento {
  bool cache = false;
  bool tempos_fixos = false;
  bool operator==(const OpcoesDoCompartilhamento&) const = default;
};

class CompartilhamentoFalho : public Montagem {
 public:
  // Only guard against a hang: a loaded machine may be slow at anything.
  static constexpr std::chrono::seconds kGuarda{60};

  using Opcoes = OpcoesDoCompartilhamento;

  // `origem` and `pasta` are made when missing. The control file lies beside
  // `pasta` (its name and ".falha"), and so does the count of calls
  // (".chamadas").
  CompartilhamentoFalho(const std::string& origem, const std::string& pasta,
                        const Opcoes& opcoes = {})
      : pasta_(pasta) {
    ForceDirectories(origem);
    ForceDirectories(pasta);
    while (pasta_.size() > 1 && pasta_.back() == '/') pasta_.pop_back();
    controle_ = pasta_ + ".falha";
    contagem_ = pasta_ + ".chamadas";
    if (!Controlar("")) {
      NaoMontou("o arquivo de controle " + controle_ +
                " não pôde ser escrito: " + std::strerror(errno));
      return;
    }
    if (!Contar()) {
      NaoMontou("a contagem " + contagem_ + " não pôde ser feita: " + std::strerror(errno));
      return;
    }
    if (const std::string motivo = SemFuse(); !motivo.empty()) {
      NaoMontou(motivo);
      return;
    }
    const char* programa = VORN_COMPARTILHAMENTO_FALHO;
    if (::access(programa, X_OK) != 0) {
      NaoMontou(std::string("o sistema de arquivos de teste não foi construído (") + programa +
                ")");
      return;
    }
    unsigned long long antes = 0;
    int tubo[2];
    if (!FileSystemOf(pasta_, antes) || ::pipe2(tubo, O_CLOEXEC) != 0) {
      NaoMontou("o compartilhamento de teste: " + std::string(std::strerror(errno)));
      return;
    }
    const pid_t pai = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(tubo[1], STDOUT_FILENO);
      ::dup2(tubo[1], STDERR_FILENO);
      // The stops reach it whatever the test blocks or ignores, and so does
      // the test's end, a crash included.
      sigset_t nenhum;
      ::sigemptyset(&nenhum);
      ::sigprocmask(SIG_SETMASK, &nenhum, nullptr);
      for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) ::signal(s, SIG_DFL);
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != pai) _exit(1);
      std::vector<const char*> args{programa};
      if (opcoes.cache) args.push_back("--cache");
      if (opcoes.tempos_fixos) args.push_back("--tempos-fixos");
      for (const char* a : {origem.c_str(), pasta_.c_str(), controle_.c_str(), contagem_.c_str()})
        args.push_back(a);
      args.push_back(nullptr);
      ::execv(programa, const_cast<char* const*>(args.data()));
      _exit(127);
    }
    ::close(tubo[1]);
    if (pid < 0) {
      ::close(tubo[0]);
      NaoMontou("o compartilhamento de teste: " + std::string(std::strerror(errno)));
      return;
    }
    // The daemon says "montado" once mounted, or ends with what went wrong.
    std::string dito;
    const auto limite = std::chrono::steady_clock::now() + kGuarda;
    while (dito.find("montado\n") == std::string::npos) {
      const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(
          limite - std::chrono::steady_clock::now());
      pollfd p{tubo[0], POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(std::max<long long>(falta.count(), 0)));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      char buf[512];
      const ssize_t n = ::read(tubo[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      dito.append(buf, n);
    }
    ::close(tubo[0]);
    if (dito.find("montado\n") != std::string::npos) {
      pid_ = pid;
      Montou(pasta_);
      return;
    }
    Parar(pid);
    unsigned long long depois = antes;
    if (!FileSystemOf(pasta_, depois) || depois != antes) ::umount2(pasta_.c_str(), MNT_DETACH);
    NaoMontou("o compartilhamento de teste não pôde montar " + origem + " em " + pasta_ + ": " +
              (dito.empty() ? "nada dito" : dito));
  }

  ~CompartilhamentoFalho() override {
    if (pid_ > 0) {
      if (!solto_) ::umount2(pasta_.c_str(), MNT_DETACH);
      Parar(pid_);
    }
    if (chamadas_ != nullptr) ::munmap(chamadas_, sizeof *chamadas_);
    // A place let go, and its files, may be another mount's by now.
    if (solto_) return;
    ::unlink(controle_.c_str());
    ::unlink(contagem_.c_str());
  }

  // Taken away from its place (MNT_DETACH) while its daemon still answers
  // the fds open on it, as a server does after `umount -l`; the place, and
  // the control and count files beside it, are left to what is mounted
  // there next. Let the object go after that one: a daemon stopped while an
  // fd is still open on its mount takes away what lies at its place, as
  // libfuse does at its end.
  bool Soltar() {
    if (pid_ <= 0 || solto_) return false;
    if (::umount2(pasta_.c_str(), MNT_DETACH) != 0) return false;
    solto_ = true;
    Soltou();
    return true;
  }

  // The calls made to the share since the mount or the last ZerarChamadas().
  // With VORN_COMPARTILHAMENTO_REGISTRO set (the daemon's log of each call),
  // a count taken marks its place in the log, and setting it to zero empties
  // the log, so that the calls counted are the lines before the mark.
  uint64_t Chamadas() const {
    const uint64_t n = chamadas_ == nullptr ? 0 : std::atomic_ref<uint64_t>(*chamadas_).load();
    if (const char* r = std::getenv("VORN_COMPARTILHAMENTO_REGISTRO"); r != nullptr && *r != '\0') {
      const int fd = ::open(r, O_WRONLY | O_APPEND | O_CLOEXEC);
      const std::string marca = "--- " + std::to_string(n) + " chamadas\n";
      if (fd >= 0) (void)!::write(fd, marca.data(), marca.size());
      if (fd >= 0) ::close(fd);
    }
    return n;
  }
  void ZerarChamadas() {
    if (chamadas_ != nullptr) std::atomic_ref<uint64_t>(*chamadas_).store(0);
    if (const char* r = std::getenv("VORN_COMPARTILHAMENTO_REGISTRO"); r != nullptr && *r != '\0')
      ::truncate(r, 0);
  }

  // Every operation, on any path (the root and getattr included), fails
  // with `erro`.
  void FalharTudo(int erro) {
    if (ErroValido(erro)) Controlar("tudo " + std::to_string(erro) + "\n", true);
  }
  // Only the operations on `relativo` (to the mount) fail with `erro`: a
  // lookup, stat, open, read or write of it, a rename or link from or to
  // it... Its folder still lists it. A folder named makes all beneath it
  // unreachable too, as each path is looked up anew.
  void FalharArquivo(const std::string& relativo, int erro) {
    if (relativo.empty() || relativo.find('\n') != std::string::npos) {
      ADD_FAILURE() << "caminho inválido para FalharArquivo: \"" << relativo << "\"";
      return;
    }
    if (ErroValido(erro))
      Controlar("arquivo " + relativo + " " + std::to_string(erro) + "\n", true);
  }
  // Writes, syncs, renames and removals of files fail with `erro`; files are
  // still made and opened, so a write cut short leaves its file, as on a
  // server stopped in the middle of a write.
  void FalharEscritas(int erro) {
    if (ErroValido(erro)) Controlar("escrita " + std::to_string(erro) + "\n", true);
  }
  // Only a folder's sync fails with `erro`.
  void FalharSincroniaDePastas(int erro) {
    if (ErroValido(erro)) Controlar("pastas " + std::to_string(erro) + "\n", true);
  }
  // Only the sync of the folder `relativo` (to the mount; "." for its root)
  // fails with `erro`: which folder is synced shows.
  void FalharSincroniaDaPasta(const std::string& relativo, int erro) {
    if (relativo.empty() || relativo.find('\n') != std::string::npos) {
      ADD_FAILURE() << "caminho inválido para FalharSincroniaDaPasta: \"" << relativo << "\"";
      return;
    }
    if (ErroValido(erro)) Controlar("pastas " + relativo + " " + std::to_string(erro) + "\n", true);
  }
  // Everything works again (still slow, when Atrasar said so).
  void Restaurar() { Controlar("", true); }
  // Every operation takes `atraso` first from now on, failing or not, as on
  // a slow share; zero for none.
  void Atrasar(std::chrono::milliseconds atraso) {
    atraso_ = atraso;
    Controlar(falha_, true);
  }

 private:
  static bool ErroValido(int erro) {
    if (erro >= 1 && erro <= 511) return true;
    ADD_FAILURE() << "o FUSE só devolve erros de 1 a 511, não " << erro;
    return false;
  }

  // Written whole under a temporary name, then renamed over the control
  // file: the daemon reads either the old text or the new. Its mtime is
  // always later than the last one, so the daemon, which reads the file again
  // only when its inode, size or mtime changed, never takes two texts for one
  // (two writes in one clock tick, an inode number used again).
  bool Controlar(const std::string& falha, bool avisar = false) {
    falha_ = falha;
    const std::string texto =
        (atraso_.count() > 0 ? "atraso " + std::to_string(atraso_.count()) + "\n" : "") + falha;
    const std::string temporario = controle_ + ".novo";
    const int fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    timespec agora{};
    ::clock_gettime(CLOCK_REALTIME, &agora);
    mtime_ = agora.tv_sec > mtime_ ? agora.tv_sec : mtime_ + 1;
    const timespec tempos[2] = {{0, UTIME_OMIT}, {mtime_, 0}};
    bool ok = fd >= 0 &&
              ::write(fd, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size()) &&
              ::futimens(fd, tempos) == 0;
    int erro = ok ? 0 : errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
      ok = false;
      erro = errno;
    }
    if (ok && ::rename(temporario.c_str(), controle_.c_str()) != 0) {
      ok = false;
      erro = errno;
    }
    if (!ok && avisar)
      ADD_FAILURE() << "o arquivo de controle " << controle_
                    << " não pôde ser escrito: " << std::strerror(erro);
    errno = erro;
    return ok;
  }

  // The count file made afresh, zero, and mapped to be read as the daemon
  // writes it.
  bool Contar() {
    const int fd = ::open(contagem_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    void* mapa = fd >= 0 && ::ftruncate(fd, sizeof *chamadas_) == 0
                     ? ::mmap(nullptr, sizeof *chamadas_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
    const int erro = errno;
    if (fd >= 0) ::close(fd);
    errno = erro;
    if (mapa == MAP_FAILED) return false;
    chamadas_ = static_cast<uint64_t*>(mapa);
    return true;
  }

  // Stopped, and killed when it does not stop in time; reaped either way.
  static void Parar(pid_t pid) {
    ::kill(pid, SIGTERM);
    const auto limite = std::chrono::steady_clock::now() + kGuarda;
    for (;;) {
      const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
      if (r == pid || (r < 0 && errno != EINTR)) return;
      if (std::chrono::steady_clock::now() > limite) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }

  std::string pasta_, controle_, contagem_;
  uint64_t* chamadas_ = nullptr;
  // What fails now (the control file's text but its delay), and the delay.
  std::string falha_;
  std::chrono::milliseconds atraso_{0};
  pid_t pid_ = -1;
  bool solto_ = false;
  time_t mtime_ = 0;
};

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_COMPARTILHAMENTO_FALHO_H_
