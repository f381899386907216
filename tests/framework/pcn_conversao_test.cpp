/*
 * Tests the text and enumeration conversion tables of pcn_conversao. Converters that read text
 * report success through a bool out-parameter and return the first value of the value table when
 * nothing matches. Each case starts ok at the opposite of the expected result, so the test proves
 * the function writes it in both directions.
 */
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "framework/pcn_conversao.h"

namespace vorn {
namespace {

using enum TpcnTipoAmbiente;

// Matching is exact: no trimming and no numeric reading, so " 1" and "01" both fail.
TEST(PcnConversao, TextoParaTipoAmbiente) {
  struct Case {
    const char* name;
    const char* texto;
    TpcnTipoAmbiente expected;
    bool ok;
  };
  const Case cases[] = {
      {"producao", "1", taProducao, true},
      {"homologacao", "2", taHomologacao, true},
      {"unknown_gives_first", "3", taProducao, false},
      {"empty", "", taProducao, false},
      {"no_trimming", " 1", taProducao, false},
      {"no_numeric_reading", "01", taProducao, false},
  };
  for (const Case& c : cases) {
    bool ok = !c.ok;
    EXPECT_EQ(TextoParaTipoAmbiente(ok, c.texto), c.expected) << c.name;
    EXPECT_EQ(ok, c.ok) << c.name;
  }
}

// Case is ignored, accented Latin letters included ("ação" matches "AÇÃO"), and duplicate texts
// resolve to the last row: "DUP" gives kRoxo from row 3. When the value table is shorter, rows
// beyond it are ignored, so "b" fails and yields that table's first value, kVerde.
TEST(PcnConversao, GenericTables) {
  enum class Cor { kAzul, kVerde, kRoxo };
  constexpr std::array<std::string_view, 4> textos = {"ABC", "Verde", "dup", "dup"};
  constexpr std::array<Cor, 4> valores = {Cor::kAzul, Cor::kVerde, Cor::kAzul, Cor::kRoxo};
  struct Case {
    const char* name;
    const char* texto;
    Cor expected;
    bool ok;
  };
  const Case cases[] = {
      {"case_ignored", "abc", Cor::kAzul, true},
      {"latin1_case_folded_too", "VERDE", Cor::kVerde, true},
      {"last_match_wins", "DUP", Cor::kRoxo, true},
      {"not_found_first_value", "x", Cor::kAzul, false},
  };
  for (const Case& c : cases) {
    bool ok = !c.ok;
    EXPECT_EQ(TextoParaEnumerado(ok, c.texto, textos, valores), c.expected) << c.name;
    EXPECT_EQ(ok, c.ok) << c.name;
  }
  // Value to text: the last row of a value wins; a value without a row is "".
  EXPECT_EQ(EnumeradoParaTexto(Cor::kAzul, textos, valores), "dup");
  constexpr std::array<std::string_view, 2> curtos = {"a", "b"};
  // kRoxo's only row is index 3, beyond the two-entry text table.
  EXPECT_EQ(EnumeradoParaTexto(Cor::kRoxo, curtos, valores), "");
  // A value table shorter than the text table: rows without a value never match.
  constexpr std::array<Cor, 1> um = {Cor::kVerde};
  bool ok = true;
  EXPECT_EQ(TextoParaEnumerado(ok, "b", curtos, um), Cor::kVerde);
  EXPECT_FALSE(ok);
  const std::array<std::string_view, 1> acento = {"AÇÃO"};
  EXPECT_EQ(TextoParaEnumerado(ok, "ação", acento, um), Cor::kVerde);
  EXPECT_TRUE(ok);
}

// Emission type and environment map to digit codes. Event texts come from a table, not from the
// names: teCancSubst gives "CancelamentoPorSubstituicao", and teInclusaoDFe and teComprEntrega
// have no text.
TEST(PcnConversao, NamedConverters) {
  struct Case {
    const char* name;
    std::string actual;
    const char* expected;
  };
  const Case cases[] = {
      {"offline", TipoEmissaoParaTexto(TpcnTipoEmissao::teOffLine), "9"},
      {"normal", TipoEmissaoParaTexto(TpcnTipoEmissao::teNormal), "1"},
      {"producao", TipoAmbienteParaTexto(taProducao), "1"},
      {"homologacao", TipoAmbienteParaTexto(taHomologacao), "2"},
      {"first_event", TipoEventoParaTexto(TpcnTpEvento::teNaoMapeado), "NaoMapeado"},
      {"canc_subst", TipoEventoParaTexto(TpcnTpEvento::teCancSubst), "CancelamentoPorSubstituicao"},
      {"lower_a", TipoEventoParaTexto(TpcnTpEvento::teautorizadoRedespIntermed),
       "AutorizadoRedespIntermed"},
      {"last_named", TipoEventoParaTexto(TpcnTpEvento::teAlteracaoPoltrona), "AlteracaoPoltrona"},
      {"no_text", TipoEventoParaTexto(TpcnTpEvento::teInclusaoDFe), ""},
      {"no_text_compr", TipoEventoParaTexto(TpcnTpEvento::teComprEntrega), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// EnumFromOrdinal gives an empty optional outside the enumeration's range: 17 is tcNumStr and 18
// is already out, as is -1 for the environment. EnumFromOrdinalOr returns the fallback instead.
TEST(PcnConversao, OrdinalsAreRangeChecked) {
  EXPECT_EQ(EnumFromOrdinal<TpcnTipoCampo>(17), TpcnTipoCampo::tcNumStr);
  EXPECT_EQ(EnumFromOrdinal<TpcnTipoCampo>(9), TpcnTipoCampo::tcHor);
  EXPECT_FALSE(EnumFromOrdinal<TpcnTipoCampo>(18).has_value());
  EXPECT_FALSE(EnumFromOrdinal<TpcnTipoAmbiente>(-1).has_value());
  EXPECT_EQ(EnumFromOrdinalOr<TpcnTpEvento>(99, TpcnTpEvento::teNaoMapeado),
            TpcnTpEvento::teNaoMapeado);
}

}  // namespace
}  // namespace vorn
