#include "nfse/services/nfse_original.h"

#include <gtest/gtest.h>

#include <string>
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

}  // namespace
}  // namespace vorn
