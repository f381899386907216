/*
 * Tests two routines that keep parts of an answer as the municipality wrote them. NFSeOriginais
 * cuts each named invoice element into a document of its own behind an XML declaration.
 * RespostaOriginal returns the part of the answer a reading takes, chosen by group names. Both
 * keep escapes, blanks and prefixes, carry the declarations in scope onto what they cut, unwrap
 * escaped or CDATA content once, and give nothing for text that is not XML. The last test signs an
 * invoice with xmlsec1 and checks that both results still verify.
 */
#include "nfse/services/nfse_original.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/text.h"
#include "platform/xml/xml_bem_formado.h"
#include "tests/nfse/services/apoio.h"
#include "tests/support/cert_kit.h"

namespace vorn {
namespace {

// The declaration written before each cut invoice. It is in upper case even where the answer's own
// declaration says utf-8.
constexpr char kDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The invoice element cut from an answer, as it stood there.
TEST(NFSeOriginais, EachInvoiceIsCutAsItStoodWithTheDeclarationsInScope) {
  struct Case {
    const char* nome;
    std::string resposta;
    const char* elemento;
    std::vector<std::string> esperado;
  };
  // A SOAP envelope opening whose s declaration the rows expect to be copied onto each cut
  // element.
  const std::string env =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
      "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>";
  // Rows cover blanks inside the element kept byte for byte, and an element's own declaration not
  // written twice. Escaped content is decoded one level, so &amp;amp; becomes &amp;, and CDATA
  // content is taken as markup. An inner rebinding of a prefix wins over the outer one. An
  // exclusive-canonicalization Algorithm inside the element carries only the declarations used.
  // Under the inclusive form inherited xml:space and xml:lang come along, unless the element sets
  // its own. Broken XML, a DOCTYPE or an absent element give an empty list.
  const Case casos[] = {
      {"raw, default namespace and the envelope's carried",
       env + "<R xmlns=\"urn:a\"><ListaNfse><CompNfse><Nfse><Numero>1</Numero></Nfse></CompNfse>"
             "<CompNfse>\n  <Nfse><Numero>2</Numero>  </Nfse>\n</CompNfse></ListaNfse></R>"
             "</s:Body></s:Envelope>",
       "CompNfse",
       {std::string(kDecl) +
            "<CompNfse xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns=\"urn:a\">"
            "<Nfse><Numero>1</Numero></Nfse></CompNfse>",
        std::string(kDecl) +
            "<CompNfse xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns=\"urn:a\">\n"
            "  <Nfse><Numero>2</Numero>  </Nfse>\n</CompNfse>"}},
      {"escapes kept, prefix kept, its own declaration not repeated",
       "<r xmlns:ns6=\"urn:b\"><ns6:CompNfse xmlns:ns6=\"urn:b\" a='x&gt;y'><ns6:D>S &amp; F "
       "&lt;24h&gt;</ns6:D></ns6:CompNfse></r>",
       "CompNfse",
       {std::string(kDecl) + "<ns6:CompNfse xmlns:ns6=\"urn:b\" a='x&gt;y'><ns6:D>S &amp; F "
                             "&lt;24h&gt;</ns6:D></ns6:CompNfse>"}},
      {"escaped in a string element, decoded once",
       env + "<Resp><outputXML>&lt;L xmlns=\"urn:c\"&gt;&lt;NFe&gt;&lt;D&gt;S &amp;amp; "
             "F&lt;/D&gt;&lt;/NFe&gt;&lt;/L&gt;</outputXML></Resp></s:Body></s:Envelope>",
       "NFe",
       {std::string(kDecl) + "<NFe xmlns=\"urn:c\"><D>S &amp; F</D></NFe>"}},
      {"in CDATA",
       env + "<Resp><return><![CDATA[<L><NFe x=\"1\"/></L>]]></return></Resp></s:Body>"
             "</s:Envelope>",
       "NFe",
       {std::string(kDecl) + "<NFe x=\"1\"/>"}},
      {"a prefix bound again inside hides nothing outside",
       "<a:R xmlns:a=\"urn:r\"><a:N xmlns:a=\"urn:n\"><a:X/></a:N></a:R>",
       "N",
       {std::string(kDecl) + "<a:N xmlns:a=\"urn:n\"><a:X/></a:N>"}},
      {"exclusive canonical form: only the declarations it uses",
       "<R xmlns:u=\"urn:u\" xmlns:v=\"urn:v\"><u:NFe><T Algorithm=\"http://www.w3.org/2001/10/"
       "xml-exc-c14n#\"/></u:NFe></R>",
       "NFe",
       {std::string(kDecl) +
        "<u:NFe xmlns:u=\"urn:u\"><T Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/>"
        "</u:NFe>"}},
      {"inherited xml: attributes carried under the inclusive canonical form",
       "<R xml:lang=\"pt\" xmlns=\"urn:r\"><L xml:space=\"preserve\"><NFe xml:lang=\"en\"><X/>"
       "</NFe></L></R>",
       "NFe",
       {std::string(kDecl) +
        "<NFe xmlns=\"urn:r\" xml:space=\"preserve\" xml:lang=\"en\"><X/></NFe>"}},
      {"no xml: attribute carried under the exclusive one",
       "<R xml:lang=\"pt\"><NFe><T Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/></NFe>"
       "</R>",
       "NFe",
       {std::string(kDecl) +
        "<NFe><T Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/></NFe>"}},
      {"not XML: nothing", "<R><NFe></R>", "NFe", {}},
      {"a DOCTYPE: nothing", "<!DOCTYPE R [<!ENTITY e \"x\">]><R><NFe/></R>", "NFe", {}},
      {"no such element", "<R><Nota/></R>", "NFe", {}},
  };
  for (const Case& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::vector<std::string> docs = NFSeOriginais(c.resposta, c.elemento);
    EXPECT_EQ(docs, c.esperado);
    // Each returned document must also parse alone, which a lost namespace declaration would
    // prevent.
    for (const std::string& d : docs) EXPECT_EQ(MotivoXmlMalFormado(d), "") << d;
  }
}

// The part of the answer the reading takes, as the municipality wrote it:
// what the office's copy of the answer holds.
TEST(RespostaOriginal, ThePartReadIsKeptAsItStoodWithWhatIsInScope) {
  struct Case {
    const char* nome;
    std::string resposta;
    std::vector<std::string_view> grupos;
    const char* grupo_msg;
    std::string esperado;
    bool documento;  // a document of its own, not a list of elements
  };
  const std::string soap = "http://schemas.xmlsoap.org/soap/envelope/";
  const std::string env =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"" + soap + "\"><s:Body>";
  const std::string fim = "</s:Body></s:Envelope>";
  // The default groups: a string element named return or outputXML, or the SOAP body. Later rows
  // show that the unprefixed outputXML matches under any prefix, while s:Body matches only when
  // written with that prefix.
  const std::vector<std::string_view> padrao{"return", "outputXML", "s:Body"};
  // With grupo_msg set, the result is the group's content, not the group. Each child element gets
  // the declarations in scope and the text between children is kept, even when the group sits
  // inside a document held as an escaped string. With no group found the whole answer comes back
  // unchanged, and broken XML gives an empty string.
  const Case casos[] = {
      {"raw in the body: escapes, blanks and prefixes kept, the envelope's declaration carried",
       env +
           "<ns2:R xmlns:ns2=\"urn:a\"><ns2:ListaNfse><ns2:CompNfse>\n <ns2:D>S &amp; F "
           "&lt;24h&gt;  </ns2:D></ns2:CompNfse></ns2:ListaNfse></ns2:R>" +
           fim,
       padrao, "",
       "<ns2:R xmlns:s=\"" + soap +
           "\" xmlns:ns2=\"urn:a\"><ns2:ListaNfse><ns2:CompNfse>\n <ns2:D>S &amp; F "
           "&lt;24h&gt;  </ns2:D></ns2:CompNfse></ns2:ListaNfse></ns2:R>",
       true},
      {"escaped in a string element, decoded once",
       env +
           "<Resp><outputXML>&lt;L xmlns=\"urn:c\"&gt;&lt;CompNfse&gt;&lt;D&gt;S &amp;amp; "
           "F&lt;/D&gt;&lt;/CompNfse&gt;&lt;/L&gt;</outputXML></Resp>" +
           fim,
       padrao, "", "<L xmlns=\"urn:c\"><CompNfse><D>S &amp; F</D></CompNfse></L>", true},
      {"in CDATA", env + "<Resp><return><![CDATA[<L><NFe x=\"1\"/></L>]]></return></Resp>" + fim,
       padrao, "", "<L><NFe x=\"1\"/></L>", true},
      {"the message group's content, each element with what is in scope",
       env +
           "<R xmlns=\"urn:r\" xml:lang=\"pt\"><ListaNfse>\n<CompNfse/>\n<CompNfse a=\"1\">"
           "</CompNfse></ListaNfse></R>" +
           fim,
       padrao, "ListaNfse",
       "\n<CompNfse xmlns:s=\"" + soap +
           "\" xmlns=\"urn:r\" xml:lang=\"pt\"/>\n<CompNfse xmlns:s=\"" + soap +
           "\" xmlns=\"urn:r\" xml:lang=\"pt\" a=\"1\"></CompNfse>",
       false},
      {"the message group in a document the answer holds as a string",
       env +
           "<R><return>&lt;Resp&gt;&lt;ListaNfse&gt;&lt;N&gt;1 &amp;amp; 2&lt;/N&gt;&lt;/"
           "ListaNfse&gt;&lt;/Resp&gt;</return></R>" +
           fim,
       {"s:Body"},
       "ListaNfse",
       "<N>1 &amp; 2</N>",
       true},
      {"no group: the whole answer", "<R><X>a &amp; b</X></R>", padrao, "",
       "<R><X>a &amp; b</X></R>", true},
      {"a group without a prefix under any prefix",
       env + "<ns2:outputXML xmlns:ns2=\"urn:o\">&lt;A/&gt;</ns2:outputXML>" + fim,
       {"outputXML"},
       "",
       "<A/>",
       true},
      {"a group with a prefix only so written: the data's Body is no SOAP body",
       "<R><Body><X/></Body></R>", padrao, "", "<R><Body><X/></Body></R>", true},
      {"not XML: nothing", "<R><X></R>", padrao, "", "", false},
  };
  for (const Case& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string parte = RespostaOriginal(c.resposta, c.grupos, c.grupo_msg);
    EXPECT_EQ(parte, c.esperado);
    // Only single-document results are parsed; a run of sibling elements has no single root.
    if (c.documento) {
      EXPECT_EQ(MotivoXmlMalFormado(parte), "") << parte;
    }
  }
}

// An invoice the municipality signed (inclusive canonical form, enveloped
// over InfNfse) inside an answer whose outer elements declare its namespaces
// and an xml:lang: its saved document, and the answer's copy that holds it,
// verify as the invoice did in the answer.
TEST(NFSeOriginais, ASignedInvoiceCutFromItsAnswerStillVerifies) {
  // The kit supplies the key, certificate and CA that xmlsec1 uses to sign and verify.
  const testing::CertKit& kit = testing::TestCertKit();
  const std::string pasta = testing::PastaNova("original_assinada");
  const std::string c14n = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
  // A signature template with empty DigestValue, SignatureValue and certificate for xmlsec1 to
  // fill. It is enveloped over the element with Id n1 and uses the inclusive form both for the
  // reference and for SignedInfo.
  const std::string assinatura =
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
      "<CanonicalizationMethod Algorithm=\"" +
      c14n +
      "\"/><SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
      "<Reference URI=\"#n1\"><Transforms><Transform Algorithm=\"http://www.w3.org/2000/09/"
      "xmldsig#enveloped-signature\"/><Transform Algorithm=\"" +
      c14n +
      "\"/></Transforms><DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
      "<DigestValue/></Reference></SignedInfo><SignatureValue/><KeyInfo><X509Data>"
      "<X509Certificate/></X509Data></KeyInfo></Signature>";
  // The envelope carries xml:lang and the s prefix, and ns6 is declared on R. The signed InfNfse
  // therefore depends on declarations above CompNfse, and the blanks and escapes inside it enter
  // the digest.
  const std::string resposta =
      "<s:Envelope xmlns:s=\"urn:soap\" xml:lang=\"pt-BR\"><s:Body><ns6:R "
      "xmlns:ns6=\"urn:abrasf\"><ns6:ListaNfse><ns6:CompNfse>\n  <ns6:Nfse><ns6:InfNfse "
      "Id=\"n1\"><ns6:Numero>70001</ns6:Numero><ns6:Discriminacao>S &amp; F &lt;24h&gt;  "
      "</ns6:Discriminacao></ns6:InfNfse>" +
      assinatura + "</ns6:Nfse>\n</ns6:CompNfse></ns6:ListaNfse></ns6:R></s:Body></s:Envelope>";
  const std::string entrada = pasta + "resposta.xml";
  testing::Escrever(entrada, resposta);
  // --id-attr makes Id on InfNfse in that namespace an ID, so URI #n1 resolves; the output and the
  // log go to files beside the input.
  const std::string assinar = "xmlsec1 --sign --privkey-pem '" + kit.Path("server.key") + "," +
                              kit.Path("server.crt") + "' --id-attr:Id urn:abrasf:InfNfse " +
                              "--output '" + entrada + ".ok' '" + entrada + "' >'" + entrada +
                              ".log' 2>&1";
  // On failure the xmlsec1 log is printed.
  ASSERT_EQ(std::system(assinar.c_str()), 0) << testing::Ler(entrada + ".log");
  const std::string assinada = testing::Ler(entrada + ".ok");
  auto verifica = [&](const std::string& nome, const std::string& xml) {
    const std::string arquivo = pasta + nome;
    testing::Escrever(arquivo, xml);
    const std::string cmd = "xmlsec1 --verify --trusted-pem '" + kit.Path("ca.crt") +
                            "' --id-attr:Id urn:abrasf:InfNfse '" + arquivo + "' >'" + arquivo +
                            ".log' 2>&1";
    // Verification counts as passed only when xmlsec1 exits with status zero against the kit's CA.
    return std::system(cmd.c_str()) == 0;
  };
  // The whole signed answer must verify first, so later failures belong to the cut and not to the
  // signing.
  ASSERT_TRUE(verifica("inteira.xml", assinada));

  const std::vector<std::string> docs = NFSeOriginais(assinada, "CompNfse");
  ASSERT_EQ(docs.size(), 1u);
  // The cut element must carry the envelope's s declaration and xml:lang before its own ns6, and
  // keep the newline and blanks that follow it.
  EXPECT_NE(docs[0].find("<ns6:CompNfse xmlns:s=\"urn:soap\" xml:lang=\"pt-BR\" "
                         "xmlns:ns6=\"urn:abrasf\">\n  <ns6:Nfse>"),
            std::string::npos)
      << docs[0];
  EXPECT_TRUE(verifica("nota.xml", docs[0])) << docs[0];
  // The xml:lang carried is what it takes: without it the digest differs.
  EXPECT_FALSE(verifica("nota_sem_lang.xml", ReplaceAll(docs[0], " xml:lang=\"pt-BR\"", "")));

  // RespostaOriginal returns the body's content without a declaration, so one is prefixed before
  // the text is written as a file.
  const std::string copia =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + RespostaOriginal(assinada, {"s:Body"}, "");
  EXPECT_TRUE(verifica("copia.xml", copia)) << copia;
}

}  // namespace
}  // namespace vorn
