#ifndef VORN_TESTS_SUPPORT_LIGACAO_DE_OUTRO_H_
#define VORN_TESTS_SUPPORT_LIGACAO_DE_OUTRO_H_

// A folder the program uses swapped for a symbolic link of a given owner, as
// a user of a shared folder could do, and put back.

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace vorn::test {

// `caminho` moved away (to `caminho`.real), when there, and a link to
// `alvo` put in its place, made by `dono`.
inline void TrocarPorLigacao(const std::string& caminho, const std::string& alvo, uid_t dono) {
  namespace fs = std::filesystem;
  if (fs::exists(fs::symlink_status(caminho))) fs::rename(caminho, caminho + ".real");
  ASSERT_EQ(::symlink(alvo.c_str(), caminho.c_str()), 0) << caminho;
  ASSERT_EQ(::lchown(caminho.c_str(), dono, dono), 0) << caminho;
}

// The link at `caminho` removed and what it took the place of put back.
inline void DesfazerLigacao(const std::string& caminho) {
  ASSERT_EQ(::unlink(caminho.c_str()), 0) << caminho;
  std::filesystem::rename(caminho + ".real", caminho);
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_LIGACAO_DE_OUTRO_H_
