// Failures against a real server that the test kills and starts again: the
// ones that mean the database cannot be reached are told apart from those of
// a request.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/firebird/firebird.h"
#include "tests/support/firebird_test.h"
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

// The embedded engine answers a ping too.
TEST(FirebirdEmbarcado, PingAnswers) {
  const std::string banco = vorn::test::CreateTestDatabase(TestFolder(), "ping.fdb");
  Connection conexao;
  conexao.Open(TestParams(banco));
  EXPECT_NO_THROW(conexao.Ping());
  conexao.Close();
  EXPECT_THROW(conexao.Ping(), EDatabaseError);
}

}  // namespace
}  // namespace vorn::platform::firebird
