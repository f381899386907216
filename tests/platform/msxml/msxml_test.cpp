/*
 * Tests the msxml layer: DOMDocument parse errors and round-tripping, XPath selection under
 * prefixes declared through SelectionNamespaces, refusal to read external entities, schema
 * validation through a SchemaCache, and DigitalSignature keys looked up by container. The keys
 * come from the certificate store that the StoreTest fixture fills with Install. Selection, schema
 * loading and key lookup report errors as EOleException, while parse and validation failures come
 * back as a ParseError value.
 */
#include "platform/msxml/msxml.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>

#include "platform/base/text.h"
#include "tests/platform/certstore/store_fixture.h"

namespace vorn::platform::msxml {
namespace {

using MsXmlTest = testing::StoreTest;

// Writes the bytes unchanged into the tests' temporary folder and returns the full path, used in
// entity URIs and schema cache entries.
std::string Gravar(const std::string& nome, const std::string& conteudo) {
  const std::string caminho = std::string(VORN_TEST_TMP) + "/" + nome;
  std::ofstream(caminho, std::ios::binary) << conteudo;
  return caminho;
}

TEST(DOMDocumentTest, ParseErrorsSayWhereAndWhy) {
  struct Case {
    const char* name;
    const char* xml;
    long line;
    long linepos;
  } cases[] = {
      {"unclosed element", "<a>\r\n<b></a>", 2, 8},
      {"bad attribute", "<a x=1/>", 1, 6},
      {"empty", "", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = DOMDocument::Create();
    EXPECT_FALSE(doc->LoadXML(c.xml));
    EXPECT_NE(doc->GetParseError().errorCode, 0);
    EXPECT_EQ(doc->GetParseError().line, c.line);
    EXPECT_GE(doc->GetParseError().linepos, 1);
    EXPECT_FALSE(doc->GetParseError().reason.empty());
    EXPECT_EQ(doc->GetParseError().reason.find('\n'), std::string::npos);
  }
  auto doc = DOMDocument::Create();
  // Non-ASCII text must load without error and come back unchanged from Xml().
  EXPECT_TRUE(doc->LoadXML("<a>ç Ł Ω</a>"));
  EXPECT_EQ(doc->GetParseError().errorCode, 0);
  EXPECT_EQ(doc->Xml(), "<a>ç Ł Ω</a>");
}

TEST(DOMDocumentTest, SelectsUnderTheDeclaredPrefixes) {
  auto doc = DOMDocument::Create();
  ASSERT_TRUE(doc->LoadXML(
      "<r xmlns=\"urn:x\"><i Id=\"a\"><v>1</v></i>"
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><KeyInfo/></Signature></r>"));
  // Either quote style is accepted. Selection resolves ds and x through this mapping, not through
  // the prefixes the document itself uses.
  doc->SetProperty("SelectionNamespaces",
                   "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" xmlns:x='urn:x'");
  struct Case {
    const char* xpath;
    const char* xml;  // empty: nothing selected
  } cases[] = {
      {".//ds:Signature",
       "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><KeyInfo></KeyInfo></Signature>"},
      {"//x:i/x:v", "<v>1</v>"},
      {"//v", ""},
      {".//ds:Nada", ""},
  };
  // "//v" finds nothing because v lies in the urn:x default namespace, and an unprefixed step
  // matches only names in no namespace.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xpath);
    NodePtr no = doc->SelectSingleNode(c.xpath);
    // A null node compares as an empty string.
    EXPECT_EQ(no ? no->Xml() : "", c.xml);
  }
  // The mapping also applies when selecting from a selected node, not only from the document.
  EXPECT_TRUE(doc->SelectSingleNode(".//ds:Signature")->SelectSingleNode("ds:KeyInfo"));
  EXPECT_THROW(doc->SelectSingleNode("//y:i"), EOleException) << "undeclared prefix";
  EXPECT_THROW(doc->SelectSingleNode("count(//x:i)"), EOleException) << "not a node";
  EXPECT_THROW(doc->SetProperty("SelectionNamespaces", "xmlns:ds="), EOleException);
}

TEST(DOMDocumentTest, ExternalEntitiesAreNeverRead) {
  const std::string segredo = Gravar("segredo.txt", "SEGREDO");
  auto doc = DOMDocument::Create();
  doc->SetResolveExternals(true);
  const std::string xml = "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + segredo +
                          "\"><!ENTITY % p SYSTEM \"file://" + segredo + "\"> %p;]><r>&e;</r>";
  // A nonblocking inotify watch for any open of the secret file. A read that returns no event
  // means neither the general nor the parameter entity opened it.
  int fd = inotify_init1(IN_NONBLOCK);
  inotify_add_watch(fd, segredo.c_str(), IN_OPEN);
  // LoadXML may accept or reject the document; either way the secret text must not appear in it.
  if (doc->LoadXML(xml)) {
    EXPECT_EQ(doc->Xml().find("SEGREDO"), std::string::npos);
  }
  char buf[4096];
  EXPECT_LE(read(fd, buf, sizeof buf), 0) << "the entity's file was opened";
  close(fd);
}

TEST(SchemaCacheTest, NamespaceMustBeTheSchemasTarget) {
  const std::string xsd = Gravar(
      "s.xsd",
      "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:x\" "
      "xmlns=\"urn:x\" elementFormDefault=\"qualified\"><xs:element name=\"r\" type=\"xs:int\"/>"
      "</xs:schema>");
  auto cache = SchemaCache::Create();
  // Adding under a namespace other than the schema's targetNamespace throws, and so does adding
  // from a missing file.
  EXPECT_THROW(cache->Add("urn:outro", xsd), EOleException);
  EXPECT_THROW(cache->Add("urn:x", xsd + ".nao_existe"), EOleException);
  cache->Add("urn:x", xsd);
  struct Case {
    const char* xml;
    bool valid;
  } cases[] = {{"<r xmlns=\"urn:x\">12</r>", true},
               {"<r xmlns=\"urn:x\">doze</r>", false},
               {"<r>12</r>", false}};
  // Valid only when r is in urn:x and its content is an int: "doze" fails the type, and an
  // unqualified r matches no declaration.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    auto doc = DOMDocument::Create();
    ASSERT_TRUE(doc->LoadXML(c.xml));
    doc->SetSchemas(cache);
    ParseError e = doc->Validate();
    EXPECT_EQ(e.errorCode == 0, c.valid) << e.reason;
    // The reason is empty exactly when the document is valid.
    EXPECT_EQ(e.reason.empty(), c.valid);
  }
}

TEST_F(MsXmlTest, KeysComeFromNamedContainers) {
  KeyProperties props;
  props.container = "ctr-aes";
  props.provider_type = kProvRsaAes;
  // Installs the certificate with its key in the container "ctr-aes", under the AES provider type.
  Install("My", "cnpj.crt", "client.key", props);
  auto dsig = DigitalSignature::Create();
  struct Case {
    const char* name;
    uint32_t type;
    const char* container;
    const char* error;  // empty: a key
  } cases[] = {
      {"AES provider type", kProvRsaAes, "ctr-aes", "provider type is not supported"},
      {"full RSA provider", kProvRsaFull, "ctr-aes", ""},
      {"unknown container", kProvRsaFull, "ctr-nada", "Keyset does not exist."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Exactly one branch must hold per case: either a key with no expected error, or an
      // exception whose message contains the expected text. Asking with the AES type is refused
      // even though the key was stored under it.
      EXPECT_TRUE(dsig->CreateKeyFromCSP(c.type, "P", c.container, 0));
      EXPECT_STREQ(c.error, "");
    } catch (const EOleException& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      EXPECT_STRNE(c.error, "");
    }
  }
}

}  // namespace
}  // namespace vorn::platform::msxml
