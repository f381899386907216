// The commit a build is stamped with is that of its sources only where they
// are the top of their own clone: a tarball unpacked inside another clone
// is not that clone's commit.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "tests/support/firebird_test.h"

namespace vorn {
namespace {

int Rodar(const std::string& comando) {
  return std::system((comando + " >/dev/null 2>&1").c_str());
}

TEST(VersaoDasFontes, StampedOnlyForTheTopOfTheirOwnClone) {
  const std::string raiz = test::TestFolder() + "/";
  const std::string clone = raiz + "clone";
  ForceDirectories(clone + "/fontes-do-tarball");
  WriteFileBytes(clone + "/leia.txt", "clone\n");
  WriteFileBytes(clone + "/fontes-do-tarball/CMakeLists.txt", "# fontes\n");
  // Runs git init, adds leia.txt and commits it, so the clone's top has a commit and
  // fontes-do-tarball stays untracked inside it; the identity is passed with -c on each command,
  // so no git configuration is needed.
  ASSERT_EQ(Rodar("git -C '" + clone + "' init -q && git -C '" + clone +
                  "' -c user.name=t -c user.email=t@t add leia.txt && git -C '" + clone +
                  "' -c user.name=t -c user.email=t@t commit -q -m um"),
            0);
  // One run of the script: fontes is passed as SRC, com_commit says whether the commit define must
  // be non-empty, and outro_clone is the literal text expected after the VORN_VERSAO_OUTRO_CLONE
  // define.
  struct Case {
    const char* name;
    std::string fontes;
    bool com_commit;
    const char* outro_clone;
  };
  const Case cases[] = {
      {"top_of_the_clone", clone, true, "0"},
      {"tarball_inside_the_clone", clone + "/fontes-do-tarball", false, "1"},
      {"no_git_at_all", raiz + "sem-git", false, "0"},
  };
  // The git-free folder sits directly under raiz. GIT_CEILING_DIRECTORIES below stops git's upward
  // search before raiz, so no repository around the test folder is found from here.
  ForceDirectories(raiz + "sem-git");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string saida = raiz + c.name + ".h";
    // Runs versao.cmake in CMake script mode (-P), with SRC and OUT as variables; the header it
    // writes is read back below.
    ASSERT_EQ(
        Rodar("GIT_CEILING_DIRECTORIES='" + ExcludeTrailingSlash(raiz) + "' cmake -DSRC='" +
              c.fontes + "' -DOUT='" + saida + "' -P '" VORN_SOURCE_DIR "/cmake/versao.cmake'"),
        0);
    const std::string texto = ReadFileBytes(saida);
    // A commit counts as stamped unless the header defines VORN_VERSAO_COMMIT as the empty string.
    const bool com_commit = texto.find("#define VORN_VERSAO_COMMIT \"\"") == std::string::npos;
    EXPECT_EQ(com_commit, c.com_commit) << texto;
    EXPECT_NE(texto.find(std::string("#define VORN_VERSAO_OUTRO_CLONE ") + c.outro_clone),
              std::string::npos)
        << texto;
  }
}

}  // namespace
}  // namespace vorn
