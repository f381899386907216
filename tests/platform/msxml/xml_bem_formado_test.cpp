/*
 * Tests MotivoXmlMalFormado and MotivoNameSpaces. Both return an empty string when the text
 * passes, otherwise "linha N: " followed by the parser's message for the first fault found. The
 * fragmento flag lets the text hold several roots, as a piece of a larger document. The third
 * argument of MotivoXmlMalFormado turns the check for unbound prefixes on or off, and
 * MotivoNameSpaces reports only broken namespace rules.
 */
#include "platform/xml/xml_bem_formado.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

// Only the first fault is reported. In "second_line" the number comes from the line where the
// mismatched end tag stands.
TEST(XmlBemFormado, TheFirstFaultIsTheReason) {
  struct Case {
    const char* name;
    std::string xml;
    bool fragmento;
    std::string esperado;  // empty: well-formed
  };
  // A DOCTYPE declaring an external entity is no fault in itself, so that text comes back
  // well-formed.
  const Case cases[] = {
      {"document", "<a><b/></a>", false, ""},
      {"two_roots_as_document", "<a/><b/>", false,
       "linha 1: Extra content at the end of the document"},
      {"two_roots_as_fragment", "<a/><b/>", true, ""},
      {"declaration_first", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/><b/>", true, ""},
      {"declaration_inside", "<a><?xml version=\"1.0\" encoding=\"UTF-8\"?><b/></a>", true,
       "linha 1: XML declaration allowed only at the start of the document"},
      {"unterminated_start_tag", "<Reg20><Rps><InfRps</Rps></Reg20>", true,
       "linha 1: error parsing attribute name"},
      {"unclosed", "<a><b></a>", true, "linha 1: Opening and ending tag mismatch: b line 1 and a"},
      {"second_line", "<a>\n<b></c></a>", false,
       "linha 2: Opening and ending tag mismatch: b line 2 and c"},
      {"external_entity_not_read",
       "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>", false, ""},
      {"empty", "", false, "linha 1: Document is empty"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MotivoXmlMalFormado(c.xml, c.fragmento), c.esperado) << c.name;
}

// A prefix no declaration binds: not namespace-well-formed, unless the text
// is a piece whose prefixes what it goes into declares.
TEST(XmlBemFormado, AnUnboundPrefixIsAFault) {
  struct Case {
    const char* name;
    std::string xml;
    bool fragmento;
    bool namespaces;
    std::string esperado;  // empty: taken
  };
  // tipado uses the xsi prefix without declaring it; declarado is the same element with xsi bound
  // on the root.
  const std::string tipado = "<EnvNfe><ctr xsi:type=\"xsd:string\">1</ctr></EnvNfe>";
  const std::string declarado =
      "<EnvNfe xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "<ctr xsi:type=\"xsd:string\">1</ctr></EnvNfe>";
  // tipado joined twice as a fragment still fails, so fragment mode alone does not excuse a
  // prefix. Only namespaces false does, and plain well-formedness is still checked then.
  const Case cases[] = {
      {"attribute_prefix", tipado, false, true,
       "linha 1: Namespace prefix xsi for type on ctr is not defined"},
      {"attribute_prefix_in_a_fragment", tipado + tipado, true, true,
       "linha 1: Namespace prefix xsi for type on ctr is not defined"},
      {"element_prefix", "<a><ns1:b/></a>", false, true,
       "linha 1: Namespace prefix ns1 on b is not defined"},
      {"declared", declarado, false, true, ""},
      {"declared_above", "<r xmlns:ns1=\"urn:a\"><ns1:b/></r>", true, true, ""},
      {"a_piece_declared_outside", tipado, true, false, ""},
      {"a_piece_still_well_formed", "<a><ns1:b></a>", true, false,
       "linha 1: Opening and ending tag mismatch: b line 1 and a"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MotivoXmlMalFormado(c.xml, c.fragmento, c.namespaces), c.esperado) << c.name;
}

// A whole request against the namespace rules alone: other faults are
// told elsewhere.
TEST(XmlBemFormado, TheNamespaceRulesAlone) {
  struct Case {
    const char* name;
    std::string xml;
    std::string esperado;  // empty: none broken
  };
  // Two roots, a bare "55" and "<a><b></a>" are not reported here: only unbound prefixes and
  // malformed qualified names count.
  const Case cases[] = {
      {"attribute_prefix", "<a/><b><ctr xsi:type=\"xsd:string\">1</ctr></b>",
       "linha 1: Namespace prefix xsi for type on ctr is not defined"},
      {"element_prefix", "<s:E xmlns:s=\"urn:s\"><ns1:b/></s:E>",
       "linha 1: Namespace prefix ns1 on b is not defined"},
      {"doubled_prefix", "<p1:p1:E xmlns:p1=\"urn:p\"/>",
       "linha 1: Failed to parse QName 'p1:p1:'"},
      {"declared", "<?xml version=\"1.0\"?><s:E xmlns:s=\"urn:s\"><s:b/></s:E>", ""},
      {"a_bare_value", "55", ""},
      {"otherwise_broken", "<a><b></a>", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MotivoNameSpaces(c.xml), c.esperado) << c.name;
}

}  // namespace
}  // namespace vorn
