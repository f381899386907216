#ifndef VORN_FRAMEWORK_VORN_DFE_UTIL_H_
#define VORN_FRAMEWORK_VORN_DFE_UTIL_H_

#include <string>
#include <string_view>
#include <utility>

namespace vorn {

// Small helpers of the document component base and the exchange template.

inline constexpr std::string_view kDeclaracaoUTF8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The text with the UTF-8 declaration in front: unchanged when it already
// declares UTF-8; a declaration of another encoding is replaced (the text
// itself is UTF-8 already), never doubled; otherwise the declaration is
// added.
std::string GarantirXmlUTF8(std::string_view xml);
// GarantirXmlUTF8's text as the declaration to put in front (empty when the
// text has it) and the text after any other declaration: written one after
// the other, never joined.
std::pair<std::string_view, std::string_view> PartesXmlUTF8(std::string_view xml);

// Every run from a "<" to the next ">" dropped.
std::string RemoverTags(std::string_view texto);

// Version numbers of schema file names: "0.00" with a point ("" for 0 or
// less), and back ("." or "," accepted; 0 for empty or bad text).
std::string NumeroVersaoParaTexto(double versao);
double TextoParaNumeroVersao(std::string_view texto);

// The version text inside a schema file name: after the first `separador`
// up to the first ".xsd" after it (with case) or the end; empty when the
// separator is absent.
std::string ExtrairVersaoNomeSchema(std::string_view nome_arquivo, std::string_view separador);

}  // namespace vorn

#endif  // VORN_FRAMEWORK_VORN_DFE_UTIL_H_
