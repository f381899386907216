// Failures against a real server that the test kills and starts again: the
// ones that mean the database cannot be reached are told apart from those of
// a request.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/firebird/firebird.h"
#include "tests/support/firebird_test.h"
#include "tests/support/sem_contorno_permissoes.h"
#include "tests/support/servidor_firebird.h"

namespace vorn::platform::firebird {
namespace {

using vorn::test::ServidorFirebird;
using vorn::test::TestFolder;
using vorn::test::TestParams;

class FirebirdServidorTest : public ::testing::Test {
 public:
  void SetUp() override {
    pasta_ = TestFolder();
    servidor_ = std::make_unique<ServidorFirebird>(pasta_ + "/servidor");
    std::string erro;
    ASSERT_TRUE(servidor_->Preparar(erro)) << erro;
    ASSERT_TRUE(servidor_->Iniciar()) << servidor_->Log();
    banco_ = servidor_->Nome(pasta_ + "/banco.fdb");
    CreateDatabase(TestParams(banco_), "WIN1252", /*forced_writes=*/false);
  }

  void Reiniciar() {
    servidor_->Parar();
    ASSERT_TRUE(servidor_->Iniciar()) << servidor_->Log();
  }

  std::string pasta_, banco_;
  std::unique_ptr<ServidorFirebird> servidor_;
};

TEST_F(FirebirdServidorTest, UnreachableIsToldApartFromAFailedRequest) {
  struct Case {
    const char* name;
    // Does the failing call on an open connection to the server.
    std::function<void(FirebirdServidorTest&, Connection&)> falha;
    bool inacessivel;
  };
  const Case cases[] = {
      {"query after a restart",
       [](FirebirdServidorTest& t, Connection& c) {
         t.Reiniciar();
         c.Query("select 1 from RDB$DATABASE");
       },
       true},
      {"ping after a restart",
       [](FirebirdServidorTest& t, Connection& c) {
         t.Reiniciar();
         c.Ping();
       },
       true},
      {"open while the server is down",
       [](FirebirdServidorTest& t, Connection&) {
         t.servidor_->Parar();
         Connection outra;
         outra.Open(TestParams(t.banco_));
       },
       true},
      {"unknown table", [](FirebirdServidorTest&, Connection& c) { c.Query("select * from NADA"); },
       false},
      {"missing database file",
       [](FirebirdServidorTest& t, Connection&) {
         Connection outra;
         outra.Open(TestParams(t.servidor_->Nome(t.pasta_ + "/nao-existe.fdb")));
       },
       false},
      {"wrong password",
       [](FirebirdServidorTest& t, Connection&) {
         ConnectionParams p = TestParams(t.banco_);
         p.password = "errada";
         Connection outra;
         outra.Open(p);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!servidor_->Atendendo()) {
      ASSERT_TRUE(servidor_->Iniciar()) << servidor_->Log();
    }
    Connection conexao;
    conexao.Open(TestParams(banco_));
    conexao.Ping();
    try {
      c.falha(*this, conexao);
      ADD_FAILURE() << "no failure";
    } catch (const EDatabaseUnavailable& e) {
      EXPECT_TRUE(c.inacessivel) << e.Message();
    } catch (const EDatabaseError& e) {
      EXPECT_FALSE(c.inacessivel) << e.Message();
    }
  }
  // Opened again once the server is back.
  if (!servidor_->Atendendo()) {
    ASSERT_TRUE(servidor_->Iniciar()) << servidor_->Log();
  }
  Connection conexao;
  conexao.Open(TestParams(banco_));
  EXPECT_EQ(conexao.Query("select 1 as UM from RDB$DATABASE")->FieldByName("UM").AsInteger(), 1);
}

// A frozen server (SIGSTOP): a call on an open connection waits and shows
// as pending on its database; an attachment gives up after the connect
// time-out as unreachable; once the server is resumed the call returns and
// the database counts as answering.
TEST_F(FirebirdServidorTest, FrozenServerLeavesCallsPendingAndAttachmentsTimeOut) {
  Connection conexao;
  conexao.Open(TestParams(banco_));
  const auto antes = std::chrono::steady_clock::now();
  servidor_->Congelar();
  std::atomic<bool> respondeu{false};
  std::thread ping([&] {
    try {
      conexao.Ping();
      respondeu = true;
    } catch (const Exception& e) {
      ADD_FAILURE() << e.Message();
    }
  });
  const auto pendente = [&] {
    for (const PendingCall& c : PendingCalls())
      if (c.database == banco_) return true;
    return false;
  };
  for (int i = 0; i < 12000 && !pendente(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(pendente());
  try {
    Connection outra;
    outra.Open(TestParams(banco_));
    ADD_FAILURE() << "no failure";
  } catch (const EDatabaseUnavailable& e) {
    EXPECT_NE(e.Message().find("o servidor não respondeu em " +
                               std::to_string(kConnectTimeoutSeconds) + " s"),
              std::string::npos)
        << e.Message();
  }
  EXPECT_FALSE(respondeu);
  EXPECT_LT(LastAnswer(banco_), antes);
  servidor_->Descongelar();
  ping.join();
  EXPECT_TRUE(respondeu);
  EXPECT_FALSE(pendente());
  EXPECT_GT(LastAnswer(banco_), antes);
}

// Paths are UTF-8 bytes whatever the process locale: a database under an
// accented folder is made and opened in the C locale, by the embedded engine
// and through a server.
TEST(FirebirdCaminhos, AccentedPathInTheCLocale) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  const std::string pasta = TestFolder();
  ServidorFirebird servidor(pasta + "/servidor");
  std::string erro;
  ASSERT_TRUE(servidor.Preparar(erro)) << erro;
  ASSERT_TRUE(servidor.Iniciar()) << servidor.Log();
  struct Case {
    const char* name;
    bool server;
  };
  const Case cases[] = {{"embedded", false}, {"through a server", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dados = pasta + "/escritório/" + c.name;
    ASSERT_TRUE(ForceDirectories(dados));
    const std::string caminho = dados + "/ação.fdb";
    const std::string banco = c.server ? servidor.Nome(caminho) : caminho;
    CreateDatabase(TestParams(banco), "WIN1252", /*forced_writes=*/false);
    EXPECT_TRUE(FileExists(caminho));
    Connection conexao;
    conexao.Open(TestParams(banco));
    EXPECT_EQ(conexao.Query("select 1 as UM from RDB$DATABASE")->FieldByName("UM").AsInteger(), 1);
  }
}

// The embedded engine answers a ping too.
TEST(FirebirdEmbarcado, PingAnswers) {
  const std::string banco = vorn::test::CreateTestDatabase(TestFolder(), "ping.fdb");
  Connection conexao;
  conexao.Open(TestParams(banco));
  EXPECT_NO_THROW(conexao.Ping());
  conexao.Close();
  EXPECT_THROW(conexao.Ping(), EDatabaseError);
}

// A lock file the process cannot open would make the embedded engine end
// the process: the attachment is refused first, with the file named. A
// server's database is not the engine's business.
TEST(FirebirdEmbarcado, UnusableLockFileIsRefusedBeforeTheEngine) {
  const std::string pasta = TestFolder();
  const std::string banco = vorn::test::CreateTestDatabase(pasta, "trava.fdb");
  const std::string travas = pasta + "/travas";
  ForceDirectories(travas);
  WriteFileBytes(travas + "/fb_init", "");
  ASSERT_EQ(chmod((travas + "/fb_init").c_str(), 0), 0);
  const std::string antes = std::getenv("FIREBIRD_LOCK");
  setenv("FIREBIRD_LOCK", travas.c_str(), 1);
  {
    vorn::test::SemContornoDePermissoes sem;
    Connection conexao;
    try {
      conexao.Open(TestParams(banco));
      ADD_FAILURE() << "no failure";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(e.Message().find("trava"), std::string::npos) << e.Message();
      // Where a "firebird" user exists, refused before the folder is read.
      if (getpwnam("firebird") == nullptr) {
        EXPECT_NE(e.Message().find(travas + "/fb_init"), std::string::npos) << e.Message();
      }
    }
    EXPECT_FALSE(conexao.Connected());
    EXPECT_THROW(CreateDatabase(TestParams(pasta + "/novo.fdb"), "WIN1252"), EDatabaseError);
    try {
      conexao.Open(
          TestParams("127.0.0.1/" + std::to_string(vorn::testing::ClosedPort()) + ":" + banco));
      ADD_FAILURE() << "no failure";
    } catch (const EDatabaseUnavailable&) {
    }
  }
  setenv("FIREBIRD_LOCK", antes.c_str(), 1);
}

}  // namespace
}  // namespace vorn::platform::firebird
