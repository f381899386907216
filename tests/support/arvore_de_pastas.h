#ifndef VORN_TESTS_SUPPORT_ARVORE_DE_PASTAS_H_
#define VORN_TESTS_SUPPORT_ARVORE_DE_PASTAS_H_

// Folders an office user may make in a folder of the program's: wide, deep
// or both.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace vorn::test {

// In `pasta`, `largura` folders side by side, each the top of a chain
// `profundidade` deep: made through descriptors, as a chain deeper than a
// path may be long is.
inline void FazerArvore(const std::string& pasta, int largura, int profundidade) {
  for (int i = 0; i < largura; ++i) {
    int fd = open(pasta.c_str(), O_RDONLY | O_DIRECTORY);
    std::string nome = "pasta-" + std::to_string(i);
    for (int nivel = 0; nivel < profundidade && fd >= 0; ++nivel) {
      mkdirat(fd, nome.c_str(), 0755);
      const int dentro = openat(fd, nome.c_str(), O_RDONLY | O_DIRECTORY);
      close(fd);
      fd = dentro;
      nome = "d";
    }
    if (fd >= 0) close(fd);
  }
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_ARVORE_DE_PASTAS_H_
