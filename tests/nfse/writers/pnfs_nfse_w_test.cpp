/*
 * Tests the TNFSeW facade and the writer base class it holds: which writer class each layout
 * installs, the messages raised when no writer or no model is available, and when re-selecting a
 * layout keeps or replaces the writer. It also checks the per-provider reading table from
 * LeituraDoProvedor and how the namespace and identifying attributes are built and escaped.
 * Further cases cover the text-fitting helpers for fixed-width fields and the well-formedness
 * checker the other tests rely on.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/vorn_dfe_exception.h"
#include "golden_rps.h"
#include "nfse/writers/ajuste_texto.h"
#include "nfse/writers/pnfs_nfse_w.h"
#include "nfse/writers/pnfs_nfse_w_abrasf_v1.h"
#include "tests/support/nota_teste.h"

namespace vorn::teste {
namespace {

// Returns the message of an EVornDFeException thrown by f, or "(nada)" when nothing is thrown; any
// other exception type passes through to the test.
std::string Mensagem(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVornDFeException& e) {
    return e.what();
  }
  return "(nada)";
}

TEST(TNFSeW, NewFacadeHoldsAPlainWriterThatRaises) {
  TNFSe nfse;
  TNFSeW facade(&nfse);
  // A new facade starts at loNone with the plain TNFSeWClass, whose GerarXml and ObterNomeArquivo
  // both raise "não implementado".
  EXPECT_EQ(facade.LayOutXML(), TLayOutXML::loNone);
  EXPECT_STREQ(facade.NFSeWClass().ClassName(), "TNFSeWClass");
  EXPECT_EQ(Mensagem([&] { facade.GerarXml(); }), "TNFSeWClass.GerarXml, não implementado");
  EXPECT_EQ(Mensagem([&] { facade.NFSeWClass().ObterNomeArquivo(); }),
            "TNFSeWClass.ObterNomeArquivo, não implementado");
}

TEST(TNFSeW, AWriterWithoutModelRaises) {
  // With a null model the ABRASF 1 writer is still installed, but generation and file naming both
  // raise with the concrete class name.
  TNFSeW facade(nullptr);
  facade.SetLayOutXML(TLayOutXML::loABRASFv1);
  EXPECT_EQ(Mensagem([&] { facade.GerarXml(); }),
            "TNFSeW_ABRASFv1.GerarXml, nenhuma NFS-e associada");
  EXPECT_EQ(Mensagem([&] { facade.NFSeWClass().ObterNomeArquivo(); }),
            "TNFSeW_ABRASFv1.ObterNomeArquivo, nenhuma NFS-e associada");
}

TEST(TNFSeW, LayoutsWithoutWriterGetThePlainBase) {
  struct Case {
    const char* nome;
    TLayOutXML layout;
  } const kCases[] = {
      {"Giap", TLayOutXML::loGiap},
      {"SigIss", TLayOutXML::loSigIss},
      {"Elotech", TLayOutXML::loElotech},
      {"out of range", static_cast<TLayOutXML>(200)},
  };
  // Layouts without a dedicated writer, even an out-of-range enum value, are stored as given but
  // fall back to the plain base, which still receives the model pointer.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    TNFSe nfse;
    TNFSeW facade(&nfse);
    facade.SetLayOutXML(c.layout);
    EXPECT_EQ(facade.LayOutXML(), c.layout);
    EXPECT_STREQ(facade.NFSeWClass().ClassName(), "TNFSeWClass");
    EXPECT_EQ(facade.NFSeWClass().NFSe, &nfse);
    EXPECT_EQ(Mensagem([&] { facade.GerarXml(); }), "TNFSeWClass.GerarXml, não implementado");
  }
}

TEST(TNFSeW, SameLayoutKeepsTheWriterAnotherGivesAFreshOne) {
  TNFSe nfse;
  TNFSeW facade(&nfse);
  facade.SetLayOutXML(TLayOutXML::loABRASFv1);
  TNFSeWClass* primeiro = &facade.NFSeWClass();
  EXPECT_STREQ(primeiro->ClassName(), "TNFSeW_ABRASFv1");
  EXPECT_EQ(primeiro->NFSe, &nfse);
  // Changed settings let the test tell a kept writer from a fresh one.
  primeiro->QuebradeLinha = "|";
  primeiro->VersaoDados = "9.9";

  // Re-selecting the current layout keeps the same object and its settings.
  facade.SetLayOutXML(TLayOutXML::loABRASFv1);
  EXPECT_EQ(&facade.NFSeWClass(), primeiro);
  EXPECT_EQ(facade.NFSeWClass().QuebradeLinha, "|");

  // Passing through another layout and back builds a new writer, so every setting checked below is
  // back at its default.
  facade.SetLayOutXML(TLayOutXML::loGiap);
  facade.SetLayOutXML(TLayOutXML::loABRASFv1);
  const TNFSeWClass& novo = facade.NFSeWClass();
  EXPECT_EQ(novo.QuebradeLinha, ";");
  EXPECT_EQ(novo.VersaoDados, "1.0");
  EXPECT_EQ(novo.Provedor, TnfseProvedor::proNenhum);
  EXPECT_EQ(novo.VersaoNFSe, TVersaoNFSe::ve100);
  EXPECT_EQ(novo.Ambiente, TpcnTipoAmbiente::taProducao);
  EXPECT_EQ(novo.Gerador.FIgnorarTagNivel,
            "|?xml version|NFSe xmlns|infNFSe versao|obsCont|obsFisco|");
  EXPECT_TRUE(novo.Gerador.ArquivoFormatoXML.empty());
  EXPECT_TRUE(novo.Opcoes.AjustarTagNro);
  EXPECT_EQ(novo.Opcoes.GerarTagAssinatura, TnfseTagAssinatura::taSomenteSeAssinada);
}

TEST(TNFSeW, ClearGoesBackToAPlainWriterWithoutTheSetter) {
  TNFSe nfse;
  TNFSeW facade(&nfse);
  facade.SetLayOutXML(TLayOutXML::loABRASFv1);
  // Clear resets the layout to loNone and installs the plain writer without going through
  // SetLayOutXML.
  facade.Clear();
  EXPECT_EQ(facade.LayOutXML(), TLayOutXML::loNone);
  TNFSeWClass* simples = &facade.NFSeWClass();
  EXPECT_STREQ(simples->ClassName(), "TNFSeWClass");
  facade.SetLayOutXML(TLayOutXML::loNone);  // unchanged layout: same writer
  EXPECT_EQ(&facade.NFSeWClass(), simples);
}

// The namespace attribute rule, seen through the ABRASF 1 writer, which uses
// DefTipos as given for proABRASFv1.
TEST(LeituraDoProvedor, EachWriterStatesWhatItReads) {
  using U = UnidadeAliquota;
  using Item = TItemServicoCollectionItem;
  // Case mirrors the fields of LeituraLeiaute; the trailing members have defaults, so many rows
  // stop at iss_retido or so_indicado.
  struct Case {
    const char* name;
    TnfseProvedor provedor;
    bool escritor;
    U no_rps;
    int casas;
    bool aliquota_nos_itens;
    Currency Item::*iss_item;
    bool desconto;
    bool iss_retido;
    bool so_indicado = false;  // a retained ISS only as the note's
    Currency Item::*iss_retido_item = nullptr;
    LugarRetencoes retencoes = LugarRetencoes::kNota;
    int servicos = 0;
  };
  using R = LugarRetencoes;
  using enum TnfseProvedor;
  // Rows are filled by position: the ipm row sets so_indicado false and iss_retido_item to
  // Item::ValorIss, and webfisco goes on through retencoes to servicos 3.
  const Case cases[] = {
      {"no_provider", proNenhum, true, U::kPercentual, 4, false, nullptr, true, true},
      {"abrasf1", proCIGA, true, U::kPercentual, 4, false, nullptr, true, true},
      {"abrasf1_fraction", proGINFES, true, U::kFracao, 4, false, nullptr, true, true},
      {"nfsebrasil", proNFSeBrasil, true, U::kPercentual, 2, false, nullptr, true, true, true},
      {"abrasf2", proBelford, true, U::kPercentual, 4, false, nullptr, true, true, true},
      {"abrasf2_two_places", proCoplan, true, U::kPercentual, 2, false, nullptr, true, true, true},
      {"abrasf2_items", proSystemPro, true, U::kPercentual, 2, true, &Item::ValorIss, true, true,
       true, nullptr, R::kItens},
      {"abrasf2_items_and_values", profintelISS, true, U::kPercentual, 2, true, &Item::ValorIss,
       true, true, true},
      {"abrasf2_no_retained_flag", proGoiania, true, U::kPercentual, 4, false, nullptr, true, false,
       true},
      {"sp", proSP, true, U::kFracao, 4, false, nullptr, false, true, true},
      {"notablu", proNotaBlu, true, U::kFracao, 4, false, nullptr, false, true, true},
      {"issdsf", proIssDSF, true, U::kPercentual, 4, false, nullptr, false, true, true},
      {"smarapd", proSMARAPD, true, U::kPercentual, 2, true, nullptr, false, true, true},
      {"ipm", proIPM, true, U::kPercentual, 2, true, nullptr, true, true, false, &Item::ValorIss},
      {"webfisco", proWebFisco, true, U::kPercentual, 2, false, nullptr, true, true, false, nullptr,
       R::kNota, 3},
      {"el_items", proEL, true, U::kFracao, 4, true, &Item::ValorIss, false, true},
      {"infisc_items", proInfisc, true, U::kPercentual, 2, true, &Item::ValorIss, true, true},
      {"infisc11_items", proInfiscv11, true, U::kPercentual, 2, true, &Item::ValorIss, true, false},
      {"equiplano", proEquiplano, true, U::kPercentual, 2, false, &Item::ValorIss, false, true},
      {"lencois", proLencois, true, U::kPercentual, 6, false, nullptr, false, false},
      {"assessor", proAssessorPublico, true, U::kPercentual, 2, false, nullptr, false, true},
      {"no_writer", proProdam, false, U::kPercentual, 4, false, nullptr, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every field of the reading is compared, so a change for one provider fails under that row's
    // name.
    const LeituraLeiaute l = LeituraDoProvedor(c.provedor);
    EXPECT_EQ(l.escritor, c.escritor);
    EXPECT_EQ(l.aliquota.no_rps, c.no_rps);
    EXPECT_EQ(l.aliquota.casas_no_rps, c.casas);
    EXPECT_EQ(l.aliquota_nos_itens, c.aliquota_nos_itens);
    EXPECT_EQ(l.iss_item, c.iss_item);
    EXPECT_EQ(l.desconto_incondicionado, c.desconto);
    EXPECT_EQ(l.iss_retido, c.iss_retido);
    EXPECT_EQ(l.iss_retido_so_indicado, c.so_indicado);
    EXPECT_EQ(l.iss_retido_item, c.iss_retido_item);
    EXPECT_EQ(l.retencoes, c.retencoes);
    EXPECT_EQ(l.servicos, c.servicos);
  }
}

// The attribute joins url and def_tipos with one slash unless the url already ends in one or
// def_tipos is empty, trims the prefix so " ns4: " becomes xmlns:ns4, and escapes quotes and
// ampersands.
TEST(TNFSeWClass, NamespaceAttribute) {
  struct Case {
    const char* nome;
    std::string url, def_tipos, prefixo4, esperado;
  } const kCases[] = {
      {"suffix after a slash", "a/b", "t.xsd", "", " xmlns=\"a/b/t.xsd\""},
      {"url already ends with a slash", "a/b/", "t.xsd", "", " xmlns=\"a/b/t.xsd\""},
      {"no suffix", "a/b", "", "", " xmlns=\"a/b\""},
      {"empty url", "", "t.xsd", "", " xmlns=\"/t.xsd\""},
      {"prefix ns4:", "a/b", "t.xsd", "ns4:", " xmlns:ns4=\"a/b/t.xsd\""},
      {"blank prefix", "a/b", "t.xsd", "  ", " xmlns=\"a/b/t.xsd\""},
      {"prefix with blanks around", "a/b", "t.xsd", " ns4: ", " xmlns:ns4=\"a/b/t.xsd\""},
      {"quote and ampersand in the URL", "a?x=\"1\"&y", "", "",
       " xmlns=\"a?x=&quot;1&quot;&amp;y\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    // Each case builds its own model, facade and writer so configurations do not carry over.
    auto nfse = Modelo({});
    ConfiguracaoEscritor cfg;
    cfg.provedor = TnfseProvedor::proABRASFv1;
    cfg.url = c.url;
    cfg.def_tipos = c.def_tipos;
    cfg.prefixo4 = c.prefixo4;
    TNFSeW facade(nfse.get());
    facade.SetLayOutXML(TLayOutXML::loABRASFv1);
    Configurar(facade.NFSeWClass(), cfg);
    facade.GerarXml();
    EXPECT_EQ(facade.NFSeWClass().Atributo, c.esperado);
    const std::string& xml = facade.NFSeWClass().Gerador.ArquivoFormatoXML;
    // The attribute must open the document on the Rps element, and the output must be well formed
    // for every URL.
    EXPECT_EQ(xml.rfind("<Rps" + c.esperado + ">", 0), 0u);
    EXPECT_EQ(ErroDeBoaFormacao(xml), "");
    // Prefixed elements appear only when the prefix contains ns4:, so a blank prefix writes InfRps
    // without one.
    const bool prefixado = c.prefixo4.find("ns4:") != std::string::npos;
    EXPECT_EQ(xml.find("<ns4:InfRps") != std::string::npos, prefixado);
  }
}

// An empty or blank attribute name yields no attribute at all; the value has its five markup
// characters escaped, while accented letters pass through unchanged.
TEST(TNFSeWClass, IdentifyingAttributeAndEscaping) {
  struct Case {
    const char* nome;
    std::string nome_atributo, valor, esperado;
  } const kCases[] = {
      {"ordinary", "Id", "123A1", " Id=\"123A1\""},
      {"lower-case name", "id", "rps12", " id=\"rps12\""},
      {"empty name", "", "123A1", ""},
      {"blank name", "   ", "123A1", ""},
      {"markup in the value", "Id", "1\"&<>'", " Id=\"1&quot;&amp;&lt;&gt;&#39;\""},
      {"accented value kept", "Id", "1Série", " Id=\"1Série\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(TNFSeWClass::AtributoIdentificador(c.nome_atributo, c.valor), c.esperado);
  }
}

TEST(AjusteTexto, FitsTextsCountingCodePoints) {
  // Only ASCII digits survive: the ª in "Ação 1ª" is dropped.
  EXPECT_EQ(SomenteDigitos("12.345.678/0001-95"), "12345678000195");
  EXPECT_EQ(SomenteDigitos("Ação 1ª"), "1");
  EXPECT_EQ(SomenteDigitos(""), "");

  struct Case {
    const char* nome;
    std::string texto;
    size_t largura;
    std::string zeros, brancos;
  } const kCases[] = {
      {"short", "12", 5, "00012", "12   "},
      {"exact", "12345", 5, "12345", "12345"},
      {"long keeps the first", "1234567", 5, "12345", "12345"},
      {"blanks: zero fill trims, blank fill does not", " 7 ", 4, "0007", " 7  "},
      {"accented counts code points", "Ação", 6, "00Ação", "Ação  "},
      {"cut never splits a character", "AçãoX", 3, "Açã", "Açã"},
      {"empty", "", 3, "000", "   "},
  };
  // Widths count code points, not bytes: "Ação" is four wide, so width 6 adds two; overlong text
  // keeps its first code points without splitting one, and zero fill trims the surrounding blanks
  // first while blank fill keeps them.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(PreencherZerosEsquerda(c.texto, c.largura), c.zeros);
    EXPECT_EQ(PreencherBrancosDireita(c.texto, c.largura), c.brancos);
  }

  // DigitosDoValor rounds to cents and drops the point: raw 15005000 is 1500.50, giving 150050,
  // raw 26750 is 2.675, rounded to 2.68, and zero still gives three digits.
  EXPECT_EQ(DigitosDoValor(Currency::FromRaw(15005000)), "150050");
  EXPECT_EQ(DigitosDoValor(Currency::FromRaw(26750)), "268");  // 2.675 -> 2.68
  EXPECT_EQ(DigitosDoValor(Currency()), "000");
}

// The checker accepts undeclared prefixes, so prefixed writer output can be checked on its own,
// while a mismatched tag, a broken attribute, a bare ampersand and an empty document are all
// rejected.
TEST(HarnessBoaFormacao, AcceptsUndeclaredPrefixesRejectsBrokenXml) {
  EXPECT_EQ(ErroDeBoaFormacao("<Rps><ns4:InfRps>x</ns4:InfRps></Rps>"), "");
  EXPECT_NE(ErroDeBoaFormacao("<Rps><InfRps></Rps>"), "");
  EXPECT_NE(ErroDeBoaFormacao("<Rps><InfRps Id=\"a\"b\"/></Rps>"), "");
  EXPECT_NE(ErroDeBoaFormacao("<Rps>a & b</Rps>"), "");
  EXPECT_NE(ErroDeBoaFormacao(""), "");
}

}  // namespace
}  // namespace vorn::teste
