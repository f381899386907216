/*
 * Checks the text converters of the nfse model against data tables, so the expected codes live in
 * files rather than in the test. ParaTexto and DeTexto register each converter by name behind one
 * int-based signature. The row-by-row test reads conversores.tsv, looks up each named converter,
 * gets that enumeration's rows through Linhas and checks both directions. It then compares the
 * number of converters it used with the size of each registry. Two further tests list by hand the
 * cases that do not follow the table pattern.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "nfse/model/pnfs_conversao.h"
#include "nfse/model/pnfs_provedor.h"
#include "platform/base/text.h"
#include "tabela_teste.h"

namespace vorn {
namespace {

using ParaTextoFn = std::function<std::string(int)>;
using DeTextoFn = std::function<int(bool&, std::string_view)>;

// Lets converters of different enumerations share one map by taking the ordinal as an int; the int
// is cast back to E unchecked, so it must come from that enumeration's rows.
template <typename E>
ParaTextoFn PT(std::string (*f)(E)) {
  return [f](int o) { return f(static_cast<E>(o)); };
}
// The ok flag is forwarded by reference, so whatever the converter writes reaches the caller, and
// the result comes back as an ordinal.
template <typename E>
DeTextoFn DT(E (*f)(bool&, std::string_view)) {
  return [f](bool& ok, std::string_view s) { return Ordinal(f(ok, s)); };
}

// Every converter by its name, so that the transcribed list of converters
// proves that each one exists and is wired to its own table.
const std::map<std::string, ParaTextoFn>& ParaTexto() {
  // Built once, on the first call. Its keys must match the third column of conversores.tsv, and
  // EveryConverterRowByRow compares how many rows name a converter with this map's size.
  static const std::map<std::string, ParaTextoFn> m = {
      {"StatusRPSParaTexto", PT(StatusRPSParaTexto)},
      {"NaturezaOperacaoParaTexto", PT(NaturezaOperacaoParaTexto)},
      {"ExigibilidadeISSParaTexto", PT(ExigibilidadeISSParaTexto)},
      {"RegimeEspecialTributacaoParaTexto", PT(RegimeEspecialTributacaoParaTexto)},
      {"SimNaoParaTexto", PT(SimNaoParaTexto)},
      {"SimNaoParaLetra", PT(SimNaoParaLetra)},
      {"TipoRPSParaTexto", PT(TipoRPSParaTexto)},
      {"CondicaoPagamentoParaTexto", PT(CondicaoPagamentoParaTexto)},
      {"CondicaoPagamentoParaCodigo", PT(CondicaoPagamentoParaCodigo)},
      {"SituacaoTributariaParaTexto", PT(SituacaoTributariaParaTexto)},
      {"ResponsavelRetencaoParaTexto", PT(ResponsavelRetencaoParaTexto)},
      {"TipoEmissaoNFSeParaTexto", PT(TipoEmissaoNFSeParaTexto)},
      {"EmpreitadaGlobalParaTexto", PT(EmpreitadaGlobalParaTexto)},
      {"FreteParaTexto", PT(FreteParaTexto)},
      {"TributacaoRPSParaTexto", PT(TributacaoRPSParaTexto)},
      {"CanhotoParaTexto", PT(CanhotoParaTexto)},
      {"RegRecParaTexto", PT(RegRecParaTexto)},
      {"FrmRecParaTexto", PT(FrmRecParaTexto)},
      {"OperacaoParaTexto", PT(OperacaoParaTexto)},
      {"TributacaoParaTexto", PT(TributacaoParaTexto)},
      {"UnidadeParaTexto", PT(UnidadeParaTexto)},
  };
  return m;
}

// The same registry for the text-to-value direction, keyed by the fourth column. It includes
// parsers such as TextoParaProvedor and TextoParaSituacaoLote that have no entry in ParaTexto.
const std::map<std::string, DeTextoFn>& DeTexto() {
  static const std::map<std::string, DeTextoFn> m = {
      {"TextoParaStatusRPS", DT(TextoParaStatusRPS)},
      {"TextoParaNaturezaOperacao", DT(TextoParaNaturezaOperacao)},
      {"TextoParaExigibilidadeISS", DT(TextoParaExigibilidadeISS)},
      {"TextoParaRegimeEspecialTributacao", DT(TextoParaRegimeEspecialTributacao)},
      {"TextoParaSimNao", DT(TextoParaSimNao)},
      {"LetraParaSimNao", DT(LetraParaSimNao)},
      {"TextoParaTipoRPS", DT(TextoParaTipoRPS)},
      {"TextoParaSituacaoLote", DT(TextoParaSituacaoLote)},
      {"TextoParaProvedor", DT(TextoParaProvedor)},
      {"TextoParaCondicaoPagamento", DT(TextoParaCondicaoPagamento)},
      {"TextoParaSituacaoTributaria", DT(TextoParaSituacaoTributaria)},
      {"TextoParaResponsavelRetencao", DT(TextoParaResponsavelRetencao)},
      {"TextoParaTributacaoRPS", DT(TextoParaTributacaoRPS)},
      {"TextoParaOperacao", DT(TextoParaOperacao)},
      {"TextoParaTributacao", DT(TextoParaTributacao)},
      {"TextoParaUnidade", DT(TextoParaUnidade)},
  };
  return m;
}

// One expected row: the value's ordinal, its name (used in messages and to find the fallback), and
// the text the converter must produce or accept.
struct Linha {
  int ordinal;
  std::string valor;
  std::string codigo;  // "-": the value has no code
};

// The code rows of one enumeration in one form (codes, letters, numbers).
std::vector<Linha> Linhas(const std::string& enumerado, const std::string& forma) {
  std::vector<Linha> out;
  // Providers have their own file, with ordinal, name and code in the first three columns, so
  // forma is ignored for them.
  if (enumerado == "TnfseProvedor") {
    for (const auto& r : teste::LerTsv("provedores.tsv"))
      out.push_back({std::stoi(r[0]), r[1], r[2]});
    return out;
  }
  for (const auto& r : teste::LerTsv("codigos.tsv")) {
    if (r[0] != enumerado) continue;
    // Other enumerations are filtered out of codigos.tsv by their first column, and forma picks
    // column four for "codigos" and column five for any other form. An enumeration with no rows
    // yields an empty vector, which the caller rejects.
    out.push_back({std::stoi(r[1]), r[2], forma == "codigos" ? r[3] : r[4]});
  }
  return out;
}

// Each converter, row by row and in each direction it has: a value gives its
// code, a code in any letter case gives its value with ok set, an unknown
// text gives the table's first row with ok clear.
TEST(Conversao, EveryConverterRowByRow) {
  // Columns: enumeration, form, value-to-text converter or "-", text-to-value converter or "-",
  // and the name of the value that an unknown text must fall back to.
  const auto conversores = teste::LerTsv("conversores.tsv");
  ASSERT_EQ(conversores.size(), 23u);
  size_t para = 0, de = 0;
  for (const auto& c : conversores) {
    const std::string& enumerado = c[0];
    const auto linhas = Linhas(enumerado, c[1]);
    ASSERT_FALSE(linhas.empty()) << enumerado;
    if (c[2] != "-") {
      ++para;
      ASSERT_TRUE(ParaTexto().count(c[2])) << c[2];
      const ParaTextoFn& f = ParaTexto().at(c[2]);
      // A value with no code must print as the empty string, never as the "-" marker.
      for (const Linha& l : linhas)
        EXPECT_EQ(f(l.ordinal), l.codigo == "-" ? "" : l.codigo) << c[2] << " " << l.valor;
    }
    if (c[3] != "-") {
      ++de;
      ASSERT_TRUE(DeTexto().count(c[3])) << c[3];
      const DeTextoFn& f = DeTexto().at(c[3]);
      for (const Linha& l : linhas) {
        // Codeless rows cannot be parsed back, so only the printing direction checks them.
        if (l.codigo == "-") continue;
        // Each code is tried as written, in lower case and in upper case, so matching must ignore
        // case. ok starts false, so only a successful parse can set it.
        for (const std::string& texto : {l.codigo, LowerCase(l.codigo), UpperCase(l.codigo)}) {
          bool ok = false;
          EXPECT_EQ(f(ok, texto), l.ordinal) << c[3] << " \"" << texto << "\"";
          EXPECT_TRUE(ok) << c[3] << " \"" << texto << "\"";
        }
      }
      // The fallback is found by name among the rows. -1 marks a name missing from the table, and
      // the assertion stops there.
      int padrao = -1;
      for (const Linha& l : linhas)
        if (l.valor == c[4]) padrao = l.ordinal;
      ASSERT_GE(padrao, 0) << c[4];
      // ok starts true, to prove the converter clears it on a miss instead of leaving it alone.
      bool ok = true;
      EXPECT_EQ(f(ok, "#desconhecido#"), padrao) << c[3];
      EXPECT_FALSE(ok) << c[3];
    }
  }
  EXPECT_EQ(para, ParaTexto().size());
  EXPECT_EQ(de, DeTexto().size());
}

// The cases where a table's rows are not simply the values in order.
TEST(Conversao, IrregularRows) {
  struct Case {
    const char* name;
    DeTextoFn f;
    const char* texto;
    int expected;
    bool ok;
  };
  using CP = TnfseCondicaoPagamento;
  // Examples: "50" parses to no50, whose ordinal is 16, yet "16" is unknown, so codes are matched
  // as text and not as ordinals. Leading zeros and blanks are not trimmed. The fallback differs
  // between parsers: an unknown text gives snSim from TextoParaSimNao but snNao from
  // LetraParaSimNao. The empty text is a valid responsavel code.
  const Case cases[] = {
      {"natureza 50", DT(TextoParaNaturezaOperacao), "50", Ordinal(TnfseNaturezaOperacao::no50),
       true},
      {"natureza 16", DT(TextoParaNaturezaOperacao), "16", Ordinal(TnfseNaturezaOperacao::no0),
       false},
      {"natureza 050", DT(TextoParaNaturezaOperacao), "050", Ordinal(TnfseNaturezaOperacao::no0),
       false},
      {"natureza empty", DT(TextoParaNaturezaOperacao), "", Ordinal(TnfseNaturezaOperacao::no0),
       false},
      {"natureza blank", DT(TextoParaNaturezaOperacao), " 1", Ordinal(TnfseNaturezaOperacao::no0),
       false},
      {"simnao letter", DT(TextoParaSimNao), "S", Ordinal(TnfseSimNao::snSim), false},
      {"letra s", DT(LetraParaSimNao), "s", Ordinal(TnfseSimNao::snSim), true},
      {"letra 1", DT(LetraParaSimNao), "1", Ordinal(TnfseSimNao::snNao), false},
      {"letra X", DT(LetraParaSimNao), "X", Ordinal(TnfseSimNao::snNao), false},
      {"responsavel empty", DT(TextoParaResponsavelRetencao), "",
       Ordinal(TnfseResponsavelRetencao::rtPrestador), true},
      {"responsavel 3", DT(TextoParaResponsavelRetencao), "3",
       Ordinal(TnfseResponsavelRetencao::ptTomador), false},
      {"tipo rps 0", DT(TextoParaTipoRPS), "0", Ordinal(TnfseTipoRPS::trNone), true},
      {"tipo rps 4", DT(TextoParaTipoRPS), "4", Ordinal(TnfseTipoRPS::trRPS), false},
      {"debito lower", DT(TextoParaCondicaoPagamento), "cartao_debito", Ordinal(CP::cpCartaoDebito),
       true},
      {"tributacao rps t", DT(TextoParaTributacaoRPS), "t",
       Ordinal(TnfseTTributacaoRPS::ttTribnoMun), true},
      {"tributacao Z", DT(TextoParaTributacao), "Z", Ordinal(TTributacao::ttIsentaISS), false},
      {"lote 4", DT(TextoParaSituacaoLote), "4", Ordinal(TnfseSituacaoLote::slProcessadoComSucesso),
       true},
      {"lote 5", DT(TextoParaSituacaoLote), "5", Ordinal(TnfseSituacaoLote::slNaoRecebido), false},
      {"lote empty", DT(TextoParaSituacaoLote), "", Ordinal(TnfseSituacaoLote::slNaoRecebido),
       false},
      {"status empty", DT(TextoParaStatusRPS), "", Ordinal(TnfseStatusRPS::srNormal), false},
  };
  for (const Case& c : cases) {
    // Starting ok at the opposite of the expected flag proves the converter writes it on both
    // outcomes.
    bool ok = !c.ok;
    EXPECT_EQ(c.f(ok, c.texto), c.expected) << c.name;
    EXPECT_EQ(ok, c.ok) << c.name;
  }
}

// Printing cases a plain table lookup would not show: payment conditions with separate code and
// text forms, values that print as empty, two-digit codes with a leading zero, and a value cast
// outside its enumeration, which prints as empty.
TEST(Conversao, IrregularTexts) {
  using CP = TnfseCondicaoPagamento;
  struct Case {
    const char* name;
    std::string actual;
    const char* expected;
  };
  const Case cases[] = {
      {"credito codigo", CondicaoPagamentoParaCodigo(CP::cpCartaoCredito), "5"},
      {"debito codigo", CondicaoPagamentoParaCodigo(CP::cpCartaoDebito), "4"},
      {"credito texto", CondicaoPagamentoParaTexto(CP::cpCartaoCredito), "CARTAO_CREDITO"},
      {"intermediario", ResponsavelRetencaoParaTexto(TnfseResponsavelRetencao::rtIntermediario),
       ""},
      {"tipo rps none", TipoRPSParaTexto(TnfseTipoRPS::trNone), "0"},
      {"regrec nenhum", RegRecParaTexto(TnfseRegRec::regNenhum), ""},
      {"regrec movimento", RegRecParaTexto(TnfseRegRec::regMovimento), "00"},
      {"regrec mei", RegRecParaTexto(TnfseRegRec::regMEI), "12"},
      {"frmrec nenhum", FrmRecParaTexto(TnfseFrmRec::frmNenhum), ""},
      {"letra sim", SimNaoParaLetra(TnfseSimNao::snSim), "S"},
      {"natureza 991", NaturezaOperacaoParaTexto(TnfseNaturezaOperacao::no991), "991"},
      // A value outside its enumeration has no row.
      {"out of range", StatusRPSParaTexto(static_cast<TnfseStatusRPS>(7)), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

}  // namespace
}  // namespace vorn
