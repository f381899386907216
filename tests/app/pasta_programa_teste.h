#ifndef VORN_TESTS_APP_PASTA_PROGRAMA_TESTE_H_
#define VORN_TESTS_APP_PASTA_PROGRAMA_TESTE_H_

// A program folder as the program finds it, beside real test databases: the
// database file in the parent folder, the municipality list and two provider
// definitions in the folder itself.

#include <string>

#include "app/configuracao_programa.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "tests/support/cert_kit.h"
#include "tests/support/closed_port.h"
#include "tests/support/firebird_test.h"

namespace vorn::test {

inline constexpr char kCidadesTeste[] =
    "[9999901]\r\nNome=Cidade Teste Um\r\nUF=SP\r\nProvedor=CIGA\r\n"
    "NomeURL_H=127.0.0.1:8443\r\nNomeURL_P=127.0.0.1:8443\r\n"
    "[3530300]\r\nNome=Mirassol\r\nUF=SP\r\nProvedor=CIGA\r\n"
    "NomeURL_H=127.0.0.1:8443\r\nNomeURL_P=127.0.0.1:8443\r\n"
    "[4106902]\r\nNome=Curitiba\r\nUF=PR\r\nProvedor=Belford\r\n"
    "NomeURL_H=127.0.0.1:8443\r\nNomeURL_P=127.0.0.1:8443\r\n";

struct PastaProgramaTeste {
  TestDatabases dbs;
  std::string pasta;  // ends with "/"
  // Settings that start cleanly there: the test municipality, the databases'
  // account, a save folder inside.
  CamposConfiguracao campos;
};

// The program file is taken to lie in the folder, as with --folder; the
// caller resets it with SetProgramFileName("").
inline PastaProgramaTeste CriarPastaProgramaTeste() {
  PastaProgramaTeste p;
  p.dbs = MakeTestDatabases();
  p.pasta = p.dbs.folder + "/programa/";
  ForceDirectories(p.pasta);
  WriteFileBytes(p.dbs.folder + "/config.txt", p.dbs.cadastro + "\n" + p.dbs.escritorio + "\n");
  WriteFileBytes(p.pasta + "Cidades.ini", kCidadesTeste);
  const std::string dados = std::string(VORN_SOURCE_DIR) + "/tests/nfse/services/data/";
  for (const char* f : {"CIGA.ini", "Belford.ini"})
    WriteFileBytes(p.pasta + f, ReadFileBytes(dados + f));
  SetProgramFileName(p.pasta + "vorn-nfse");
  p.campos.edtCodCidade = "9999901";
  p.campos.edtPathLogs = p.pasta + "Docs";
  p.campos.edtUsuarioBD = "SYSDBA";
  p.campos.edtSenhaBD = "teste";
  return p;
}

// What the program's start asks of its settings to take triggers: the
// libraries it signs and sends with, and the test kit's certificate. The
// municipality's address is a loopback port where nobody listens, so a
// send fails at once, its error the trigger's result.
inline void ComBibliotecasECertificado(PastaProgramaTeste& p) {
  const testing::CertKit& kit = testing::TestCertKit();
  p.campos.cbSSLLib = 1;
  p.campos.cbCryptLib = 1;
  p.campos.cbHttpLib = 3;
  p.campos.cbXmlSignLib = 1;
  p.campos.edtCaminho = kit.Path("cnpj.pfx");
  p.campos.edtSenha = testing::CertKit::kPassword;
  p.campos.edtArquivoCA = kit.Path("ca.crt");
  WriteFileBytes(p.pasta + "Cidades.ini",
                 ReplaceAll(kCidadesTeste, "127.0.0.1:8443",
                            "127.0.0.1:" + std::to_string(testing::ClosedPort())));
}

}  // namespace vorn::test

#endif  // VORN_TESTS_APP_PASTA_PROGRAMA_TESTE_H_
