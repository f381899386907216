/*
 * Checks LocalizarEmenda, which decides where text can be inserted into a document without
 * reserialising it. Gerador, seeded for repeatable runs, writes random documents that mix forms
 * the serialiser writes back unchanged with forms it rewrites. For each accepted location, the
 * property test compares the text against SalvarXml, BuscarNo, OrdemNoDocumento, TrechoDoElemento
 * and SalvarNo. Two table tests cover ComTagsDeFechamento and AtributosSimples.
 */
#include "framework/security/emenda_assinatura.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "framework/security/libxml2_nodes.h"
#include "framework/security/xml_sign_common.h"
#include "platform/xml/libxml2_runtime.h"

namespace vorn {
namespace {

// Random documents built from the forms the serialiser keeps and the ones it
// rewrites.
class Gerador {
 public:
  explicit Gerador(unsigned semente) : rng_(semente) {}

  // Builds, in order: a random declaration, an optional blank, root r declaring three namespaces,
  // attributes, nested content, and one trailing item.
  std::string Documento() {
    static const char* const kDeclaracoes[] = {
        "",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>",
        "<?xml version='1.0' encoding='UTF-8'?>",
        "<?xml version=\"1.0\"?>",
    };
    // Seven of the ten entries are empty, so a trailing blank, comment or processing instruction
    // appears 30% of the time.
    static const char* const kDepois[] = {"", "", "", "", "", "", "", " ", "<!--x-->", "<?p x?>"};
    std::string s = Um(kDeclaracoes);
    if (Sorte(3)) s += " ";
    s += "<r xmlns=\"urn:r\" xmlns:b=\"urn:b\" xmlns:ns2=\"urn:n\"";
    Atributos(s);
    s += ">";
    Conteudo(s, 0);
    s += "</r>";
    s += Um(kDepois);
    return s;
  }

 private:
  template <size_t N>
  const char* Um(const char* const (&lista)[N]) {
    return lista[std::uniform_int_distribution<size_t>(0, N - 1)(rng_)];
  }
  // Draws 0 to 99, so Sorte(p) is true with probability p/100. For example, Sorte(3) is true on
  // draws 0, 1 and 2.
  bool Sorte(int porcento) { return std::uniform_int_distribution<int>(0, 99)(rng_) < porcento; }

  void Atributos(std::string& s) {
    static const char* const kBons[] = {
        " x=\"1\"",    " y=\"a&amp;b\"",     " y=\"a&gt;b\"", " y=\"a&lt;b\"", " q=\"&quot;\"",
        " w=\"it's\"", " xmlns:k=\"urn:k\"", " b:x=\"1\"",    " Id=\"id1\"",
    };
    static const char* const kRuins[] = {
        " z=\"a>b\"",       " w=\"&apos;\"", " v=\"é\"",
        "  x=\"1\"",        " x = \"1\"",    " t=\"a\tb\"",
        " e=\"a&#10;b\"",   " x='1'",        " xmlns:k=\"urn:k&amp;\"",
        " xml:lang=\"pt\"",
    };
    // Appends zero to three attributes, each taken from kRuins with 5% chance.
    const int n = std::uniform_int_distribution<int>(0, 3)(rng_);
    for (int i = 0; i < n; ++i) {
      const std::string a = Sorte(5) ? Um(kRuins) : Um(kBons);
      // The same attribute twice is not XML; skip it rather than waste the text.
      const std::string nome = a.substr(0, a.find('='));
      // The search starts at the last '<', so only the tag being written is checked. The name
      // keeps its leading blanks, so " x" is looked up as " x=".
      if (s.find(nome + "=", s.rfind('<')) == std::string::npos) s += a;
    }
  }

  // Appends up to four items at depth nivel. Child elements are possible only while nivel is below
  // 4, which limits nesting to four levels under the root.
  void Conteudo(std::string& s, int nivel) {
    static const char* const kBons[] = {
        "abc", "a&amp;b", "a&lt;b", "a&gt;b", "a\"b", "a'b", "\t", "é", " ", "a]]b",
    };
    static const char* const kRuins[] = {
        "a>b", "&quot;", "&apos;", "&#233;", "&#10;", "<!-- c -->", "<![CDATA[x<y]]>", "<?pi x?>",
    };
    static const char* const kNomes[] = {"a", "Rps", "b:c", "ns2:Rps", "InfRps", "x"};
    const int n = std::uniform_int_distribution<int>(0, 4)(rng_);
    for (int i = 0; i < n; ++i) {
      if (nivel < 4 && Sorte(50)) {
        const std::string nome = Um(kNomes);
        s += "<" + nome;
        Atributos(s);
        // 3% of children are self-closing, written as "/>" or " />" with equal chance.
        if (Sorte(3)) {
          s += Sorte(50) ? "/>" : " />";
          continue;
        }
        s += Sorte(2) ? " >" : ">";
        Conteudo(s, nivel + 1);
        // 2% of start and end tags get a blank before '>'.
        s += Sorte(2) ? "</" + nome + " >" : "</" + nome + ">";
      } else {
        s += Sorte(3) ? Um(kRuins) : Um(kBons);
      }
    }
  }

  std::mt19937 rng_;
};

// Wherever the signer inserts text instead of serialising, the serialiser
// would have given the text back unchanged, the place found is the end of
// the element the tree search finds, and that element's text is what the
// serialiser writes for it alone.
TEST(LocalizarEmenda, AcceptsOnlyWhatTheSerialiserWritesBackUnchanged) {
  Gerador gerador(20261212);
  int aceitos = 0, lidos = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string texto = gerador.Documento();
    XmlDocPtr doc = LerXml(texto);
    // Generated text that fails to parse is skipped; lidos counts only the parsed documents.
    if (!doc) continue;
    ++lidos;
    for (bool com_declaracao : {true, false}) {
      for (const char* elemento : {"", "Rps", "x", "ns2:Rps", "c"}) {
        size_t corpo = 0, posicao = 0, ordem = 0;
        // On acceptance, corpo is where the body starts, posicao is where the target's end tag
        // starts, and ordem is the element's document order.
        if (!LocalizarEmenda(texto, com_declaracao, elemento, corpo, posicao, ordem)) continue;
        ++aceitos;
        SCOPED_TRACE(texto + " / " + elemento);
        const std::string esperado =
            (com_declaracao ? std::string(kDeclaracaoUtf8) : std::string()) + texto.substr(corpo);
        // Line breaks are removed from the serialiser's output before it is compared with the
        // original text from corpo on.
        ASSERT_EQ(RetirarQuebrasDeLinha(SalvarXml(doc.get(), com_declaracao)), esperado);
        xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
        const std::string local = ParteLocal(elemento);
        // An empty element name means the root. Otherwise the element is searched for by local
        // name with an empty namespace.
        xmlNodePtr alvo = local.empty() ? raiz : BuscarNo(raiz, local, "");
        ASSERT_NE(alvo, nullptr);
        EXPECT_EQ(OrdemNoDocumento(raiz, alvo), ordem);
        ASSERT_EQ(texto.compare(posicao, 2, "</"), 0);
        const std::string nome =
            alvo->ns != nullptr && alvo->ns->prefix != nullptr
                ? std::string(reinterpret_cast<const char*>(alvo->ns->prefix)) + ":" +
                      reinterpret_cast<const char*>(alvo->name)
                : reinterpret_cast<const char*>(alvo->name);
        // The end tag spells the prefixed name as written; for ns2:Rps, posicao starts
        // "</ns2:Rps>".
        EXPECT_EQ(texto.compare(posicao + 2, nome.size() + 1, nome + ">"), 0);
        // The element's own text is what the serialiser writes for it alone.
        size_t inicio = 0, fim = 0;
        ASSERT_TRUE(TrechoDoElemento(texto, corpo, ordem, inicio, fim));
        EXPECT_EQ(ElementosEntre(texto, corpo, inicio), ordem);
        EXPECT_EQ(texto.substr(inicio, fim - inicio), SalvarNo(alvo));
        // fim lies just past the end tag: posicao plus the name plus "</" and ">". For Rps that is
        // posicao + 6.
        EXPECT_EQ(fim, posicao + nome.size() + 3);
      }
    }
  }
  // The test means something only if both answers are frequent.
  EXPECT_GT(aceitos, lidos / 4);
  // Each parsed document gets ten attempts (two declaration choices times five names). With 16000
  // parsed documents, accepted attempts must lie between 4000 and 120000.
  EXPECT_LT(aceitos, lidos * 10 * 3 / 4);
}

TEST(ComTagsDeFechamento, WritesEmptyElementsWithTheirEndTag) {
  struct Case {
    const char* name;
    const char* input;
    const char* expected;
  } cases[] = {
      {"with blank", "<a><b x=\"1\" /></a>", "<a><b x=\"1\"></b></a>"},
      {"without blank", "<a><b/><c y=\"2\"/></a>", "<a><b></b><c y=\"2\"></c></a>"},
      {"none", "<a>t</a>", "<a>t</a>"},
  };
  // Self-closing tags, with or without a blank before "/>", become a start tag and an end tag, and
  // their attributes are kept.
  for (const Case& c : cases) EXPECT_EQ(ComTagsDeFechamento(c.input), c.expected) << c.name;
}

TEST(AtributosSimples, TakesOnlyPlainDoubleQuotedAttributes) {
  struct Case {
    const char* name;
    const char* input;
    bool expected;
  } cases[] = {
      {"empty", "", true},
      {"one", " Id=\"Ass_1\"", true},
      {"two", " Id=\"a\" b=\"c\"", true},
      {"no leading blank", "Id=\"a\"", false},
      {"single quotes", " Id='a'", false},
      {"namespace declaration", " xmlns:a=\"urn:a\"", false},
      {"xml attribute", " xml:lang=\"pt\"", false},
      {"entity", " Id=\"a&amp;b\"", false},
      {"blank before equals", " Id =\"a\"", false},
  };
  // An empty string passes. Otherwise every attribute needs a leading blank, "=" with no blanks
  // around it, double quotes and no entity. Names starting with xmlns or xml: are rejected.
  for (const Case& c : cases) EXPECT_EQ(AtributosSimples(c.input), c.expected) << c.name;
}

}  // namespace
}  // namespace vorn
