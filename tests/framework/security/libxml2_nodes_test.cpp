/*
 * Tests the libxml2 helpers on documents that LerXml reads. It covers canonical text of one
 * element or a whole document, element search in document order, appending parsed fragments,
 * declaring ID attributes without a DTD and stripping line breaks, with failures raised as
 * EVornDFeException carrying fixed texts. An inotify watch checks that LerXml opens no file named
 * by an external entity or DTD. Internal entities are still substituted.
 */
#include "framework/security/libxml2_nodes.h"

#include <gtest/gtest.h>
#include <libxml/valid.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "framework/vorn_dfe_exception.h"
#include "platform/xml/libxml2_runtime.h"

namespace vorn {
namespace {

// Inf lists b before a so the canonical text must sort them. The escaped text must come back
// escaped. The root's two namespace declarations are in scope for Inf without being written on it.
const char* const kRaizComXsi =
    "<Root xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns=\"urn:x\">"
    "<Lote><Inf Id=\"r1\" b=\"2\" a=\"1\"><Nome>Jo\xC3\xA3o &amp; "
    "&lt;Cia&gt;</Nome><Vazio/></Inf></Lote>"
    "</Root>";

TEST(CanonicalizarNo, ElementKeepsWhatIsInScopeFromItsAncestors) {
  struct Case {
    const char* name;
    const char* xml;
    const char* elemento;
    const char* expected;
  };
  // In each expectation the in-scope namespaces come first, default before prefixed, then sorted
  // attributes. Empty elements are written as start and end tags. An empty element name
  // canonicalizes the whole document, without its declaration or comments.
  const Case cases[] = {
      {"xsi declared before the default namespace", kRaizComXsi, "Inf",
       "<Inf xmlns=\"urn:x\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" Id=\"r1\" "
       "a=\"1\" b=\"2\"><Nome>Jo\xC3\xA3o &amp; &lt;Cia&gt;</Nome><Vazio></Vazio></Inf>"},
      {"prefixed element under a prefixed root",
       "<p:Root xmlns:p=\"urn:p\" xmlns:q=\"urn:q\"><p:Inf Id=\"x\"><q:A>1</q:A></p:Inf></p:Root>",
       "p:Inf", "<p:Inf xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" Id=\"x\"><q:A>1</q:A></p:Inf>"},
      {"own default namespace overrides the root's",
       "<Root xmlns=\"urn:x\"><Signature "
       "xmlns=\"urn:ds\"><SignedInfo><A/></SignedInfo></Signature></Root>",
       "SignedInfo", "<SignedInfo xmlns=\"urn:ds\"><A></A></SignedInfo>"},
      {"xml:lang of an ancestor is inherited", "<Root xml:lang=\"pt\"><Inf>x</Inf></Root>", "Inf",
       "<Inf xml:lang=\"pt\">x</Inf>"},
      {"comments dropped, whole document",
       "<?xml version=\"1.0\"?><!-- c --><Root a='1'><!-- d --><B/></Root>", "",
       "<Root a=\"1\"><B></B></Root>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // LerXml gives an owned document that is empty on a parse error, hence the ASSERT before use.
    XmlDocPtr doc = LerXml(c.xml);
    ASSERT_TRUE(doc);
    EXPECT_EQ(CanonicalizarElemento(doc.get(), c.elemento), c.expected);
  }
}

TEST(CanonicalizarNo, MissingElementsRaise) {
  XmlDocPtr doc = LerXml("<Root><A/></Root>");
  ASSERT_TRUE(doc);
  try {
    // The document has no element of this name, so the lookup fails. The prefix ns is bound
    // nowhere in it.
    CanonicalizarElemento(doc.get(), "ns:Nada");
    FAIL();
  } catch (const EVornDFeException& e) {
    EXPECT_STREQ(e.what(), "Erro: Falha ao localizar o nó de Assinatura");
  }
}

// Blank or absent namespaces and prefixes aside, the search starts at the node itself and walks
// descendants in document order.
TEST(BuscarNo, FindsInDocumentOrder) {
  XmlDocPtr doc = LerXml(
      "<R xmlns=\"urn:r\"><A><text>t</text><B n=\"1\"/></A><B n=\"2\" xmlns=\"urn:b\"/><C/></R>");
  ASSERT_TRUE(doc);
  xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
  struct Case {
    const char* name;
    const char* nome;
    const char* ns;
    const char* expected;  // value of "n", the element name, or "" for none
  };
  // An empty ns matches any namespace, since B in urn:r is found for it. Case "namespace narrows"
  // skips the first B, which is in urn:r, and finds the one that redeclares urn:b.
  const Case cases[] = {
      {"first in document order", "B", "", "1"},
      {"namespace narrows", "B", "urn:b", "2"},
      {"namespace matches none", "C", "urn:b", ""},
      {"blank name gives the node", " ", "", "R"},
      {"the node itself", "R", "urn:r", "R"},
      {"text nodes never match", "text", "", "text"},
      {"absent", "Z", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xmlNodePtr n = BuscarNo(raiz, c.nome, c.ns);
    std::string got;
    if (n != nullptr) {
      xmlChar* v = xmlGetProp(n, BAD_CAST "n");
      // Elements carrying n report its value, others their name. "text" here is an element named
      // text, not a text node.
      got = v != nullptr ? reinterpret_cast<char*>(v) : reinterpret_cast<const char*>(n->name);
      xmlFree(v);
      EXPECT_EQ(n->type, XML_ELEMENT_NODE);
    }
    EXPECT_EQ(got, c.expected);
  }
  // A null start node gives null rather than failing.
  EXPECT_EQ(BuscarNo(nullptr, "A", ""), nullptr);
}

TEST(InserirFragmentoXml, AppendsAsLastChildren) {
  XmlDocPtr doc = LerXml("<R><A><X/></A><A/></R>");
  ASSERT_TRUE(doc);
  // No A in the document has the prefix p, yet the first A is the target. Both top-level fragment
  // elements become its last children, in order, and the return value is the last one, U.
  xmlNodePtr ultimo = InserirFragmentoXml(doc.get(), "<S xmlns=\"urn:s\"><T/></S><U/>", "p:A");
  ASSERT_NE(ultimo, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(ultimo->name), "U");
  // With false the expected text has no XML declaration and ends with a newline.
  EXPECT_EQ(SalvarXml(doc.get(), false),
            "<R><A><X></X><S xmlns=\"urn:s\"><T></T></S><U></U></A><A></A></R>\n");
  // An empty target name appends to the root element.
  InserirFragmentoXml(doc.get(), "<V/>", "");
  EXPECT_STREQ(reinterpret_cast<const char*>(xmlDocGetRootElement(doc.get())->last->name), "V");
  try {
    InserirFragmentoXml(doc.get(), "<V/>", "Nada");
    FAIL();
  } catch (const EVornDFeException& e) {
    EXPECT_STREQ(e.what(), "Nenhum elemento encontrado");
  }
  // An unclosed fragment fails to parse and raises, as an unknown target does.
  EXPECT_THROW(InserirFragmentoXml(doc.get(), "<V>", ""), EVornDFeException);
}

TEST(DeclararAtributoId, ReferencesResolveWithoutDtd) {
  XmlDocPtr doc = LerXml("<R><Inf Id=\"a\"/><Outro Id=\"b\"/><Inf Codigo=\"c\"/></R>");
  ASSERT_TRUE(doc);
  // Only Id attributes on Inf elements are registered, so Outro's Id = "b" stays unresolved.
  DeclararAtributoId(doc.get(), "Inf", "Id");
  EXPECT_NE(xmlGetID(doc.get(), BAD_CAST "a"), nullptr);
  EXPECT_EQ(xmlGetID(doc.get(), BAD_CAST "b"), nullptr);
  // A second call with another attribute name also takes effect, so c resolves.
  DeclararAtributoId(doc.get(), "Inf", "Codigo");
  EXPECT_NE(xmlGetID(doc.get(), BAD_CAST "c"), nullptr);
}

// Watches a file for being opened, without any timing.
class OpenWatch {
 public:
  // The descriptor is non-blocking, so Opened never waits. IN_OPEN events queue from construction
  // on.
  explicit OpenWatch(const std::string& path) {
    fd_ = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(fd_, path.c_str(), IN_OPEN);
  }
  // Closing the descriptor also drops its watch.
  ~OpenWatch() { close(fd_); }
  // read returns the queued events, if any, and fails at once when there are none. A positive
  // count means the file was opened at least once since construction, and those events are
  // consumed.
  bool Opened() const {
    char buf[4096];
    return read(fd_, buf, sizeof buf) > 0;
  }

 private:
  int fd_;
};

// Each case names the same local file by an external reference in a different place: general
// entity, parameter entity, external DTD and attribute value.
TEST(LerXml, NeverOpensExternalEntitiesOrDtds) {
  const std::string secreto = std::string(VORN_TEST_TMP) + "/segredo.txt";
  std::ofstream(secreto) << "SEGREDO";
  const std::string url = "file://" + secreto;
  struct Case {
    const char* name;
    std::string xml;
  };
  const Case cases[] = {
      {"general entity", "<!DOCTYPE R [<!ENTITY e SYSTEM \"" + url + "\">]><R>&e;</R>"},
      {"parameter entity", "<!DOCTYPE R [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><R/>"},
      {"external DTD", "<!DOCTYPE R SYSTEM \"" + url + "\"><R/>"},
      {"attribute default", "<!DOCTYPE R [<!ENTITY e SYSTEM \"" + url + "\">]><R a=\"&e;\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWatch watch(secreto);
    XmlDocPtr doc = LerXml(c.xml);
    // A document that fails to parse passes as long as the file was not opened. One that parses
    // must not hold the file's text.
    if (doc) {
      EXPECT_EQ(SalvarXml(doc.get(), false).find("SEGREDO"), std::string::npos);
    }
    EXPECT_FALSE(watch.Opened());
  }
  // A local file still reads where a library asks for it (our schemas).
  OpenWatch watch(secreto);
  // This read shows the watch does see an open, so the false results above come from LerXml and
  // not from a dead watch.
  std::ifstream(secreto).get();
  EXPECT_TRUE(watch.Opened());
}

TEST(LerXml, InternalEntitiesAreSubstituted) {
  XmlDocPtr doc = LerXml("<!DOCTYPE R [<!ENTITY e \"valor\">]><R>&e;</R>");
  ASSERT_TRUE(doc);
  // CanonicalizarNo with null works on the whole document, and the DOCTYPE is not part of the
  // canonical text.
  EXPECT_EQ(CanonicalizarNo(doc.get(), nullptr), "<R>valor</R>");
}

TEST(RetirarQuebrasDeLinhaDoConteudo, RemovesBreaksFromReferencesToo) {
  // Breaks come as a character reference in the attribute, references in the text, and a raw one
  // inside CDATA.
  XmlDocPtr doc = LerXml("<R a=\"x&#10;y\">1&#13;&#10;2<![CDATA[3\n4]]></R>");
  ASSERT_TRUE(doc);
  RetirarQuebrasDeLinhaDoConteudo(doc.get());
  // All four are gone, and the CDATA joins the text as plain content.
  EXPECT_EQ(CanonicalizarNo(doc.get(), nullptr), "<R a=\"xy\">1234</R>");
}

}  // namespace
}  // namespace vorn
