#ifndef VORN_TESTS_SUPPORT_ESCRITA_MORTA_H_
#define VORN_TESTS_SUPPORT_ESCRITA_MORTA_H_

// A process killed while it writes a file through WriteFileBytes: a child
// whose file size limit is one byte is killed by the system (SIGXFSZ) at its
// first write past it, and leaves what a killed writer leaves.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/base/files.h"

namespace vorn::test {

// True when the child was killed in the write.
inline bool MortoAoGravar(const std::string& caminho) {
  const pid_t filho = fork();
  if (filho == 0) {
    const rlimit um{1, 1}, nada{0, 0};
    setrlimit(RLIMIT_CORE, &nada);
    setrlimit(RLIMIT_FSIZE, &um);
    try {
      WriteFileBytes(caminho, "conteúdo que não cabe");
    } catch (...) {
    }
    _exit(0);
  }
  int status = 0;
  return filho > 0 && waitpid(filho, &status, 0) == filho && WIFSIGNALED(status) &&
         WTERMSIG(status) == SIGXFSZ;
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_ESCRITA_MORTA_H_
