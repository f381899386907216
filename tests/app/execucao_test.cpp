#include "app/execucao.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/configuracao_programa.h"
#include "platform/base/files.h"
#include "tests/app/pasta_programa_teste.h"
#include "tests/support/firebird_test.h"

namespace vorn {
namespace {

TEST(LerArgumentosTest, FolderAndHeadless) {
  struct Case {
    const char* nome;
    std::vector<std::string> args;
    bool aceito;
    bool headless;
    std::string pasta;
  };
  const Case cases[] = {
      {"nothing", {}, true, false, ""},
      {"both", {"--headless", "--folder", "/srv/nfse"}, true, true, "/srv/nfse"},
      {"folder first", {"--folder", "/srv/nfse", "--headless"}, true, true, "/srv/nfse"},
      {"folder without value", {"--folder"}, false, false, ""},
      {"unknown", {"--janela"}, false, false, ""},
  };
  for (const Case& k : cases) {
    std::string erro;
    const auto o = LerArgumentos(k.args, erro);
    ASSERT_EQ(o.has_value(), k.aceito) << k.nome;
    if (!o) {
      EXPECT_FALSE(erro.empty()) << k.nome;
      continue;
    }
    EXPECT_EQ(o->headless, k.headless) << k.nome;
    EXPECT_EQ(o->pasta, k.pasta) << k.nome;
  }
}

// The program as a child process on a folder of the test's own.
class ExecucaoTest : public ::testing::Test {
 protected:
  void SetUp() override { pasta_ = test::TestFolder() + "/programa/"; }
  void TearDown() override {
    SetProgramFileName("");
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Headless, or with the window on Qt's offscreen platform.
  void Iniciar(bool headless = true) {
    ForceDirectories(pasta_);
    saida_ = pasta_ + "../saida.txt";
    pid_ = fork();
    if (pid_ == 0) {
      const std::string programa = VORN_PROGRAMA;
      freopen(saida_.c_str(), "w", stderr);
      if (headless) {
        execl(programa.c_str(), programa.c_str(), "--headless", "--folder", pasta_.c_str(),
              static_cast<char*>(nullptr));
      } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(programa.c_str(), programa.c_str(), "--folder", pasta_.c_str(),
              static_cast<char*>(nullptr));
      }
      _exit(127);
    }
  }
  std::string Saida() { return FileExists(saida_) ? ReadFileBytes(saida_) : ""; }
  // Waits for the child to end (or to write `texto`); the peer is a real process.
  int Esperar() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool AguardarSaida(const std::string& texto) {
    for (int i = 0; i < 600; ++i) {
      if (Saida().find(texto) != std::string::npos) return true;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return Saida().find(texto) != std::string::npos;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void TerminarPorSinal(bool headless);
  std::string pasta_, saida_;
  pid_t pid_ = -1;
};

TEST_F(ExecucaoTest, StartUpFailureExitsWithOne) {
  Iniciar();
  EXPECT_EQ(Esperar(), 1);
  const std::string saida = Saida();
  EXPECT_NE(saida.find("Arquivo de configuração do banco de dados não encontrado"),
            std::string::npos)
      << saida;
  EXPECT_NE(saida.find("Falha na inicialização"), std::string::npos) << saida;
  EXPECT_FALSE(DirectoryExists(pasta_ + "XML"));
}

// SIGTERM ends the runner and closes the window alike: the trigger in hand
// is finished and its result written first.
void ExecucaoTest::TerminarPorSinal(bool headless) {
  const char* modo = headless ? "headless" : "window";
  test::PastaProgramaTeste p = test::CriarPastaProgramaTeste();
  pasta_ = p.pasta;
  p.campos.edtSenha = "segredo-do-certificado";
  ArquivoConfiguracao(pasta_ + "vorn-nfse.ini", pasta_ + "vorn-nfse.chave").gravaIni(p.campos);
  ForceDirectories(pasta_ + "XML/GERADAS");
  WriteFileBytes(pasta_ + "XML/GERADAS/123.txt", "");

  Iniciar(headless);
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << modo << Saida();
  ASSERT_TRUE(AguardarSaida("Disparo 123.txt")) << modo << Saida();
  kill(pid_, SIGTERM);
  EXPECT_EQ(Esperar(), 0) << modo;
  const std::string saida = Saida();
  EXPECT_NE(saida.find("Bancos de dados abertos"), std::string::npos) << modo << saida;
  EXPECT_NE(saida.find("Provedor carregado: CIGA"), std::string::npos) << modo << saida;
  EXPECT_NE(saida.find("Encerrado"), std::string::npos) << modo << saida;
  EXPECT_EQ(saida.find("segredo"), std::string::npos) << modo << saida;
  EXPECT_EQ(saida.find("teste"), std::string::npos) << modo << saida;
  for (const char* d : {"XML/PROCESSADAS", "XML/AUTORIZADAS", "XML/CANCELADAS"})
    EXPECT_TRUE(DirectoryExists(pasta_ + d)) << modo << d;
  // The send fails (no certificate), and the failure is recorded, not lost.
  EXPECT_FALSE(FileExists(pasta_ + "XML/GERADAS/123.txt")) << modo;
  const std::string resultado = ReadFileBytes(pasta_ + "XML/PROCESSADAS/123.txt");
  EXPECT_NE(resultado.find("ERRO_ENVIO_NFE="), std::string::npos) << modo << resultado;
}

TEST_F(ExecucaoTest, SigtermEndsTheRunnerWithZero) { TerminarPorSinal(true); }
TEST_F(ExecucaoTest, SigtermClosesTheWindowWithZero) { TerminarPorSinal(false); }

}  // namespace
}  // namespace vorn
