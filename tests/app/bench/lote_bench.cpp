// One pass of the batch issuer over one issue trigger on the embedded test
// databases, the send answering at once: the cost the program adds per
// trigger before any web service is asked.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/configuracao_programa.h"
#include "app/dtm_bd.h"
#include "app/lote_disparos.h"
#include "app/principal.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/files.h"
#include "tests/support/firebird_test.h"

namespace vorn {
namespace {

// Builds a program folder with two Firebird test databases (config.txt lists their paths), a
// one-city Cidades.ini and the CIGA provider file, and writes its settings. The send is replaced
// by a lambda that marks the first invoice confirmed with a number and XML, so the timed loop
// measures only the program's own work per trigger.
void UmDisparo(benchmark::State& state) {
  const std::string base = std::string(VORN_TEST_TMP) + "/bench_lote";
  // Each run starts from an empty folder, whatever an earlier run left.
  std::filesystem::remove_all(base);
  ForceDirectories(base + "/programa");
  const std::string dados = std::string(VORN_SOURCE_DIR) + "/tests/";
  const std::string cad =
      test::CreateTestDatabase(base, "cadastro.fdb", dados + "app/data/cadastro.sql");
  const std::string esc =
      test::CreateTestDatabase(base, "escritorio.fdb", dados + "app/data/escritorio.sql");
  const std::string pasta = base + "/programa/";
  SetProgramFileName(pasta + "vorn-nfse");
  WriteFileBytes(base + "/config.txt", cad + "\n" + esc + "\n");
  WriteFileBytes(pasta + "Cidades.ini",
                 "[9999901]\r\nNome=Cidade Teste Um\r\nUF=SP\r\nProvedor=CIGA\r\n");
  WriteFileBytes(pasta + "CIGA.ini", ReadFileBytes(dados + "nfse/services/data/CIGA.ini"));
  CamposConfiguracao campos;
  // Must match the section in Cidades.ini above, whose provider is CIGA.
  campos.edtCodCidade = "9999901";
  const ArquivoConfiguracao arquivo(pasta + "vorn-nfse.ini", pasta + "vorn-nfse.chave");
  arquivo.gravaIni(campos);

  TdtmBD dtm(pasta, CredenciaisBD{"SYSDBA", "teste"});
  dtm.DataModuleCreate();
  TPrincipal principal(dtm, pasta);
  principal.FormCreate(arquivo);
  OperacoesNFSe ops;
  ops.Enviar = [&](const std::string&, bool) {
    NotaFiscal& n = principal.Notas().Items(0);
    n.NFSe().Numero = "2026000000123";
    n.SetXMLOriginal("<Rps/>");
    n.SetConfirmada(true);
  };
  ops.CancelarNFSe = [](const std::string&, const std::string&, const std::string&,
                        const std::string&) {};
  ContextoLote lote = principal.Lote(ops);
  // Zero, so a trigger is taken without waiting for it to settle.
  lote.espera_estavel = std::chrono::milliseconds(0);
  for (auto _ : state) {
    // Each pass writes the trigger anew, so every ProcessarDisparos call has one to take.
    WriteFileBytes(pasta + "XML/GERADAS/123.txt", "");
    // Keeps the result, so the call is not optimized away.
    benchmark::DoNotOptimize(ProcessarDisparos(lote));
  }
}
BENCHMARK(UmDisparo)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn

BENCHMARK_MAIN();
