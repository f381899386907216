/*
 * Tests the two lookups between seven-digit IBGE codes and four-digit SIAFI codes.
 * CodigoSiafiPorCodigoIbge takes an int32 and gives the four-digit code, an empty string when
 * there is no row, or, for values of 9999 and below, the number itself as decimal text.
 * CodigoIbgePorCodigoSiafi parses text as a decimal or hex integer, gives the IBGE code as text or
 * "-1", and raises EConvertError on text it refuses. The per-state ranges and counts in kEstados
 * are checked against both directions, and the rows where the two directions disagree are pinned
 * down.
 */
#include "tables/codigo_siafi.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "faixas_dos_estados.h"
#include "platform/base/exception.h"
#include "tables/nome_municipio.h"
#include "tables/tabelas_geradas.h"

namespace vorn {
namespace {

// Table of inputs with their expected text. Rows keep their leading zeros (1100106 gives "0001"),
// codes inside a state range without a row give "", and only 0 through 9999 and negatives fall
// back to the decimal text; INT_MIN gives "-2147483648", while 10000 gives "".
TEST(CodigoSiafiPorCodigoIbge, TellingCodes) {
  struct Case {
    const char* name;
    int32_t codigo;
    const char* esperado;
  };
  const Case cases[] = {
      {"first_ro", 1100015, "0033"},
      {"leading_zeros_kept", 1100106, "0001"},
      {"ro_1100205", 1100205, "0003"},
      {"last_ro", 1101807, "0979"},
      {"ac", 1200401, "0139"},
      {"am", 1302603, "0255"},
      {"to_above_9000", 1721000, "9733"},
      {"pe", 2611606, "2531"},
      {"pe_highest", 2605459, "3001"},
      {"pi_without_reverse_row", 2200954, "1188"},
      {"ba", 2927408, "3849"},
      {"belo_horizonte", 3106200, "4123"},
      {"last_mg", 3172202, "5421"},
      {"inside_mg_not_an_entry", 3106201, ""},
      {"df", 5300108, "9701"},
      {"below_df", 5300107, ""},
      {"above_df", 5300109, ""},
      {"figueirao", 5003900, "1178"},
      {"ipiranga_do_norte", 5104526, "1184"},
      {"itanhanga", 5104542, "1186"},
      {"porteirao", 5218052, "1060"},
      {"portelandia", 5218102, "9557"},
      {"rs_without_row", 4314548, ""},
      {"legacy_25300", 25300, ""},
      {"legacy_28800", 28800, ""},
      {"legacy_33800", 33800, ""},
      {"legacy_530020", 530020, ""},
      {"between_ranges", 3000000, ""},
      {"largest_int", INT_MAX, ""},
      {"zero_falls_back", 0, "0"},
      {"small_code_without_zeros", 42, "42"},
      {"highest_fallback", 9999, "9999"},
      {"no_fallback_above_9999", 10000, ""},
      {"negative_falls_back", -1, "-1"},
      {"smallest_int", INT_MIN, "-2147483648"},
  };
  for (const Case& c : cases) {
    // The case name tags each failure, so a broken row is named without stopping the others.
    EXPECT_EQ(CodigoSiafiPorCodigoIbge(c.codigo), c.esperado) << c.name;
  }
}

// Each state's first and last IBGE code must have a four-digit row, while the codes just outside
// the range must give "".
TEST(CodigoSiafiPorCodigoIbge, RangeEndsHaveRowsAndTheirNeighboursNone) {
  for (const EstadoEsperado& e : kEstados) {
    // DF is left out of this loop; its single row and the codes on either side of it are checked
    // by the df, below_df and above_df cases.
    if (std::string(e.uf) == "DF") continue;
    EXPECT_EQ(CodigoSiafiPorCodigoIbge(e.primeiro).size(), 4u) << e.uf;
    EXPECT_EQ(CodigoSiafiPorCodigoIbge(e.ultimo).size(), 4u) << e.uf;
    EXPECT_EQ(CodigoSiafiPorCodigoIbge(e.primeiro - 1), "") << e.uf;
    EXPECT_EQ(CodigoSiafiPorCodigoIbge(e.ultimo + 1), "") << e.uf;
  }
}

// These lookups take the result by reference. The result is seeded with "antes" so that a lookup
// that writes nothing is told apart from one that writes "". The legacy case with 25300 shows that
// a match may write an empty result.
TEST(CodigoSiafiPorCodigoIbge, GroupLookupsLeaveTheResultAloneWithoutAMatch) {
  struct Case {
    const char* name;
    void (*consulta)(int32_t, std::string&);
    int32_t codigo;
    const char* esperado;
  };
  const Case cases[] = {
      {"legacy_clears", &CodigoSiafiPorCodigoIbgeLegado, 25300, ""},
      {"legacy_no_match", &CodigoSiafiPorCodigoIbgeLegado, 1100014, "antes"},
      {"mg_not_an_entry", &CodigoSiafiPorCodigoIbgeMG, 3106201, "antes"},
      {"mg_match", &CodigoSiafiPorCodigoIbgeMG, 3106200, "4123"},
      {"rs_without_row", &CodigoSiafiPorCodigoIbgeRS, 4314548, "antes"},
  };
  for (const Case& c : cases) {
    std::string resultado = "antes";
    c.consulta(c.codigo, resultado);
    EXPECT_EQ(resultado, c.esperado) << c.name;
  }
}

// Hex comes after "$", "x", "X", "0x" or "0X". So "$21" is 0x21 = 33, the same key as "33". Texts
// past 32 bits keep only their low 32 bits: "4294967329" is 2^32 + 33, which is key 33.
// "-$FFFFFFFFFFFFFFDF" is -(2^64 - 33), which wraps to 33. "-1" and "4294967295" become keys too
// large for the table and give "-1".
TEST(CodigoIbgePorCodigoSiafi, AcceptedTexts) {
  struct Case {
    const char* name;
    const char* texto;
    const char* esperado;
  };
  const Case cases[] = {
      {"plain", "33", "1100015"},
      {"leading_zeros", "0033", "1100015"},
      {"leading_blanks", "  33", "1100015"},
      {"plus_sign", "+33", "1100015"},
      {"dollar_hex", "$21", "1100015"},
      {"x_hex", "x21", "1100015"},
      {"upper_x_hex", "X21", "1100015"},
      {"zero_x_hex", "0x21", "1100015"},
      {"zero_upper_x_hex", "0X21", "1100015"},
      {"hex_leading_zeros_do_not_count", "$00000000000000000021", "1100015"},
      {"highest_key", "9997", "5003157"},
      {"beyond_table", "9998", "-1"},
      {"beyond_table_9999", "9999", "-1"},
      {"slot_zero_empty", "0", "-1"},
      {"minus_zero", "-0", "-1"},
      {"minus_one_is_a_large_key", "-1", "-1"},
      {"empty_slot", "319", "-1"},
      {"goiania", "9373", "5208707"},
      {"belo_horizonte", "4123", "3106200"},
      {"sao_paulo", "7107", "3550308"},
      {"rio", "6001", "3304557"},
      {"df", "9701", "5300108"},
      {"lowest_mg_even_key", "564", "3102050"},
      {"lowest_mg_with_zero", "0564", "3102050"},
      {"even_key_among_odd", "4196", "3102704"},
      {"other_even_key_among_odd", "5238", "3125507"},
      {"odd_key_without_row", "4053", "-1"},
      {"odd_key_without_row_4509", "4509", "-1"},
      {"sp_gap", "7229", "-1"},
      {"sp_before_gap", "7227", "3556305"},
      {"sp_after_gap", "7231", "3556404"},
      {"differs_from_other_direction", "9557", "5218052"},
      {"no_row_1060", "1060", "-1"},
      {"no_row_1178", "1178", "-1"},
      {"no_row_1184", "1184", "-1"},
      {"no_row_1186", "1186", "-1"},
      {"no_row_1188", "1188", "-1"},
      {"no_row_3001", "3001", "-1"},
      {"low_32_bits", "4294967329", "1100015"},
      {"all_ones_low_bits", "4294967295", "-1"},
      {"largest_int64", "9223372036854775807", "-1"},
      {"smallest_int64", "-9223372036854775808", "-1"},
      {"sixteen_hex_digits_all_ones", "$FFFFFFFFFFFFFFFF", "-1"},
      {"negative_hex_wraps_to_key", "-$FFFFFFFFFFFFFFDF", "1100015"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodigoIbgePorCodigoSiafi(c.texto), c.esperado) << c.name;
  }
}

// Blanks are allowed only in front of the number, so tabs, line breaks, trailing blanks and a
// blank after the sign are refused. More than 16 hex digits that count, and decimals outside
// int64, are refused as well.
TEST(CodigoIbgePorCodigoSiafi, RefusedTextsRaiseTheConversionError) {
  struct Case {
    const char* name;
    const char* texto;
  };
  const Case cases[] = {
      {"empty", ""},
      {"blanks_only", "   "},
      {"trailing_blank", "33 "},
      {"leading_tab", "\t33"},
      {"leading_line_break", "\n33"},
      {"lone_minus", "-"},
      {"lone_dollar", "$"},
      {"lone_zero_x", "0x"},
      {"blank_after_sign", "- 33"},
      {"letter", "12A"},
      {"decimal_point", "33.0"},
      {"second_sign", "+-33"},
      {"hex_letter_outside_hex", "1F"},
      {"seventeen_hex_digits", "$10000000000000000"},
      {"beyond_int64", "9223372036854775808"},
      {"beyond_negative_int64", "-9223372036854775809"},
  };
  for (const Case& c : cases) {
    try {
      CodigoIbgePorCodigoSiafi(c.texto);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EConvertError& e) {
      // The text is quoted between doubled single quotes, so "12A" gives: ''12A'' is not a valid
      // integer value.
      EXPECT_EQ(e.Message(), "''" + std::string(c.texto) + "'' is not a valid integer value")
          << c.name;
    }
  }
}

// Both directions over every row: counts per state, the four-digit form, and
// the exceptions the two tables keep on purpose.
TEST(CodigosSiafi, BothDirectionsAgreeExceptForTheKnownRows) {
  // These IBGE codes have a SIAFI code but no key that leads back to them. Each one matches a
  // no_row_* case, or, for 5218052, the 9557 case.
  const std::set<int32_t> sem_chave_de_volta = {2200954, 2605459, 5003900, 5104526,
                                                5104542, 5218052, 5218102};
  std::map<std::string, int> por_estado;
  std::set<std::string> siafis;
  // Walks every int from 10000 up to kAcimaDeTodosOsCodigos. Each hit must be four digits, must
  // appear only once, and must be a code that has a name.
  for (int32_t codigo = 10000; codigo < kAcimaDeTodosOsCodigos; ++codigo) {
    const std::string siafi = CodigoSiafiPorCodigoIbge(codigo);
    if (siafi.empty()) continue;
    ASSERT_EQ(siafi.size(), 4u) << codigo;
    ASSERT_EQ(siafi.find_first_not_of("0123456789"), std::string::npos) << codigo;
    ASSERT_TRUE(siafis.insert(siafi).second) << siafi << " twice";
    const std::string nome = NomeMunicipioPorCodigo(codigo);
    ASSERT_FALSE(nome.empty()) << codigo;
    // The state is taken from the last two characters of the municipality name.
    ++por_estado[nome.substr(nome.size() - 2)];
    if (!sem_chave_de_volta.contains(codigo)) {
      EXPECT_EQ(CodigoIbgePorCodigoSiafi(siafi), std::to_string(codigo)) << siafi;
    }
  }
  EXPECT_EQ(siafis.size(), 5565u);

  std::map<std::string, int> chaves_por_estado;
  std::set<std::string> codigos;
  // Walks every key from 0 to 9999. A key maps to at most one code, and no code may be reached
  // from two keys.
  for (int chave = 0; chave <= 9999; ++chave) {
    const std::string codigo = CodigoIbgePorCodigoSiafi(std::to_string(chave));
    if (codigo == "-1") continue;
    ASSERT_EQ(codigo.size(), 7u) << chave;
    ASSERT_TRUE(codigos.insert(codigo).second) << codigo << " under two keys";
    const std::string nome = NomeMunicipioPorCodigo(std::stoi(codigo));
    ASSERT_FALSE(nome.empty()) << chave;
    ++chaves_por_estado[nome.substr(nome.size() - 2)];
    // Key 9557 leads to 5218052, whose forward code is 1060, so the round trip would fail for it.
    if (chave != 9557) {
      char quatro[8];
      // Pads the key to four digits, so key 564 is compared with "0564".
      std::snprintf(quatro, sizeof quatro, "%04d", chave);
      EXPECT_EQ(CodigoSiafiPorCodigoIbge(std::stoi(codigo)), quatro) << chave;
    }
  }
  // 5559 is the 5565 forward codes less the seven that have no key, plus 5218052, which comes back
  // through key 9557.
  EXPECT_EQ(codigos.size(), 5559u);
  // 5218052 comes back, but from key 9557 instead of its own 1060.
  for (const char* codigo :
       {"2200954", "2605459", "5003900", "5104526", "5104542", "5218102", "4314548"}) {
    EXPECT_FALSE(codigos.contains(codigo)) << codigo;
  }

  // For each state in kEstados, both walks must count exactly its expected rows and keys.
  for (const EstadoEsperado& e : kEstados) {
    EXPECT_EQ(por_estado[e.uf], e.siafi) << e.uf;
    EXPECT_EQ(chaves_por_estado[e.uf], e.chaves_siafi) << e.uf;
  }
}

// In keys 9001 to 9199, every even key is empty and every odd key gives a code starting with 50 or
// 51.
TEST(CodigoIbgePorCodigoSiafi, KeysFromMsAndMtAlternate) {
  for (int chave = 9001; chave <= 9199; ++chave) {
    const std::string codigo = CodigoIbgePorCodigoSiafi(std::to_string(chave));
    if (chave % 2 == 0) {
      EXPECT_EQ(codigo, "-1") << chave;
    } else {
      EXPECT_TRUE(codigo.starts_with("50") || codigo.starts_with("51"))
          << chave << " gives " << codigo;
    }
  }
}

}  // namespace
}  // namespace vorn
