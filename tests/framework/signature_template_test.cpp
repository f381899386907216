/*
 * Tests the string helpers behind XML signing. MontarModeloAssinatura must build an exact
 * Signature template for each digest, URI, X509Data and Id choice. ObterURIReferencia must pull an
 * Id value out of raw XML by plain text search, including how that search treats element-name
 * prefixes, attribute-name case and single quotes.
 */
#include <gtest/gtest.h>

#include "framework/signature_template.h"
#include "framework/vorn_dfe_exception.h"

namespace vorn {
namespace {

// The expected template for URI rps1, X509Data on, no Id and RSA-SHA1. Every other expectation is
// derived from it by text replacement.
const std::string kSha1 =
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"
    "<SignedInfo>"
    "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
    "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" />"
    "<Reference URI=\"#rps1\">"
    "<Transforms>"
    "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />"
    "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
    "</Transforms>"
    "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\" />"
    "<DigestValue></DigestValue>"
    "</Reference>"
    "</SignedInfo>"
    "<SignatureValue></SignatureValue>"
    "<KeyInfo><X509Data><X509Certificate></X509Certificate></X509Data></KeyInfo>"
    "</Signature>";

// Replaces only the first occurrence. If the text is absent, the string comes back unchanged.
std::string Trocar(std::string s, const std::string& de, const std::string& para) {
  const size_t p = s.find(de);
  if (p != std::string::npos) s.replace(p, de.size(), para);
  return s;
}

// Builds the expected template for another algorithm pair by swapping kSha1's SignatureMethod and
// DigestMethod URIs.
std::string ComMetodos(const std::string& assinatura, const std::string& digest) {
  return Trocar(Trocar(kSha1, "http://www.w3.org/2000/09/xmldsig#rsa-sha1", assinatura),
                "http://www.w3.org/2000/09/xmldsig#sha1", digest);
}

TEST(MontarModeloAssinatura, EveryDigestChoice) {
  const std::string sha256 = ComMetodos("http://www.w3.org/2001/04/xmldsig-more#rsa-sha256",
                                        "http://www.w3.org/2001/04/xmlenc#sha256");
  const std::string sha512 = ComMetodos("http://www.w3.org/2001/04/xmldsig-more#rsa-sha512",
                                        "http://www.w3.org/2001/04/xmlenc#sha512");
  struct Case {
    TSSLDgst digest;
    // Every digest except SHA256 and SHA512 expects the SHA1 template, including MD2, MD4, MD5,
    // RMD160 and SHA.
    const std::string& expected;
  } cases[] = {
      {TSSLDgst::dgstMD2, kSha1},     {TSSLDgst::dgstMD4, kSha1},     {TSSLDgst::dgstMD5, kSha1},
      {TSSLDgst::dgstRMD160, kSha1},  {TSSLDgst::dgstSHA, kSha1},     {TSSLDgst::dgstSHA1, kSha1},
      {TSSLDgst::dgstSHA256, sha256}, {TSSLDgst::dgstSHA512, sha512},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MontarModeloAssinatura("rps1", true, "", c.digest), c.expected)
        << "digest " << static_cast<int>(c.digest);
  }
}

// An empty URI gives URI="" with no #. x509 false drops X509Data but keeps an empty KeyInfo.
// id_signature goes verbatim, leading space included, into the Signature start tag.
TEST(MontarModeloAssinatura, UriX509DataAndIdSignature) {
  struct Case {
    const char* name;
    std::string uri;
    bool x509;
    std::string id_signature;
    std::string expected;
  } cases[] = {
      {"empty URI has no #", "", true, "", Trocar(kSha1, "URI=\"#rps1\"", "URI=\"\"")},
      {"without X509Data KeyInfo stays open and closed", "rps1", false, "",
       Trocar(kSha1, "<X509Data><X509Certificate></X509Certificate></X509Data>", "")},
      {"IdSignature goes in raw", "rps1", true, " Id=\"Ass_1\"",
       Trocar(kSha1, "xmldsig#\">", "xmldsig#\" Id=\"Ass_1\">")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MontarModeloAssinatura(c.uri, c.x509, c.id_signature, TSSLDgst::dgstSHA1), c.expected)
        << c.name;
  }
}

// The search starts at the first "<" followed by docElement, so a longer name such as RpsX also
// matches. The first Id, or the id_attr name with exact case, at or after that point wins.
// Attributes before it are ignored. An empty or absent docElement gives "". A single-quoted value
// is skipped, and the text between the next pair of double quotes is returned instead.
TEST(ObterURIReferencia, Cases) {
  struct Case {
    const char* name;
    std::string xml, doc_element, id_attr, expected;
  } cases[] = {
      {"Id after the element", "<Lote><Rps Id=\"r1\"><x/></Rps></Lote>", "Rps", "", "r1"},
      {"first Id after the element", "<Rps><Inf Id=\"a\"/><Inf Id=\"b\"/></Rps>", "Rps", "", "a"},
      {"own attribute name", "<Rps id=\"x\" ID=\"y\" versao=\"2\"/>", "Rps", "ID", "y"},
      {"Id only before the element", "<Lote Id=\"L1\"><Rps/></Lote>", "Rps", "", ""},
      {"empty docElement", "<Rps Id=\"r1\"/>", "", "", ""},
      {"absent docElement", "<Rps Id=\"r1\"/>", "Lote", "", ""},
      {"attribute missing", "<Rps versao=\"1\"/>", "Rps", "", ""},
      {"single quotes read up to the next double quotes", "<Rps Id='r1'><a b=\"v\"/></Rps>", "Rps",
       "", "v"},
      {"element name is a prefix match", "<RpsX Id=\"p\"/>", "Rps", "", "p"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ObterURIReferencia(c.xml, c.doc_element, c.id_attr), c.expected) << c.name;
  }
}

// The value needs an opening double quote after the attribute name and a closing one. Single
// quotes alone count as no opening quote, and the message says which quote was missing.
TEST(ObterURIReferencia, UndelimitedValueRaises) {
  struct Case {
    const char* name;
    std::string xml, expected;
  } cases[] = {
      {"no quote at all", "<Rps Id=r1/>", "Não encontrei inicio do URI: aspas inicial"},
      {"single quotes only", "<Rps Id='r1'/>", "Não encontrei inicio do URI: aspas inicial"},
      {"no closing quote", "<Rps Id=\"r1/>", "Não encontrei inicio do URI: aspas final"},
  };
  for (const Case& c : cases) {
    try {
      ObterURIReferencia(c.xml, "Rps", "");
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const EVornDFeException& e) {
      EXPECT_EQ(e.Message(), c.expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace vorn
