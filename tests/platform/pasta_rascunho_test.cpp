// The tests' scratch folder (tests/support/pasta_rascunho.h) is made afresh
// whatever a killed run of the same test left mounted in it.

#include "tests/support/pasta_rascunho.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/files.h"
#include "tests/support/tmpfs_montado.h"

namespace vorn {
namespace {

// `montar` run in a child that is then killed, as ctest's time limit kills
// a test: what it mounted stays. False when the child could not mount.
bool MontarEMorrer(const std::function<bool()>& montar) {
  int tubo[2];
  if (::pipe(tubo) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(tubo[0]);
    const char r = montar() ? 1 : 0;
    (void)!::write(tubo[1], &r, 1);
    ::pause();
    _exit(0);
  }
  ::close(tubo[1]);
  char r = 0;
  const bool montou = ::read(tubo[0], &r, 1) == 1 && r == 1;
  ::close(tubo[0]);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return montou;
}

// A tmpfs on `pasta` with a file in it, never unmounted.
bool Tmpfs(const std::string& pasta) {
  auto* montagem = new test::TmpfsMontado(pasta, "size=64k");
  if (!montagem->Montado()) return false;
  WriteFileBytes(pasta + "/dentro", "x");
  return true;
}

// A share whose daemon was killed: its calls fail with ENOTCONN.
bool CompartilhamentoMorto(const std::string& pasta) {
  auto* share = new test::BindfsDerrubavel(pasta + ".origem", pasta);
  if (!share->Montado()) return false;
  WriteFileBytes(pasta + "/dentro", "x");
  share->Derrubar();
  struct stat st {};
  return ::stat(pasta.c_str(), &st) != 0 && errno == ENOTCONN;
}

TEST(PastaRascunho, MontagensDeixadasPorUmTesteMortoSaemAntes) {
  if (::geteuid() != 0) GTEST_SKIP() << "o teste monta: pede o root";
  struct Case {
    const char* nome;
    const char* dentro;  // the mount point, below the scratch folder
    std::function<bool(const std::string&)> montar;
    int vezes;  // mounted that many times on the same point
    bool fuse = false;
  };
  const Case cases[] = {
      {"tmpfs", "a/XML", Tmpfs, 1},
      {"tmpfs on a tmpfs", "XML", Tmpfs, 2},
      {"tmpfs in a tmpfs", "XML", [](const std::string& p) { return Tmpfs(p) && Tmpfs(p + "/b"); },
       1},
      {"a space and a tab in the name", "pasta com\tespaço", Tmpfs, 1},
      {"share whose daemon died", "share", CompartilhamentoMorto, 1, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    // As the tests that mount with FUSE, none where it cannot be used.
    if (k.fuse && ::access("/dev/fuse", R_OK | W_OK) != 0) continue;
    const std::string dir = test::Scratch("rascunho");
    const std::string ponto = dir + "/" + k.dentro;
    for (int vez = 0; vez < k.vezes; ++vez) {
      const bool montou = MontarEMorrer([&] { return k.montar(ponto); });
      ASSERT_TRUE(montou) << ponto;
    }
    ASSERT_FALSE(test::MontagensEm(dir).empty());

    EXPECT_EQ(test::Scratch("rascunho"), dir);
    EXPECT_TRUE(test::MontagensEm(dir).empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir));
  }
}

}  // namespace
}  // namespace vorn
