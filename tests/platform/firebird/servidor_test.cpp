// Failures against a real server that the test kills and starts again: the
// ones that mean the database cannot be reached are told apart from those of
// a request.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/firebird/firebird.h"
#include "tests/support/firebird_test.h"
#include "tests/support/ligacao_de_outro.h"
#include "tests/support/locale_latin1.h"
#include "tests/support/outro_usuario.h"
#include "tests/support/sem_contorno_permissoes.h"
#include "tests/support/servidor_firebird.h"
#include "tests/support/teste_no_filho.h"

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

// A thread with its calls aside: what they return and raise comes back to it
// as made there; one held by a frozen server leaves the thread to its wait,
// which sees the call pending, and the call returns once the server is
// resumed.
TEST_F(FirebirdServidorTest, CallsAsideLeaveTheirThreadToItsWait) {
  Connection conexao;
  conexao.Open(TestParams(banco_));
  const auto pendente = [&] {
    for (const PendingCall& c : PendingCalls())
      if (c.database == banco_) return true;
    return false;
  };
  std::atomic<bool> viu_pendente{false};
  const CallsAside a_parte([&](const std::function<bool()>& feita) {
    while (!feita()) {
      if (pendente()) {
        viu_pendente = true;
        servidor_->Descongelar();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  EXPECT_EQ(conexao.Query("select 1 as UM from RDB$DATABASE")->FieldByName("UM").AsInteger(), 1);
  try {
    conexao.Query("select * from NADA");
    ADD_FAILURE() << "no failure";
  } catch (const EDatabaseUnavailable& e) {
    ADD_FAILURE() << e.Message();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find("NADA"), std::string::npos) << e.Message();
  }
  servidor_->Congelar();
  // Only against a hang: a call that holds its thread is never seen by the
  // wait, and the server is resumed here.
  std::atomic<bool> fim{false};
  std::thread guarda([&] {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fim && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    servidor_->Descongelar();
  });
  conexao.Ping();
  fim = true;
  guarda.join();
  EXPECT_TRUE(viu_pendente);
  EXPECT_FALSE(pendente());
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

// What a child of Latin1FolderInALatin1Locale does, and where.
constexpr char kOrdem[] = "VORN_TESTE_ORDEM";  // "utf-8" or "latin-1": which kind of name first
constexpr char kPasta[] = "VORN_TESTE_PASTA";
constexpr char kServidor[] = "VORN_TESTE_SERVIDOR";  // the test server's "host/port:"

// A database of that test: its folder as the office names it, embedded or
// on the server, and the folder its file lands in.
struct BancoLatin1 {
  const char* nome;
  const char* pasta;
  bool servidor;
  const char* onde;
};
const BancoLatin1 kBancosLatin1[] = {
    {"embedded, UTF-8 folder", "escritório", false, "escritório"},
    {"on a server, UTF-8 folder", "escritório", true, "escritório"},
    {"embedded, Latin-1 folder", "escrit\xF3rio", false, "escrit\xF3rio"},
    // The server gets the name's characters, and names its file in its own
    // UTF-8.
    {"on a server, Latin-1 folder", "escrit\xF3rio", true, "escritório"},
};
// A file missing from the Latin-1 folder, embedded or on the server.
const char* const kFaltando[] = {"missing file, embedded", "missing file, on a server"};
// Server paths with characters Latin-1 lacks: refused before the library is
// called, so before any connection, saying why and what to do.
struct ForaDoLatin1 {
  const char* nome;
  const char* pasta;
  const char* caracteres;  // as the refusal lists them
};
const ForaDoLatin1 kForaDoLatin1[] = {
    {"on a server, a euro sign Latin-1 lacks", "€", "o caractere \"€\""},
    {"on a server, en dashes Latin-1 lacks", "2024–2025 – escritório", "o caractere \"–\""},
};
constexpr char kNaoExiste[] = "/escrit\xF3rio/nao-existe.fdb";

std::string ArquivoLatin1(const BancoLatin1& b) {
  return "banco-" + std::to_string(&b - kBancosLatin1) + ".fdb";
}

// In the child, under the Latin-1 locale: each database made and opened, in
// the order asked, then the failures; gives each outcome as "<case>\x1F<ok
// or the message>\x1E".
[[noreturn]] void AbrirNoLocaleLatin1(const std::string& ordem) {
  const std::string pasta = std::string(std::getenv(kPasta)) + "/" + ordem;
  const std::string servidor = std::getenv(kServidor);
  std::vector<const BancoLatin1*> bancos;
  for (const BancoLatin1& b : kBancosLatin1) bancos.push_back(&b);
  if (ordem == "latin-1") std::reverse(bancos.begin(), bancos.end());
  std::string saida;
  const auto tentar = [&saida](const std::string& nome, const std::function<void()>& passo) {
    std::string resultado = "ok";
    try {
      passo();
    } catch (const Exception& e) {
      resultado = e.Message();
    }
    saida += nome + "\x1F" + resultado + "\x1E";
  };
  for (const BancoLatin1* b : bancos) {
    const std::string caminho = pasta + "/" + b->pasta + "/" + ArquivoLatin1(*b);
    const std::string banco = b->servidor ? servidor + caminho : caminho;
    tentar(b->nome, [&banco] {
      CreateDatabase(TestParams(banco), "WIN1252", /*forced_writes=*/false);
      Connection conexao;
      conexao.Open(TestParams(banco));
      conexao.Query("select 1 from RDB$DATABASE");
    });
  }
  for (const bool no_servidor : {false, true}) {
    tentar(kFaltando[no_servidor], [&] {
      Connection conexao;
      conexao.Open(TestParams((no_servidor ? servidor : std::string()) + pasta + kNaoExiste));
    });
  }
  for (const ForaDoLatin1& f : kForaDoLatin1) {
    tentar(f.nome, [&] {
      Connection conexao;
      conexao.Open(TestParams(servidor + pasta + "/" + f.pasta + "/banco.fdb"));
    });
  }
  vorn::test::EscreverAoPai(saida);
  _exit(0);
}

// Under a Latin-1 locale (as pt_BR.ISO-8859-1), a folder named in its bytes
// opens, and so does one named in UTF-8, whichever kind of name a process
// meets first: the library fixes the charset of names at its first call.
// Each order runs in a process of its own. Embedded, a file opens by the
// name's bytes; a server gets a Latin-1 name's characters. A failure quotes
// the folder as the office gave it. A server path with a character Latin-1
// lacks is refused before it reaches the library, saying why and what to
// do. A server run under LANG=C refuses an accented path, saying to run it
// under a UTF-8 locale.
TEST(FirebirdCaminhos, Latin1FolderInALatin1Locale) {
  if (const char* ordem = std::getenv(kOrdem)) AbrirNoLocaleLatin1(ordem);
  const std::string pasta = TestFolder();
  std::string motivo;
  if (!vorn::test::FazerLocaleLatin1(pasta + "/locale", motivo)) GTEST_SKIP() << motivo;
  ServidorFirebird servidor(pasta + "/servidor");
  ASSERT_TRUE(servidor.Preparar(motivo)) << motivo;
  ASSERT_TRUE(servidor.Iniciar()) << servidor.Log();
  const std::string prefixo_servidor = servidor.Nome("");
  for (const std::string ordem : {"utf-8", "latin-1"}) {
    SCOPED_TRACE(ordem + " first");
    const std::string aqui = pasta + "/" + ordem;
    for (const char* f : {"escritório", "escrit\xF3rio"}) ForceDirectories(aqui + "/" + f);
    std::string saida;
    ASSERT_EQ(vorn::test::TesteNoFilho(
                  {std::string(kOrdem) + "=" + ordem, std::string(kPasta) + "=" + pasta,
                   std::string(kServidor) + "=" + prefixo_servidor, "LOCPATH=" + pasta + "/locale",
                   std::string("LC_ALL=") + vorn::test::kLocaleLatin1},
                  saida),
              0)
        << saida;
    std::map<std::string, std::string> resultado;
    for (size_t de = 0, fim; (fim = saida.find('\x1E', de)) != std::string::npos; de = fim + 1) {
      const std::string registro = saida.substr(de, fim - de);
      const size_t sep = registro.find('\x1F');
      resultado[registro.substr(0, sep)] = registro.substr(sep + 1);
    }
    for (const BancoLatin1& b : kBancosLatin1) {
      SCOPED_TRACE(b.nome);
      EXPECT_EQ(resultado[b.nome], "ok");
      for (const char* f : {"escritório", "escrit\xF3rio"})
        EXPECT_EQ(FileExists(aqui + "/" + f + "/" + ArquivoLatin1(b)), std::string(f) == b.onde)
            << f;
    }
    for (const bool no_servidor : {false, true}) {
      const std::string faltando = aqui + kNaoExiste;
      const std::string& falha = resultado[kFaltando[no_servidor]];
      EXPECT_TRUE(falha.starts_with("Erro ao conectar ao banco de dados " +
                                    (no_servidor ? prefixo_servidor : "") + faltando + ": "))
          << falha;
      EXPECT_NE(falha.find("for file \"" + faltando + "\""), std::string::npos) << falha;
    }
    for (const ForaDoLatin1& f : kForaDoLatin1) {
      EXPECT_EQ(resultado[f.nome],
                "Erro ao conectar ao banco de dados " + prefixo_servidor + aqui + "/" + f.pasta +
                    "/banco.fdb: o caminho tem " + f.caracteres +
                    ", que o locale do programa, pt_BR.ISO-8859-1 (conjunto de caracteres "
                    "ISO-8859-1), não tem, e a biblioteca do Firebird não o aceita: inicie o "
                    "programa sob um locale UTF-8 (como LANG=C.UTF-8), se nenhuma pasta de banco "
                    "de dados tiver o nome em ISO-8859-1, ou digite o caminho de novo sem esse "
                    "caractere")
          << f.nome;
    }
  }
  ASSERT_TRUE(servidor.Iniciar("C")) << servidor.Log();
  const std::string banco = servidor.Nome(pasta + "/utf-8/escritório/ação.fdb");
  try {
    Connection conexao;
    conexao.Open(TestParams(banco));
    ADD_FAILURE() << "no failure";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().starts_with("Erro ao conectar ao banco de dados " + banco + ": "))
        << e.Message();
    EXPECT_NE(e.Message().find("Cannot transliterate character between character sets"),
              std::string::npos)
        << e.Message();
    EXPECT_TRUE(
        e.Message().ends_with(": o servidor Firebird precisa rodar sob um locale UTF-8 "
                              "(como LANG=C.UTF-8) para abrir um caminho com acentos"))
        << e.Message();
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
// Another user's link there is no file the program uses either.
TEST(FirebirdEmbarcado, UnusableLockFileIsRefusedBeforeTheEngine) {
  const std::string pasta = TestFolder();
  const std::string banco = vorn::test::CreateTestDatabase(pasta, "trava.fdb");
  struct Case {
    const char* nome;
    std::function<void(const std::string& arquivo)> fazer;
    const char* dito;  // said of the file, besides its name
  };
  const Case cases[] = {
      {"a file it cannot open",
       [](const std::string& a) {
         WriteFileBytes(a, "");
         ASSERT_EQ(chmod(a.c_str(), 0), 0);
       },
       ""},
      {"another user's link",
       [](const std::string& a) {
         WriteFileBytes(a + ".alvo", "");
         vorn::test::TrocarPorLigacao(a, a + ".alvo", vorn::test::kOutroUsuario);
       },
       " é de outro usuário"},
  };
  const std::string antes = std::getenv("FIREBIRD_LOCK");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string travas = pasta + "/travas-" + std::to_string(&k - cases);
    ForceDirectories(travas);
    ASSERT_NO_FATAL_FAILURE(k.fazer(travas + "/fb_init"));
    setenv("FIREBIRD_LOCK", travas.c_str(), 1);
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
        EXPECT_NE(e.Message().find(k.dito), std::string::npos) << e.Message();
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
