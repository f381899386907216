#ifndef VORN_PLATFORM_XML_XML_BEM_FORMADO_H_
#define VORN_PLATFORM_XML_XML_BEM_FORMADO_H_

#include <string>
#include <string_view>

namespace vorn {

// Why `xml` is not well-formed XML ("linha 1: ..."), read as LerXml reads
// it; empty when it is. A `fragmento` may hold several elements after its
// declaration, as a lot's RPS text does.
std::string MotivoXmlMalFormado(std::string_view xml, bool fragmento = false);

}  // namespace vorn

#endif  // VORN_PLATFORM_XML_XML_BEM_FORMADO_H_
