// The embedded engine, run by root, hands its lock files to a "firebird"
// user where one exists (a machine with a Firebird server). Such a machine
// is made on any machine: a child with a mount namespace of its own, in
// which /etc/passwd and /etc/group name that user.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/firebird/firebird.h"
#include "tests/support/firebird_test.h"
#include "tests/support/sem_contorno_permissoes.h"
#include "tests/support/teste_no_filho.h"

namespace vorn::platform::firebird {
namespace {

using vorn::test::TestFolder;
using vorn::test::TestParams;

constexpr gid_t kMotor = 4711;  // the "firebird" user and group of the child
constexpr int kNaoPode = 77;    // the child could not make its machine

// What a child of the test is to do, and where; read by the child.
constexpr char kPasso[] = "VORN_TESTE_PASSO";
constexpr char kPasta[] = "VORN_TESTE_PASTA";
constexpr char kTravas[] = "VORN_TESTE_TRAVAS";

// Runs step `passo` of the running test in a child (TesteNoFilho) and gives
// back what it wrote to `saida`, with its exit status.
int NoFilho(const std::string& passo, const std::string& pasta, const std::string& travas,
            std::string& saida) {
  return vorn::test::TesteNoFilho(
      {std::string(kPasso) + "=" + passo, std::string(kPasta) + "=" + pasta,
       std::string(kTravas) + "=" + travas},
      saida);
}

// In the child: /etc/passwd and /etc/group of the test's own, seen by this
// process alone.
bool MaquinaComUsuarioFirebird(const std::string& pasta, std::string& motivo) {
  const std::string passwd = pasta + "/passwd", group = pasta + "/group";
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
      mount(group.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0) {
    motivo = std::string("sem um espaço de montagens próprio: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// The child's step: the database made ("criar"), or opened by root without
// its way past permission bits, on a machine with a "firebird" user, in
// that group ("no grupo") or not ("fora"). Ends the process.
[[noreturn]] void FazerPasso(const std::string& passo) {
  const std::string pasta = std::getenv(kPasta);
  std::string texto;
  int codigo = 0;
  if (passo == "criar") {
    try {
      vorn::test::CreateTestDatabase(pasta, "usuario.fdb");
    } catch (const std::exception& e) {
      texto = e.what();
      codigo = 1;
    }
  } else if (!MaquinaComUsuarioFirebird(pasta, texto) ||
             (passo == "no grupo" && setgroups(1, &kMotor) != 0)) {
    codigo = kNaoPode;
  } else {
    setenv("FIREBIRD_LOCK", std::getenv(kTravas), 1);
    const vorn::test::SemContornoDePermissoes sem;
    try {
      Connection conexao;
      conexao.Open(TestParams(pasta + "/usuario.fdb"));
      texto = conexao.Connected() ? "aberto" : "fechado";
      conexao.Close();
    } catch (const std::exception& e) {
      texto = e.what();
    }
  }
  vorn::test::EscreverAoPai(texto);
  _exit(codigo);
}

// Root that cannot pass permission bits, outside the "firebird" group, is
// refused before the engine runs (no lock file made); in the group, by a
// supplementary group, it attaches, and the engine's lock files are that
// user's.
TEST(FirebirdEmbarcado, RootWithoutItsWayPastPermissionsNeedsTheFirebirdGroup) {
  if (const char* passo = std::getenv(kPasso)) FazerPasso(passo);
  if (geteuid() != 0) GTEST_SKIP() << "o teste é do root, que o motor trata à parte";
  const std::string pasta = TestFolder();
  WriteFileBytes(pasta + "/passwd",
                 "root:x:0:0:root:/root:/bin/sh\n"
                 "firebird:x:4711:4711::/nonexistent:/usr/sbin/nologin\n");
  WriteFileBytes(pasta + "/group", "root:x:0:\nfirebird:x:4711:\n");
  std::string saida;
  ASSERT_EQ(NoFilho("criar", pasta, "", saida), 0) << saida;

  struct Case {
    const char* nome;
    bool no_grupo;
    std::string resultado;
  };
  const Case cases[] = {
      {"outside the group", false,
       "O banco de dados embarcado, usado pelo root, entrega seus arquivos de trava ao usuário "
       "firebird, e este processo não pode abri-los: inclua o processo no grupo firebird ou use "
       "um servidor (host:caminho)"},
      {"in the group", true, "aberto"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string travas = pasta + "/travas-" + (k.no_grupo ? "grupo" : "fora");
    ForceDirectories(travas);
    saida.clear();
    const int codigo = NoFilho(k.no_grupo ? "no grupo" : "fora", pasta, travas, saida);
    if (codigo == kNaoPode) GTEST_SKIP() << saida;
    ASSERT_EQ(codigo, 0) << saida;
    EXPECT_EQ(saida, k.resultado);
    bool do_motor = false, vazia = true;
    for (const auto& f : std::filesystem::directory_iterator(travas)) {
      struct stat st {};
      vazia = false;
      do_motor = do_motor || (stat(f.path().c_str(), &st) == 0 && st.st_uid == kMotor);
    }
    EXPECT_EQ(vazia, !k.no_grupo);
    EXPECT_EQ(do_motor, k.no_grupo);
  }
}

}  // namespace
}  // namespace vorn::platform::firebird
