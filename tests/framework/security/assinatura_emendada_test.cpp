// The libxml2 signer inserts the Signature text into the caller's text when
// it can, and otherwise signs in the tree and serialises it. Both ways must
// give the same bytes: random documents are signed both ways with the same
// key (RSA PKCS#1 v1.5 signatures are deterministic) and compared.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "framework/security/dfe_ssl_xml_sign_libxml2.h"
#include "framework/security/registro_openssl.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "tests/framework/security/facade_do_kit.h"
#include "tests/support/cert_kit.h"

namespace vorn {
namespace {

// Counts the documents signed without serialising.
class Emendando : public TDFeSSLXmlSignLibXml2 {
 public:
  using TDFeSSLXmlSignLibXml2::TDFeSSLXmlSignLibXml2;
  // Number of AssinarNoTexto calls that succeeded; it is summed over both digests after each run.
  int emendados = 0;

 protected:
  bool AssinarNoTexto(xmlDocPtr doc, const std::string& texto, bool utf8, const std::string& uri,
                      const std::string& docElement, const std::string& infElement,
                      const std::string& SignatureNode, const std::string& SelectionNamespaces,
                      const std::string& IdSignature, std::string& saida) override {
    // Delegates unchanged, so the output is the real signer's; only the outcome is counted.
    const bool ok = TDFeSSLXmlSignLibXml2::AssinarNoTexto(doc, texto, utf8, uri, docElement,
                                                          infElement, SignatureNode,
                                                          SelectionNamespaces, IdSignature, saida);
    emendados += ok ? 1 : 0;
    return ok;
  }
};

// Always signs in the tree and serialises: the way every text was signed
// before.
class Serializando : public TDFeSSLXmlSignLibXml2 {
 public:
  using TDFeSSLXmlSignLibXml2::TDFeSSLXmlSignLibXml2;

 protected:
  bool AssinarNoTexto(xmlDocPtr, const std::string&, bool, const std::string&, const std::string&,
                      const std::string&, const std::string&, const std::string&,
                      const std::string&, std::string&) override {
    // Refusing every time makes the signer fall back to signing in the tree and serialising.
    return false;
  }
};

// Seeded generator of random signing-lot documents, so the same seed always gives the same
// sequence of documents.
class Documentos {
 public:
  explicit Documentos(unsigned semente) : rng_(semente) {}

  std::string Lote() {
    // UTF-8 is listed several times, so it is drawn more often than the other declarations; the
    // empty entry gives no declaration at all.
    static const char* const kDeclaracoes[] = {
        "",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n",
    };
    // Root attribute sets: default and prefixed namespace declarations, xml:lang, a ds prefix, a
    // plain attribute placed first, or nothing.
    static const char* const kRaizes[] = {
        " xmlns=\"urn:vorn:teste\"",
        " xmlns=\"urn:vorn:teste\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"",
        " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns=\"urn:vorn:teste\" "
        "xmlns:ns2=\"urn:vorn:outro\"",
        " xmlns=\"urn:vorn:teste\" xml:lang=\"pt-BR\"",
        " xmlns=\"urn:vorn:teste\" xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"",
        " versao=\"2.00\" xmlns=\"urn:vorn:teste\"",
        "",
    };
    std::string s = Um(kDeclaracoes);
    s += std::string("<EnviarLoteRpsEnvio") + Um(kRaizes) + ">";
    // In 20 percent of documents LoteRps also declares a namespace of its own.
    s += Sorte(20) ? "<LoteRps Id=\"lote1\" xmlns:b=\"urn:vorn:b\">" : "<LoteRps Id=\"lote1\">";
    s += "<NumeroLote>1</NumeroLote>";
    if (Sorte(30)) s += "<ns2:Extra xmlns:ns2=\"urn:vorn:n2\">x</ns2:Extra>";
    s += "<ListaRps>";
    // One to three Rps, each with its own Id and number and zero to three extra fields.
    const int n = std::uniform_int_distribution<int>(1, 3)(rng_);
    for (int i = 1; i <= n; ++i) {
      s += Sorte(8) ? "<Rps xml:space=\"preserve\">" : "<Rps>";
      s += "<InfRps Id=\"rps" + std::to_string(i) + "\"><Numero>" + std::to_string(i) + "</Numero>";
      const int campos = std::uniform_int_distribution<int>(0, 3)(rng_);
      for (int c = 0; c < campos; ++c) s += Campo();
      s += "</InfRps></Rps>";
    }
    s += "</ListaRps></LoteRps></EnviarLoteRpsEnvio>";
    return s;
  }

  template <size_t N>
  const char* Um(const char* const (&lista)[N]) {
    // Uniform index into a fixed array; N comes from the array's type, so no size needs to be
    // passed.
    return lista[std::uniform_int_distribution<size_t>(0, N - 1)(rng_)];
  }
  // True with the given percentage: a draw from 0 to 99 is below it for exactly that many of the
  // hundred values.
  bool Sorte(int porcento) { return std::uniform_int_distribution<int>(0, 99)(rng_) < porcento; }

 private:
  std::string Campo() {
    // kBons holds ordinary forms. kRuins, drawn 8 percent of the time, holds self-closed elements,
    // character references, apostrophe quotes, a bare '>', a comment, CDATA, blanks inside tags,
    // an extra namespace and CR LF.
    static const char* const kBons[] = {
        "<Discriminacao>Serviço de manutenção</Discriminacao>",
        "<Tomador>Souza &amp; Filhos \"ME\" D'Avila</Tomador>",
        "<Valor moeda=\"BRL\">10.00</Valor>",
        "<Obs>a &lt;b&gt; c</Obs>",
        "<Obs></Obs>",
        "<Obs>\tx </Obs>",
    };
    static const char* const kRuins[] = {
        "<Obs/>",
        "<Obs />",
        "<Tomador>D&#39;Avila</Tomador>",
        "<Obs>caf&#233;&#10;fim</Obs>",
        "<Obs>&quot;x&quot; &apos;y&apos;</Obs>",
        "<Valor moeda='BRL'>1</Valor>",
        "<Obs>a>b</Obs>",
        "<Obs><!-- c --></Obs>",
        "<Obs><![CDATA[a<b]]></Obs>",
        "<Valor  moeda=\"BRL\" >1</Valor >",
        "<Valor a=\"1\" xmlns:k=\"urn:k\">1</Valor>",
        "<Obs>linha\r\nlinha</Obs>",
    };
    return Sorte(8) ? Um(kRuins) : Um(kBons);
  }

  std::mt19937 rng_;
};

// Signs, or turns an EVornDFeException into its message marked with '!'. A refusal on one path
// then equals only the same refusal on the other, and never signed output.
std::string AssinarOuErro(TDFeSSLXmlSignClass& assinador, const std::string& xml,
                          const std::string& doc_element, const std::string& inf_element,
                          const std::string& id_signature) {
  try {
    return assinador.Assinar(xml, doc_element, inf_element, "", "", id_signature, "");
  } catch (const EVornDFeException& e) {
    return std::string("!") + e.what();
  }
}

TEST(AssinaturaEmendada, GivesTheBytesOfSigningInTheTree) {
  struct Alvo {
    const char* doc_element;
    const char* inf_element;
  };
  // Pairs of document element and signed element. Some are absent from some documents, some are
  // empty, and some do not enclose one another, so refusals are compared as well as signatures.
  static const Alvo kAlvos[] = {
      {"EnviarLoteRpsEnvio", "LoteRps"},
      {"Rps", "InfRps"},
      {"LoteRps", "LoteRps"},
      {"", ""},
      {"ListaRps", "InfRps"},
      {"ns2:Extra", "LoteRps"},
  };
  // Empty ids are listed three times, so most draws add no attribute to Signature; the rest use
  // double quotes, apostrophes or a non-Id attribute.
  static const char* const kIds[] = {
      "", "", "", " Id=\"Ass_1\"", " Id=\"Ass_1\"", " Id='Ass_1'", " xml:lang=\"pt\""};
  const TSSLDgst kDigests[] = {TSSLDgst::dgstSHA1, TSSLDgst::dgstSHA256};
  // Fixed seeds for the documents and for the choices, so every run signs the same 400 documents:
  // 200 for each of the two digests.
  Documentos documentos(40);
  std::mt19937 sorteio(7);
  int emendados = 0, total = 0;
  for (TSSLDgst dgst : kDigests) {
    auto ssl = testing::FacadeDoKit(TSSLXmlSignLib::xsLibXml2, dgst);
    // Both signers share one facade, and so one key and one digest, so their output must match
    // byte for byte.
    Emendando rapido(ssl.get());
    Serializando antigo(ssl.get());
    for (int i = 0; i < 200; ++i) {
      const std::string xml = documentos.Lote();
      const Alvo& alvo = kAlvos[std::uniform_int_distribution<size_t>(0, 5)(sorteio)];
      const std::string id = kIds[std::uniform_int_distribution<size_t>(0, 6)(sorteio)];
      SCOPED_TRACE(xml + " / " + alvo.doc_element + " / " + alvo.inf_element + " / " + id);
      // ASSERT stops at the first difference, leaving the trace with the document and target that
      // caused it.
      ASSERT_EQ(AssinarOuErro(rapido, xml, alvo.doc_element, alvo.inf_element, id),
                AssinarOuErro(antigo, xml, alvo.doc_element, alvo.inf_element, id));
      ++total;
    }
    emendados += rapido.emendados;
  }
  // Both ways must really have been taken.
  EXPECT_GT(emendados, total / 5);
  EXPECT_LT(emendados, total * 4 / 5);
}

}  // namespace
}  // namespace vorn
