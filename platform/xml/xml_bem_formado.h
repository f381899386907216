#ifndef VORN_PLATFORM_XML_XML_BEM_FORMADO_H_
#define VORN_PLATFORM_XML_XML_BEM_FORMADO_H_

#include <string>
#include <string_view>

namespace vorn {

// Why `xml` is not well-formed XML ("linha 1: ..."), read as LerXml reads
// it; empty when it is. A `fragmento` may hold several elements after its
// declaration, as a lot's RPS text does. With `namespaces`, a prefix used
// where no declaration binds it is a fault too ("Namespace prefix xsi for
// type on ctr is not defined"); a piece whose prefixes the text it goes
// into declares is read without.
std::string MotivoXmlMalFormado(std::string_view xml, bool fragmento = false,
                                bool namespaces = true);

// The first fault of `xml`, read as a fragment, against the namespace rules
// alone: a prefix no declaration binds, a name that is no qualified name;
// empty when there is none before the text ends or breaks otherwise.
std::string MotivoNameSpaces(std::string_view xml);

}  // namespace vorn

#endif  // VORN_PLATFORM_XML_XML_BEM_FORMADO_H_
