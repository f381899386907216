#ifndef VORN_TESTS_SUPPORT_PASTA_RASCUNHO_H_
#define VORN_TESTS_SUPPORT_PASTA_RASCUNHO_H_

// A fresh scratch folder under the test binary's VORN_TEST_TMP.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/files.h"

namespace vorn::test {

// A mount point as mountinfo writes it ("\040" for a space), decoded.
inline std::string PontoDecodificado(const std::string& escrito) {
  std::string ponto;
  for (size_t i = 0; i < escrito.size(); ++i) {
    const bool octal = escrito[i] == '\\' && i + 3 < escrito.size() &&
                       std::all_of(escrito.begin() + i + 1, escrito.begin() + i + 4,
                                   [](char c) { return c >= '0' && c <= '7'; });
    if (!octal) {
      ponto += escrito[i];
      continue;
    }
    ponto += static_cast<char>(std::stoi(escrito.substr(i + 1, 3), nullptr, 8));
    i += 3;
  }
  return ponto;
}

// The mount points at `pasta` or below it, the deepest first.
inline std::vector<std::string> MontagensEm(const std::string& pasta) {
  std::error_code erro;
  std::string raiz = std::filesystem::weakly_canonical(pasta, erro).string();
  // A dead share's mount point itself answers nothing.
  if (erro) raiz = pasta;
  raiz = ExcludeTrailingSlash(raiz);
  std::vector<std::string> pontos;
  std::ifstream tabela("/proc/self/mountinfo");
  for (std::string linha; std::getline(tabela, linha);) {
    // "id parent major:minor root point options ...": the fifth field.
    size_t inicio = 0;
    for (int campo = 0; campo < 4 && inicio != std::string::npos; ++campo)
      inicio = linha.find(' ', inicio) + 1;
    if (inicio == 0) continue;
    const std::string ponto =
        PontoDecodificado(linha.substr(inicio, linha.find(' ', inicio) - inicio));
    if (ponto == raiz || ponto.starts_with(raiz + "/")) pontos.push_back(ponto);
  }
  std::sort(pontos.begin(), pontos.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return pontos;
}

// `pasta` and all in it removed. A run killed by a time limit leaves its
// mounts there (a tmpfs, a FUSE share whose daemon died): they go first,
// lazily, or the removal fails on them.
inline void Remover(const std::string& pasta) {
  // Mounts stacked on one point come off one per round.
  for (bool tirou = true; tirou;) {
    tirou = false;
    for (const std::string& ponto : MontagensEm(pasta))
      tirou = ::umount2(ponto.c_str(), MNT_DETACH) == 0 || tirou;
  }
  std::filesystem::remove_all(pasta);
}

// `name` below VORN_TEST_TMP, emptied and made.
inline std::string Scratch(const std::string& name) {
  std::string dir = PathJoin(VORN_TEST_TMP, name);
  Remover(dir);
  EXPECT_TRUE(ForceDirectories(dir));
  return dir;
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_PASTA_RASCUNHO_H_
