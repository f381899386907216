#include "platform/xml/xml_bem_formado.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

TEST(XmlBemFormado, TheFirstFaultIsTheReason) {
  struct Case {
    const char* name;
    std::string xml;
    bool fragmento;
    std::string esperado;  // empty: well-formed
  };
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

}  // namespace
}  // namespace vorn
