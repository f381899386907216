#ifndef VORN_TESTS_APP_RESPONDIDAS_TESTE_H_
#define VORN_TESTS_APP_RESPONDIDAS_TESTE_H_

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "app/posses_respondidas.h"
#include "tests/support/outro_usuario.h"

namespace vorn::test {

// Whether the record of `pasta_programa` holds the claim at `caminho`, read
// as the user who wrote it reads it (root takes no other user's record for
// the program's).
inline bool PosseRespondida(const std::string& pasta_programa, const std::string& caminho) {
  const auto respondida = [&] {
    return !ChaveRegistrada(LerRespondidas(pasta_programa), caminho).empty();
  };
  struct stat st {};
  if (geteuid() != 0 || lstat(ArquivoDeRespondidas(pasta_programa).c_str(), &st) != 0 ||
      st.st_uid == 0)
    return respondida();
  const pid_t pid = fork();
  if (pid == 0) _exit(TornarSe(st.st_uid) && respondida() ? 0 : 1);
  int status = -1;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The claim at `caminho` recorded as answered, as a start records it.
inline void RegistrarPosseRespondida(const std::string& pasta_programa,
                                     const std::string& caminho) {
  Respondidas registro = LerRespondidas(pasta_programa);
  vorn::RegistrarPosseRespondida(pasta_programa, caminho, registro);
}

}  // namespace vorn::test

#endif  // VORN_TESTS_APP_RESPONDIDAS_TESTE_H_
