#include "app/fuso_municipio.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/exception.h"
#include "platform/base/time_zone.h"

namespace vorn {
namespace {

// One row per state that keeps more than one zone, a plain one, and the
// list's state for a code that names none.
TEST(FusoMunicipioTest, ZoneOfTheMunicipality) {
  struct Case {
    const char* nome;
    int32_t codigo;
    const char* uf_da_lista;
    const char* esperado;
  };
  const Case cases[] = {
      {"Sao Paulo", 3550308, "SP", "America/Sao_Paulo"},
      {"Curitiba", 4106902, "PR", "America/Sao_Paulo"},
      {"the code's state over the list's", 3530300, "AM", "America/Sao_Paulo"},
      {"Manaus, eastern Amazonas", 1302603, "AM", "America/Manaus"},
      {"Tabatinga, western Amazonas", 1304062, "AM", "America/Eirunepe"},
      {"Eirunepe, western Amazonas", 1301407, "AM", "America/Eirunepe"},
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
    SCOPED_TRACE(k.nome);
    EXPECT_EQ(FusoDoMunicipio(k.codigo, k.uf_da_lista), k.esperado);
  }
}

// A municipality of no known state is refused, naming what to correct; the
// zone kept is not touched.
TEST(FusoMunicipioTest, UnknownStateIsRefused) {
  SetLocalZone(nullptr);
  try {
    AplicarFusoDoMunicipio(9999901, "XX");
    ADD_FAILURE() << "applied";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "O fuso horário do município 9999901 não é conhecido: nem o código IBGE nem a UF "
              "\"XX\" da lista de municípios indicam um estado. Corrija o código do município "
              "nas configurações");
  }
  EXPECT_EQ(LocalZone(), nullptr);
  EXPECT_EQ(AplicarFusoDoMunicipio(1304062, "AM"), "America/Eirunepe");
  ASSERT_NE(LocalZone(), nullptr);
  EXPECT_EQ(LocalZone()->OffsetAt(0), TimeZone::Load("America/Eirunepe")->OffsetAt(0));
  SetLocalZone(nullptr);
}

}  // namespace
}  // namespace vorn
