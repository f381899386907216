// Triggers that the program refuses while it builds the note: the result
// file says why, nothing reaches the municipality and the Curitiba lot
// counter stays where it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"
#include "platform/firebird/firebird.h"
#include "tests/app/e2e/programa_na_pasta.h"
#include "tests/support/firebird_test.h"

namespace vorn {
namespace {

class RecusaNaMontagem : public ProgramaNaPasta {
 protected:
  // Line `n` (1: registry, 2: office) of the database file.
  std::string Banco(int n) const {
    std::string config = ReadFileBytes(raiz_ + "config.txt");
    if (n == 2) config = config.substr(config.find('\n') + 1);
    return Trim(config.substr(0, config.find('\n')));
  }
  // Runs `sql` on database `n`, released afterwards: the embedded engine
  // lets one process at a time open a file.
  void Executar(int n, const std::string& sql) const {
    if (sql.empty()) return;
    platform::firebird::Connection c;
    c.Open(test::TestParams(Banco(n)));
    test::RunScript(c, sql);
  }
  // An office in Curitiba issues in that city's municipality: served here
  // by the mock, as the first test municipality is.
  void EmCuritiba() const {
    const std::string cidades = raiz_ + "ini/Cidades.ini";
    const std::string texto = ReadFileBytes(cidades);
    const size_t inicio = texto.find("[9999901]");
    const size_t fim = texto.find("\n\n", inicio);
    ASSERT_NE(fim, std::string::npos) << texto;
    WriteFileBytes(cidades,
                   texto + "\n[4106902]" + texto.substr(inicio + 9, fim - inicio - 9) + "\n");
  }
  int64_t NumLote() const {
    platform::firebird::Connection c;
    c.Open(test::TestParams(Banco(2)));
    return c.Query("select NUM_LOTE from ESCRITORIO")->FieldByName("NUM_LOTE").AsInteger();
  }
};

TEST_F(RecusaNaMontagem, RefusedTriggerSendsNothingAndSaysWhy) {
  struct Case {
    const char* nome;
    Municipio municipio;
    const char* roteiro;
    const char* escritorio;  // SQL on the office database
    const char* cadastro;    // SQL on the registry database
    bool curitiba;           // the office's city is Curitiba
    const char* erro;
  };
  const Case cases[] = {
      {"client missing from the registry, ABRASF 1", kCiga, "abrasf1_enviar.json",
       "update NFSE set CLIENTE = 999 where NUMERONF = 123;", "", false,
       "Cliente 999 não encontrado na tabela EMPRESA"},
      {"client missing from the registry, ABRASF 2", kBelford, "abrasf2_enviar.json",
       "update NFSE set CLIENTE = 999 where NUMERONF = 123;", "", false,
       "Cliente 999 não encontrado na tabela EMPRESA"},
      {"every text of the client empty", kBelford, "abrasf2_enviar.json", "",
       "update EMPRESA set CNPJ = '', CMC = '', IE = '', NOME = '', ENDERECO = '', NUMERO = '', "
       "COMPLEMENTO = '', BAIRRO = '', COD_MUN_IBGE = '', UF = '', CEP = '', FONE = '', "
       "E_MAIL = '' where EMPRESA = 1;",
       false, "Cliente 1 sem NOME nem CNPJ na tabela EMPRESA"},
      {"client missing, office in Curitiba", kCiga, "abrasf1_enviar.json",
       "update NFSE set CLIENTE = 999 where NUMERONF = 123; "
       "update ESCRITORIO set CIDADE = 'CURITIBA';",
       "", true, "Cliente 999 não encontrado na tabela EMPRESA"},
      {"rate of five places as a fraction, office in Curitiba", kCiga, "abrasf1_enviar.json",
       "update ESCRITORIO set CIDADE = 'CURITIBA', PERC_ISS = 2.795;", "", true,
       "Alíquota de ISS de 2,795% não cabe no RPS, cujo layout a informa como fração (0,02795) "
       "com 4 casas decimais"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(k.municipio, Imediato(Roteiro(k.roteiro)));
    Executar(2, k.escritorio);
    Executar(1, k.cadastro);
    if (k.curitiba) {
      ASSERT_NO_FATAL_FAILURE(EmCuritiba());
    }
    const int64_t lote = NumLote();
    Disparar("123.txt");
    Iniciar();
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();

    EXPECT_EQ(Windows1252ToUtf8(ReadFileBytes(Processada("123.txt"))),
              std::string("ERRO_ENVIO_NFE=") + k.erro + "\r\n");
    EXPECT_TRUE(servidor_->Records().empty());
    EXPECT_TRUE(std::filesystem::is_empty(pasta_ + "XML/GERADAS"));
    EXPECT_FALSE(FileExists(pasta_ + "XML/AUTORIZADAS/123.txt"));
    EXPECT_EQ(NumLote(), lote);
  }
}

}  // namespace
}  // namespace vorn
