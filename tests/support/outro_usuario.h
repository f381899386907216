#ifndef VORN_TESTS_SUPPORT_OUTRO_USUARIO_H_
#define VORN_TESTS_SUPPORT_OUTRO_USUARIO_H_

// Users other than root for tests that root runs: the program's and another
// (the one who drops a trigger, or owns a folder), each with a group of its
// number (no account needed), and the way a forked child becomes one.

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace vorn::test {

constexpr uid_t kUsuarioDoPrograma = 64101;
constexpr uid_t kOutroUsuario = 64102;

// In a forked child: the process becomes `usuario` for good.
inline bool TornarSe(uid_t usuario) {
  return setgroups(0, nullptr) == 0 && setgid(usuario) == 0 && setuid(usuario) == 0;
}

// An empty file `caminho` of `usuario`, mode 0644 (readable by all, writable
// by that user alone), written by a child that became that user. False when
// it could not be.
inline bool CriarComo(uid_t usuario, const std::string& caminho) {
  const pid_t pid = fork();
  if (pid == 0) {
    umask(022);
    const int fd = TornarSe(usuario)
                       ? open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)
                       : -1;
    struct stat st {};
    _exit(fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == usuario && (st.st_mode & 07777) == 0644 &&
                  close(fd) == 0
              ? 0
              : 1);
  }
  int status = -1;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_OUTRO_USUARIO_H_
