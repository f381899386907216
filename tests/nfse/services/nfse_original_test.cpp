#include "nfse/services/nfse_original.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/xml_bem_formado.h"

namespace vorn {
namespace {

constexpr char kDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The invoice element cut from an answer, as it stood there.
TEST(NFSeOriginais, EachInvoiceIsCutAsItStoodWithTheDeclarationsInScope) {
  struct Case {
    const char* nome;
    std::string resposta;
    const char* elemento;
    std::vector<std::string> esperado;
  };
  const std::string env =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
      "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>";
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
  const std::vector<std::string_view> padrao{"return", "outputXML", "s:Body"};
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
      {"not XML: nothing", "<R><X></R>", padrao, "", "", false},
  };
  for (const Case& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string parte = RespostaOriginal(c.resposta, c.grupos, c.grupo_msg);
    EXPECT_EQ(parte, c.esperado);
    if (c.documento) {
      EXPECT_EQ(MotivoXmlMalFormado(parte), "") << parte;
    }
  }
}

}  // namespace
}  // namespace vorn
