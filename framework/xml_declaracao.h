#ifndef VORN_FRAMEWORK_XML_DECLARACAO_H_
#define VORN_FRAMEWORK_XML_DECLARACAO_H_

#include <string>
#include <string_view>

namespace vorn {

// True when the first 50 characters of the text, lower-cased, hold
// "encoding" and, after it, "utf-8".
bool XmlEhUTF8(std::string_view xml);

// The first "<?" .. "?>" block, both marks included; empty when there is none.
std::string ObterDeclaracaoXml(std::string_view xml);

// The text without its first "<?" .. "?>" block.
std::string RemoverDeclaracaoXml(std::string_view xml);
// The same, in place: no copy of a large text.
void RemoverDeclaracaoXmlNoLugar(std::string& xml);

}  // namespace vorn

#endif  // VORN_FRAMEWORK_XML_DECLARACAO_H_
