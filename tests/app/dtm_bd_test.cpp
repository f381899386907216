/*
 * Tests the database module that reads a two-line config.txt (registry database path, then office
 * database path) from the folder above the program folder and opens both databases from it. Each
 * test writes that file, builds a TdtmBD with fixed credentials, calls DataModuleCreate and then
 * probes lookups, the office record and the connection state. The office connection stays open,
 * while the registry connection is open only as long as some lookup result is held. Cases cover
 * missing, short, unreadable and odd config files, databases moved away and back, a lost office
 * connection and a deleted office record.
 */
#include "app/dtm_bd.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/files.h"
#include "tests/support/firebird_test.h"
#include "tests/support/sem_contorno_permissoes.h"

namespace vorn {
namespace {

namespace fb = platform::firebird;

// The same credentials go to every module built in these tests.
const CredenciaisBD kCredenciais{"SYSDBA", "teste"};

class DtmBDTest : public ::testing::Test {
 protected:
  // Each test gets fresh databases, and the program folder sits one level below them, so the
  // module must look for config.txt in the parent folder, as DatabaseFile checks.
  void SetUp() override {
    dbs_ = test::MakeTestDatabases();
    pasta_programa_ = dbs_.folder + "/programa/";
    ForceDirectories(pasta_programa_);
  }
  void EscreverConfig(const std::string& texto) {
    WriteFileBytes(dbs_.folder + "/config.txt", texto);
  }
  void EscreverConfigValida() { EscreverConfig(dbs_.cadastro + "\r\n" + dbs_.escritorio + "\r\n"); }

  test::TestDatabases dbs_;
  std::string pasta_programa_;
};

TEST_F(DtmBDTest, DatabaseFile) {
  struct Case {
    const char* name;
    bool existe;
    std::string texto;
    // Each error is a fragment expected somewhere in the exception message, not the whole text.
    const char* erro;  // empty when creation succeeds
  };
  // In extra_lines, LF endings are accepted and any line after the second is ignored.
  const Case cases[] = {
      {"missing", false, "", "não encontrado"},
      {"one_line", true, dbs_.cadastro + "\r\n", "linha 2"},
      {"empty_first_line", true, "\r\n" + dbs_.escritorio + "\r\n", "linha 1"},
      {"extra_lines", true, dbs_.cadastro + "\n" + dbs_.escritorio + "\nqualquer coisa\n", ""},
  };
  for (const Case& c : cases) {
    // The config is deleted first, so a file left by the previous case cannot satisfy a case that
    // expects none.
    DeleteFile(dbs_.folder + "/config.txt");
    if (c.existe) EscreverConfig(c.texto);
    TdtmBD modulo(pasta_programa_, kCredenciais);
    EXPECT_EQ(modulo.ArquivoConfiguracao(), dbs_.folder + "/config.txt") << c.name;
    if (*c.erro == '\0') {
      EXPECT_NO_THROW(modulo.DataModuleCreate()) << c.name;
      // Shown to open, then closed until a lookup.
      EXPECT_FALSE(modulo.CadastroConectado()) << c.name;
      // The first read of tblEsc loads the office record from the office database, and the
      // expected city comes from the test data.
      EXPECT_EQ(modulo.tblEsc().FieldByName("CIDADE").AsString(), "RIBEIRAO PRETO") << c.name;
      continue;
    }
    try {
      modulo.DataModuleCreate();
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.erro), std::string::npos) << c.name << ": " << e.Message();
    }
    // The module goes on without connections and fails at its next use.
    EXPECT_THROW(modulo.tblEsc(), fb::EDatabaseError) << c.name;
  }
}

// A database file the program cannot read is never said to be missing: it is
// named with the system's reason. Root's way past permission bits is taken
// away while the module reads it.
TEST_F(DtmBDTest, DatabaseFileThatCannotBeReadIsSaidWithItsReason) {
  const std::string arquivo = dbs_.folder + "/config.txt";
  struct Case {
    const char* name;
    // The preparar step breaks the file before the module reads it, and desfazer restores
    // permissions so the next case can rewrite the file.
    std::function<void()> preparar, desfazer;
    std::string erro;
  };
  const Case cases[] = {
      {"missing", [&] { DeleteFile(arquivo); }, [] {},
       "Arquivo de configuração do banco de dados não encontrado: " + arquivo},
      {"not readable by the program", [&] { chmod(arquivo.c_str(), 0); },
       [&] { chmod(arquivo.c_str(), 0644); },
       "O arquivo de configuração do banco de dados " + arquivo +
           " não pode ser lido pelo programa (Permission denied)"},
      {"its folder may not be searched", [&] { chmod(dbs_.folder.c_str(), 0666); },
       [&] { chmod(dbs_.folder.c_str(), 0755); },
       "O arquivo de configuração do banco de dados " + arquivo +
           " não pode ser lido pelo programa (Permission denied)"},
      {"a folder at its name",
       [&] {
         DeleteFile(arquivo);
         ForceDirectories(arquivo);
       },
       [&] { RemoveEmptyFolder(arquivo); },
       "O arquivo de configuração do banco de dados " + arquivo +
           " não pode ser lido pelo programa (Is a directory)"},
      {"a FIFO at its name",
       [&] {
         DeleteFile(arquivo);
         mkfifo(arquivo.c_str(), 0644);
       },
       [&] { DeleteFile(arquivo); },
       "O arquivo de configuração do banco de dados " + arquivo + " não é um arquivo comum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EscreverConfigValida();
    c.preparar();
    TdtmBD modulo(pasta_programa_, kCredenciais);
    std::string erro;
    {
      // The guard lives only for the call to DataModuleCreate, so desfazer and the next case run
      // with the usual rights.
      const test::SemContornoDePermissoes sem_contorno;
      try {
        modulo.DataModuleCreate();
      } catch (const Exception& e) {
        erro = e.Message();
      }
    }
    c.desfazer();
    EXPECT_EQ(erro, c.erro);
  }
}

TEST_F(DtmBDTest, Lookups) {
  EscreverConfigValida();
  TdtmBD modulo(pasta_programa_, kCredenciais);
  modulo.DataModuleCreate();

  // A key holding a quote still finds its row, so the lookup passes the quote through intact.
  auto plano = modulo.buscaPlano("ASS'TEC");
  ASSERT_FALSE((*plano)->Eof());
  EXPECT_EQ((*plano)->FieldByName("TIPO_SERVICO").AsString(), "17.01");
  // An empty key gives an empty result rather than an error.
  EXPECT_TRUE(modulo.buscaPlano("")->operator->()->IsEmpty());

  // An unknown code gives an Eof result whose fields read as empty text or zero instead of
  // raising.
  auto desconhecido = modulo.buscaTom(999);
  EXPECT_TRUE((*desconhecido)->Eof());
  EXPECT_EQ((*desconhecido)->FieldByName("NOME").AsString(), "");
  EXPECT_EQ((*desconhecido)->FieldByName("EMPRESA").AsInteger(), 0);
  auto tomador = modulo.buscaTom(1);
  EXPECT_EQ((*tomador)->FieldByName("NOME").AsString(), "Padaria São João Ltda");
}

TEST_F(DtmBDTest, RegistryConnectionFollowsItsResults) {
  EscreverConfigValida();
  TdtmBD modulo(pasta_programa_, kCredenciais);
  modulo.DataModuleCreate();
  EXPECT_FALSE(modulo.CadastroConectado());
  // The registry connection stays open while either result is held and closes only when the last
  // one is released.
  auto primeiro = modulo.buscaTom(1);
  auto segundo = modulo.buscaTom(2);
  primeiro.reset();
  EXPECT_TRUE(modulo.CadastroConectado());
  segundo.reset();
  EXPECT_FALSE(modulo.CadastroConectado());
  auto de_novo = modulo.buscaTom(2);
  EXPECT_TRUE(modulo.CadastroConectado());
  EXPECT_EQ((*de_novo)->FieldByName("CNPJ").AsString(), "09876543000141");
  // The office connection stays open throughout.
  EXPECT_NO_THROW(modulo.cntPelnar());
}

// Only a database that cannot be reached fails the check. A registry
// database file moved away is reached and fails otherwise: left to the
// trigger, whose lookup raises naming it; once it is back it opens again.
TEST_F(DtmBDTest, AvailabilityFailsOnlyForADatabaseOutOfReach) {
  EscreverConfigValida();
  TdtmBD modulo(pasta_programa_, kCredenciais);
  std::string motivo;
  // Before DataModuleCreate nothing is open, and the reason names the config file.
  EXPECT_FALSE(modulo.Disponivel(motivo));
  EXPECT_NE(motivo.find("config.txt"), std::string::npos) << motivo;
  modulo.DataModuleCreate();
  // With the registry file moved away, Disponivel still reports success, because only the lookup
  // fails.
  std::filesystem::rename(dbs_.cadastro, dbs_.cadastro + ".fora");
  motivo.clear();
  EXPECT_TRUE(modulo.Disponivel(motivo)) << motivo;
  try {
    modulo.buscaTom(1);
    ADD_FAILURE() << "no failure";
  } catch (const fb::EDatabaseError& e) {
    EXPECT_NE(e.Message().find(dbs_.cadastro), std::string::npos) << e.Message();
  }
  std::filesystem::rename(dbs_.cadastro + ".fora", dbs_.cadastro);
  EXPECT_TRUE(modulo.Disponivel(motivo)) << motivo;
  // The failed lookup leaves the registry connection closed, so the next lookup reopens it.
  EXPECT_FALSE(modulo.CadastroConectado());
  EXPECT_EQ((*modulo.buscaTom(1))->FieldByName("NOME").AsString(), "Padaria São João Ltda");
}

// The office connection closed (a lost server) opens again at its next use:
// with the database file moved away that use raises naming the file; once
// it is back the office record reads again.
TEST_F(DtmBDTest, ClosedOfficeConnectionOpensAgainAtItsNextUse) {
  EscreverConfigValida();
  TdtmBD modulo(pasta_programa_, kCredenciais);
  modulo.DataModuleCreate();
  // Closing the office connection by hand stands for a lost server.
  modulo.cntPelnar().Close();
  std::filesystem::rename(dbs_.escritorio, dbs_.escritorio + ".fora");
  try {
    modulo.ReabrirTblEsc();
    ADD_FAILURE() << "no failure";
  } catch (const fb::EDatabaseError& e) {
    EXPECT_NE(e.Message().find(dbs_.escritorio), std::string::npos) << e.Message();
  }
  std::filesystem::rename(dbs_.escritorio + ".fora", dbs_.escritorio);
  modulo.ReabrirTblEsc();
  EXPECT_EQ(modulo.tblEsc().FieldByName("CIDADE").AsString(), "RIBEIRAO PRETO");
  EXPECT_TRUE(modulo.cntPelnar().Connected());
}

// Without the office record nothing can be built: reading it raises, naming
// the table; the databases still count as reachable.
TEST_F(DtmBDTest, MissingOfficeRecordRaisesNamingItsTable) {
  EscreverConfigValida();
  TdtmBD modulo(pasta_programa_, kCredenciais);
  modulo.DataModuleCreate();
  modulo.cntPelnar().Execute("delete from ESCRITORIO");
  // The failure is checked twice, so a missing record raises again on each attempt and is never
  // cached as read.
  for (int vez = 0; vez < 2; ++vez) {
    try {
      modulo.ReabrirTblEsc();
      ADD_FAILURE() << "no failure";
    } catch (const fb::EDatabaseError& e) {
      EXPECT_EQ(e.Message(), "Registro do escritório não encontrado na tabela ESCRITORIO");
    }
  }
  EXPECT_THROW(modulo.tblEsc(), fb::EDatabaseError);
  std::string motivo;
  EXPECT_TRUE(modulo.Disponivel(motivo)) << motivo;
}

TEST_F(DtmBDTest, OfficeRecordIsReadAgainOnRequest) {
  EscreverConfigValida();
  TdtmBD modulo(pasta_programa_, kCredenciais);
  modulo.DataModuleCreate();
  // Field names match regardless of case, because Perc_iss and PERC_ISS read the same column.
  EXPECT_EQ(modulo.tblEsc().FieldByName("Perc_iss").AsFloat(), 5.0);
  modulo.cntPelnar().Execute("update ESCRITORIO set PERC_ISS = ?", {2.5});
  // tblEsc keeps the values read earlier, and only ReabrirTblEsc fetches the updated row.
  EXPECT_EQ(modulo.tblEsc().FieldByName("PERC_ISS").AsFloat(), 5.0);
  modulo.ReabrirTblEsc();
  EXPECT_EQ(modulo.tblEsc().FieldByName("PERC_ISS").AsFloat(), 2.5);
}

}  // namespace
}  // namespace vorn
