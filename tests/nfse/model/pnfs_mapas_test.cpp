/*
 * Checks the provider tables and the operation, schema and version lookups against data files.
 * Provider codes are parsed in three letter cases, plus hand-picked irregular names.
 * LayoutPorProvedor and VersaoPorProvedor are checked group by group through ConferirGrupos, which
 * also proves that each provider sits in exactly one group. The operation, schema and version
 * converters are checked row by row, with unknown texts and out-of-range values last.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "nfse/model/pnfs_layout.h"
#include "nfse/model/pnfs_provedor.h"
#include "platform/base/text.h"
#include "tabela_teste.h"

namespace vorn {
namespace {

// Maps each provider name (column two) to its ordinal (column one); if a name repeats, the last
// row's ordinal wins.
std::map<std::string, int> OrdinaisDosProvedores() {
  std::map<std::string, int> m;
  for (const auto& r : teste::LerTsv("provedores.tsv")) m[r[1]] = std::stoi(r[0]);
  return m;
}

TEST(Provedor, TextoParaProvedorRowByRow) {
  const auto rows = teste::LerTsv("provedores.tsv");
  // This count matches the 111 providers that ConferirGrupos expects; the out-of-range cases start
  // at 111.
  ASSERT_EQ(rows.size(), 111u);
  for (const auto& r : rows) {
    for (const std::string& texto : {r[2], UpperCase(r[2]), LowerCase(r[2])}) {
      bool ok = false;
      EXPECT_EQ(Ordinal(TextoParaProvedor(ok, texto)), std::stoi(r[0])) << texto;
      EXPECT_TRUE(ok) << texto;
    }
  }
}

TEST(Provedor, TextoParaProvedorIrregularNames) {
  using P = TnfseProvedor;
  struct Case {
    const char* name;
    const char* texto;
    P expected;
    bool ok;
  };
  // Examples: "INFISC-V11" needs its hyphen, a value name such as "proGINFES" is not a code, and
  // leading blanks are not trimmed. Each miss falls back to proNenhum with ok clear, while
  // "Nenhum" gives the same value with ok set, so only ok tells the two apart.
  const Case cases[] = {
      {"hyphen", "INFISC-V11", P::proInfiscv11, true},
      {"webfisco", "webfisco", P::proWebFisco, true},
      {"tecnos", "Tecnos", P::ProTecnos, true},
      {"genfe", "geNFe", P::progeNFe, true},
      {"no hyphen", "Infiscv11", P::proNenhum, false},
      {"value name", "proGINFES", P::proNenhum, false},
      {"empty", "", P::proNenhum, false},
      {"blank", " Ginfes", P::proNenhum, false},
      {"nenhum", "Nenhum", P::proNenhum, true},
  };
  for (const Case& c : cases) {
    // ok starts opposite to the expectation, so a flag the parser leaves untouched fails.
    bool ok = !c.ok;
    EXPECT_EQ(TextoParaProvedor(ok, c.texto), c.expected) << c.name;
    EXPECT_EQ(ok, c.ok) << c.name;
  }
}

// A grouped map: every provider of a group maps to the group's value, and
// the groups cover all 111 providers exactly once.
template <typename F>
void ConferirGrupos(const char* arquivo, F mapa) {
  const auto ordinais = OrdinaisDosProvedores();
  std::map<std::string, int> vistos;
  // Each group row holds a display name, the expected ordinal of the mapped value, and a
  // comma-separated list of provider names; the display name appears only in messages.
  for (const auto& g : teste::LerTsv(arquivo)) {
    for (const std::string& p : teste::Separar(g[2], ',')) {
      // An unknown provider name stops the test here, before ordinais.at can throw.
      ASSERT_TRUE(ordinais.count(p)) << p;
      ++vistos[p];
      EXPECT_EQ(mapa(static_cast<TnfseProvedor>(ordinais.at(p))), std::stoi(g[1]))
          << arquivo << ": " << p << " should map to " << g[0];
    }
  }
  // vistos counts each name across all groups. With 111 distinct keys, each seen once, every
  // provider belongs to exactly one group.
  EXPECT_EQ(vistos.size(), 111u) << arquivo;
  for (const auto& [p, n] : vistos) EXPECT_EQ(n, 1) << arquivo << ": " << p;
}

TEST(Provedor, LayoutPorProvedorByGroup) {
  ConferirGrupos("layout_por_provedor.tsv",
                 [](TnfseProvedor p) { return Ordinal(LayoutPorProvedor(p)); });
}

TEST(Provedor, VersaoPorProvedorByGroup) {
  ConferirGrupos("versao_por_provedor.tsv",
                 [](TnfseProvedor p) { return Ordinal(VersaoPorProvedor(p)); });
}

// Hand-picked providers, checked on both maps at once, e.g. proNFSeBrasil pairs loABRASFv1 with
// ve200. Two cast values past the last provider must yield loNone and ve100.
TEST(Provedor, TellingRowsAndOutOfRange) {
  using P = TnfseProvedor;
  struct Case {
    const char* name;
    P p;
    TLayOutXML layout;
    TVersaoNFSe versao;
  };
  const Case cases[] = {
      {"pronim", P::proPronim, TLayOutXML::loABRASFv1, TVersaoNFSe::ve100},
      {"curitiba", P::proIssCuritiba, TLayOutXML::loABRASFv1, TVersaoNFSe::ve100},
      {"pronimv2", P::proPronimv2, TLayOutXML::loABRASFv2, TVersaoNFSe::ve200},
      {"betim", P::proBetim, TLayOutXML::loNone, TVersaoNFSe::ve100},
      {"lencois", P::proLencois, TLayOutXML::loLencois, TVersaoNFSe::ve110},
      {"nfsebrasil", P::proNFSeBrasil, TLayOutXML::loABRASFv1, TVersaoNFSe::ve200},
      {"sigep", P::proSigep, TLayOutXML::loABRASFv2, TVersaoNFSe::ve100},
      {"iibrasil", P::proiiBrasilv2, TLayOutXML::loABRASFv2, TVersaoNFSe::ve100},
      {"simplissv2", P::proSimplISSv2, TLayOutXML::loABRASFv2, TVersaoNFSe::ve100},
      {"agiliv2", P::proAgiliv2, TLayOutXML::loAgili, TVersaoNFSe::ve200},
      {"agili", P::proAgili, TLayOutXML::loAgili, TVersaoNFSe::ve100},
      {"giap", P::proGiap, TLayOutXML::loGiap, TVersaoNFSe::ve200},
      {"one past", static_cast<P>(111), TLayOutXML::loNone, TVersaoNFSe::ve100},
      {"byte max", static_cast<P>(255), TLayOutXML::loNone, TVersaoNFSe::ve100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LayoutPorProvedor(c.p), c.layout) << c.name;
    EXPECT_EQ(VersaoPorProvedor(c.p), c.versao) << c.name;
  }
}

TEST(Operacoes, RowByRow) {
  const auto rows = teste::LerTsv("operacoes.tsv");
  ASSERT_EQ(rows.size(), 11u);
  // Operation rows give ordinal, name, key text and description, with the schema ordinal in the
  // sixth column. The key text must parse back as written and in lower case.
  for (const auto& r : rows) {
    const auto op = static_cast<TLayOutNFSe>(std::stoi(r[0]));
    EXPECT_EQ(LayOutNFSeParaTexto(op), r[2]) << r[1];
    EXPECT_EQ(DescricaoLayOutNFSe(op), r[3]) << r[1];
    EXPECT_EQ(Ordinal(SchemaPorLayOut(op)), std::stoi(r[5])) << r[1];
    for (const std::string& texto : {r[2], LowerCase(r[2])}) {
      bool ok = false;
      EXPECT_EQ(TextoParaLayOutNFSe(ok, texto), op) << texto;
      EXPECT_TRUE(ok) << texto;
    }
  }
  // Schema rows give ordinal, name and text; only the printing direction is checked.
  for (const auto& r : teste::LerTsv("schemas.tsv"))
    EXPECT_EQ(SchemaNFSeParaTexto(static_cast<TSchemaNFSe>(std::stoi(r[0]))), r[2]) << r[1];
}

// A display name, an empty text or a key with a leading blank falls back to LayNfseRecepcaoLote
// with ok clear. Ordinal 11, the row count of operacoes.tsv, maps to empty texts and schErro.
TEST(Operacoes, UnknownKeysAndOutOfRange) {
  struct Case {
    const char* name;
    const char* texto;
  };
  const Case unknown[] = {
      {"display name", "Consultar Lote"}, {"empty", ""}, {"prefix", " NfseGerar"}};
  for (const Case& c : unknown) {
    bool ok = true;
    EXPECT_EQ(TextoParaLayOutNFSe(ok, c.texto), TLayOutNFSe::LayNfseRecepcaoLote) << c.name;
    EXPECT_FALSE(ok) << c.name;
  }
  const auto fora = static_cast<TLayOutNFSe>(11);
  EXPECT_EQ(LayOutNFSeParaTexto(fora), "");
  EXPECT_EQ(DescricaoLayOutNFSe(fora), "");
  EXPECT_EQ(SchemaPorLayOut(fora), TSchemaNFSe::schErro);
  EXPECT_EQ(SchemaNFSeParaTexto(static_cast<TSchemaNFSe>(7)), "");
}

// Versions parse only from their exact text: "2.0", "2" or a comma decimal fall back to ve100 with
// ok clear. Ordinal 3, past the three rows, converts to the number 0.0.
TEST(Versoes, TextsAndNumbers) {
  const auto rows = teste::LerTsv("versoes.tsv");
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& r : rows) {
    const auto v = static_cast<TVersaoNFSe>(std::stoi(r[0]));
    bool ok = false;
    EXPECT_EQ(TextoParaVersaoNFSe(ok, r[2]), v) << r[1];
    EXPECT_TRUE(ok) << r[1];
    EXPECT_DOUBLE_EQ(VersaoNFSeParaNumero(v), std::stod(r[3])) << r[1];
  }
  struct Case {
    const char* name;
    const char* texto;
  };
  const Case unknown[] = {{"short", "2.0"}, {"whole", "2"}, {"empty", ""}, {"comma", "1,10"}};
  for (const Case& c : unknown) {
    bool ok = true;
    EXPECT_EQ(TextoParaVersaoNFSe(ok, c.texto), TVersaoNFSe::ve100) << c.name;
    EXPECT_FALSE(ok) << c.name;
  }
  EXPECT_EQ(VersaoNFSeParaNumero(static_cast<TVersaoNFSe>(3)), 0.0);
}

}  // namespace
}  // namespace vorn
