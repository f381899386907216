/*
 * Tests the lookup of a municipality name by its code, whose result has the form "Name/UF". A case
 * table pins edge codes, legacy codes below 1000000 and unusual spellings. A sweep over every code
 * up to kAcimaDeTodosOsCodigos checks each name's form and the counts per state against kEstados.
 * The per-group lookups from tabelas_geradas.h are checked to write their string argument only on
 * a match.
 */
#include "tables/nome_municipio.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

#include "faixas_dos_estados.h"
#include "tables/tabelas_geradas.h"

namespace vorn {
namespace {

TEST(NomeMunicipioPorCodigo, TellingCodes) {
  struct Case {
    const char* name;
    int32_t codigo;
    const char* esperado;
  };
  // Lying inside a state's range is not enough: 3550307 is within SP's range yet has no entry.
  // Legacy 28800 and IBGE 5221403 give the same name. Names keep their stored spelling, as in
  // "Sant  Ana", "Doeste" and "Ii".
  const Case cases[] = {
      {"zero", 0, ""},
      {"negative", -1, ""},
      {"top_of_legacy_range", 1100014, ""},
      {"first_ro", 1100015, "Alta Floresta D Oeste/RO"},
      {"last_ro", 1101807, "Vale Do Paraiso/RO"},
      {"gap_after_ro", 1101808, ""},
      {"first_pi", 2200053, "Acaua/PI"},
      {"sao_paulo", 3550308, "Sao Paulo/SP"},
      {"inside_sp_not_an_entry", 3550307, ""},
      {"last_sp_not_last_by_name", 3557303, "Estiva Gerbi/SP"},
      {"rio", 3304557, "Rio De Janeiro/RJ"},
      {"last_mg", 3172202, "Wenceslau Braz/MG"},
      {"first_go", 5200050, "Abadia De Goias/GO"},
      {"last_go", 5222302, "Vila Propicio/GO"},
      {"above_go", 5222303, ""},
      {"df_through_catch_all", 5300108, "Brasilia/DF"},
      {"above_df", 5300109, ""},
      {"largest_int", INT_MAX, ""},
      {"smallest_int", INT_MIN, ""},
      {"legacy_trindade", 28800, "Trindade/GO"},
      {"ibge_trindade", 5221403, "Trindade/GO"},
      {"legacy_accent", 25300, "Goi\u00e2nia/GO"},
      {"legacy_lower_case_de", 33800, "Aparecida de Goi\u00e2nia/GO"},
      {"legacy_brazlandia", 530020, "Brazlandia/DF"},
      {"two_blanks", 4317103, "Sant  Ana Do Livramento/RS"},
      {"no_blank_for_apostrophe", 1100130, "Machadinho Doeste/RO"},
      {"roman_numeral", 2207900, "Pedro Ii/PI"},
      {"hyphens", 4312658, "Nao-Me-Toque/RS"},
      {"shortest", 2305407, "Ico/CE"},
      {"longest", 5105507, "Vila Bela Da Santissima Trindade/MT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NomeMunicipioPorCodigo(c.codigo), c.esperado) << c.name;
  }
}

// Every code up to above DF's: counts per state, and the form the callers
// rely on (one "/", then exactly the state's two capitals).
TEST(NomeMunicipioPorCodigo, EveryCodeOfEveryState) {
  std::map<std::string, int> por_estado;
  int legado = 0;
  // Starting at -1 covers the negative side; the loop makes one call per code, about 5.4 million
  // in all.
  for (int32_t codigo = -1; codigo < kAcimaDeTodosOsCodigos; ++codigo) {
    const std::string nome = NomeMunicipioPorCodigo(codigo);
    if (nome.empty()) continue;
    // Legacy codes are counted apart and not checked for the "/UF" form; exactly 4 are expected
    // below 1000000.
    if (codigo < 1000000) {
      ++legado;
      continue;
    }
    const size_t barra = nome.find('/');
    ASSERT_NE(barra, std::string::npos) << codigo;
    ASSERT_EQ(nome.find('/', barra + 1), std::string::npos) << codigo;
    // The slash must sit three characters from the end, so exactly two letters follow it: "Ico/CE"
    // has size 6 and its slash at index 3.
    ASSERT_EQ(barra, nome.size() - 3) << codigo;
    ASSERT_TRUE(nome.front() != ' ' && nome.back() != ' ') << codigo;
    bool achou = false;
    // Every range containing the code must name the same UF as the result.
    for (const EstadoEsperado& e : kEstados) {
      if (codigo >= e.primeiro && codigo <= e.ultimo) {
        ASSERT_EQ(nome.substr(barra + 1), e.uf) << codigo;
        achou = true;
      }
    }
    ASSERT_TRUE(achou) << codigo << " lies outside every state range";
    ++por_estado[nome.substr(barra + 1)];
  }
  EXPECT_EQ(legado, 4);
  int total = 0;
  for (const EstadoEsperado& e : kEstados) {
    EXPECT_EQ(por_estado[e.uf], e.nomes) << e.uf;
    // Checking both ends confirms that primeiro and ultimo in kEstados are real entries, not loose
    // bounds.
    EXPECT_FALSE(NomeMunicipioPorCodigo(e.primeiro).empty()) << e.uf;
    EXPECT_FALSE(NomeMunicipioPorCodigo(e.ultimo).empty()) << e.uf;
    total += por_estado[e.uf];
  }
  // 5566 is the sum of the nomes column of kEstados.
  EXPECT_EQ(total, 5566);
}

TEST(NomeMunicipioPorCodigo, GroupLookupsLeaveTheResultAloneWithoutAMatch) {
  struct Case {
    const char* name;
    void (*consulta)(int32_t, std::string&);
    int32_t codigo;
    const char* esperado;
  };
  const Case cases[] = {
      {"legacy_match", &NomeMunicipioPorCodigoLegado, 28800, "Trindade/GO"},
      {"legacy_no_match", &NomeMunicipioPorCodigoLegado, 1100014, "antes"},
      {"mg_not_an_entry", &NomeMunicipioPorCodigoMG, 3106201, "antes"},
      {"ro_code_given_to_ac", &NomeMunicipioPorCodigoAC, 1100015, "antes"},
      {"df_match", &NomeMunicipioPorCodigoDF, 5300108, "Brasilia/DF"},
  };
  for (const Case& c : cases) {
    // Seeding "antes" shows whether a lookup without a match left the string untouched rather than
    // clearing it; the AC case shows a group lookup does not answer for another state's code.
    std::string resultado = "antes";
    c.consulta(c.codigo, resultado);
    EXPECT_EQ(resultado, c.esperado) << c.name;
  }
}

}  // namespace
}  // namespace vorn
