/*
 * Tests how a municipality code, plus the state its municipality list gives, is turned into a
 * time-zone name, and how that zone is applied to the process. FusoDoMunicipio only returns the
 * name, and "" means no zone is known. AplicarFusoDoMunicipio also sets the process-wide local
 * zone and throws an Exception whose message names what to correct. The tests share that global
 * zone through SetLocalZone and LocalZone, and the last test also changes TZDIR. Each test clears
 * the zone first so it can show a refused call left it untouched.
 */
#include "app/fuso_municipio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/base/exception.h"
#include "platform/base/files.h"
#include "platform/base/time_zone.h"
#include "tests/support/firebird_test.h"

namespace vorn {
namespace {

// One row per state that keeps more than one zone, a plain one, and the
// list's state for a code that names none.
TEST(FusoMunicipioTest, ZoneOfTheMunicipality) {
  // One row per case: a label for the trace, the municipality code, the state as the list gives
  // it, and the expected zone name, where "" means none.
  struct Case {
    const char* nome;
    int32_t codigo;
    const char* uf_da_lista;
    const char* esperado;
  };
  // Rows show that the code's state wins over the list's (3530300 with "AM" still gives Sao
  // Paulo's zone), that a lowercase list state such as "pr" is accepted, and that code 0 gives no
  // zone.
  const Case cases[] = {
      {"Sao Paulo", 3550308, "SP", "America/Sao_Paulo"},
      {"Curitiba", 4106902, "PR", "America/Sao_Paulo"},
      {"the code's state over the list's", 3530300, "AM", "America/Sao_Paulo"},
      {"Manaus, eastern Amazonas", 1302603, "AM", "America/Manaus"},
      // Every municipality of western Amazonas, on Acre's time.
      {"Atalaia do Norte", 1300201, "AM", "America/Eirunepe"},
      {"Benjamin Constant", 1300607, "AM", "America/Eirunepe"},
      {"Boca do Acre", 1300706, "AM", "America/Eirunepe"},
      {"Eirunepe", 1301407, "AM", "America/Eirunepe"},
      {"Envira", 1301506, "AM", "America/Eirunepe"},
      {"Guajara", 1301654, "AM", "America/Eirunepe"},
      {"Ipixuna", 1301803, "AM", "America/Eirunepe"},
      {"Itamarati", 1301951, "AM", "America/Eirunepe"},
      {"Jutai", 1302306, "AM", "America/Eirunepe"},
      {"Labrea", 1302405, "AM", "America/Eirunepe"},
      {"Pauini", 1303502, "AM", "America/Eirunepe"},
      {"Sao Paulo de Olivenca", 1303908, "AM", "America/Eirunepe"},
      {"Tabatinga", 1304062, "AM", "America/Eirunepe"},
      {"Tefe, eastern Amazonas beside the western", 1304203, "AM", "America/Manaus"},
      {"Recife", 2611606, "PE", "America/Recife"},
      {"Fernando de Noronha", 2605459, "PE", "America/Noronha"},
      {"Belem, eastern Para", 1501402, "PA", "America/Belem"},
      {"Santarem, western Para", 1506807, "PA", "America/Belem"},
      {"Campo Grande", 5002704, "MS", "America/Campo_Grande"},
      {"Cuiaba", 5103403, "MT", "America/Cuiaba"},
      {"Rio Branco", 1200401, "AC", "America/Rio_Branco"},
      {"Brasilia", 5300108, "DF", "America/Sao_Paulo"},
      {"a code of no state, listed in Parana", 9999902, "pr", "America/Sao_Paulo"},
      {"a code of no state, listed in Mato Grosso", 9999901, "MT", "America/Cuiaba"},
      {"a code of no state, listed nowhere", 9999901, "", ""},
      {"a code of no state, listed in no state", 9999901, "XX", ""},
      {"no code", 0, "", ""},
  };
  for (const Case& k : cases) {
    // Names the failing row in the report, since every row shares one EXPECT.
    SCOPED_TRACE(k.nome);
    EXPECT_EQ(FusoDoMunicipio(k.codigo, k.uf_da_lista), k.esperado);
  }
}

// A municipality of no known state is refused, naming what to correct; the
// zone kept is not touched.
TEST(FusoMunicipioTest, UnknownStateIsRefused) {
  // Starts from no zone, so the later null check proves the refused call changed nothing.
  SetLocalZone(nullptr);
  try {
    AplicarFusoDoMunicipio(9999901, "XX");
    // Reached only when no exception was thrown.
    ADD_FAILURE() << "applied";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "O fuso horário do município 9999901 não é conhecido: nem o código IBGE nem a UF "
              "\"XX\" da lista de municípios indicam um estado. Corrija o código do município "
              "nas configurações");
  }
  EXPECT_EQ(LocalZone(), nullptr);
  // After the refusal, a known code still applies and returns its zone name.
  EXPECT_EQ(AplicarFusoDoMunicipio(1304062, "AM"), "America/Eirunepe");
  ASSERT_NE(LocalZone(), nullptr);
  // The applied zone is compared by its offset at time 0 against the same zone loaded directly.
  EXPECT_EQ(LocalZone()->OffsetAt(0), TimeZone::Load("America/Eirunepe")->OffsetAt(0));
  // Leaves no zone behind for later tests.
  SetLocalZone(nullptr);
}

// A folder where the zone's file should be refuses, naming the zone, the
// file and the fix; the zone kept is not touched.
TEST(FusoMunicipioTest, FolderAtTheZonesFileIsNamedWithItsFix) {
  const std::string dados = test::TestFolder() + "/zonas";
  // A folder where the file TZDIR/America/Manaus should be, so reading that zone meets a
  // directory.
  ForceDirectories(dados + "/America/Manaus/dentro");
  const char* antes = std::getenv("TZDIR");
  // Keeps the earlier TZDIR, telling unset from empty, so it can be restored exactly.
  const std::string tzdir_antes = antes != nullptr ? antes : "";
  setenv("TZDIR", dados.c_str(), 1);
  SetLocalZone(nullptr);
  // Stays as written if nothing was thrown, which makes the mismatch visible in the check below.
  std::string mensagem = "(nenhuma)";
  try {
    AplicarFusoDoMunicipio(1302603, "AM");
  } catch (const Exception& e) {
    mensagem = e.Message();
  }
  // TZDIR is restored before any check, so the other tests see the environment as it was.
  if (antes != nullptr)
    setenv("TZDIR", tzdir_antes.c_str(), 1);
  else
    unsetenv("TZDIR");
  EXPECT_EQ(mensagem, "O fuso horário America/Manaus não pode ser lido em " + dados +
                          "/America/Manaus (ali há uma pasta, não o arquivo do fuso). As datas "
                          "das notas são as do fuso horário do município (America/Manaus), lido "
                          "dos dados de fuso horário do sistema: remova a pasta " +
                          dados +
                          "/America/Manaus e reinstale o pacote tzdata (apt-get install "
                          "--reinstall tzdata) ou remova a variável TZDIR, que indica " +
                          dados);
  // The failed load left the global zone as it was: still none.
  EXPECT_EQ(LocalZone(), nullptr);
}

}  // namespace
}  // namespace vorn
