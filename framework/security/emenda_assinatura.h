#ifndef VORN_FRAMEWORK_SECURITY_EMENDA_ASSINATURA_H_
#define VORN_FRAMEWORK_SECURITY_EMENDA_ASSINATURA_H_

// Signing without writing the document out again. A signer that parsed a
// text, signed it and serialised the tree gives back the text it was given
// plus the Signature element whenever the text is already in the form the
// serialiser writes. These helpers tell when that is so, and where the
// Signature element goes, so that the signer can insert its text instead.

#include <libxml/tree.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn {

// Where the Signature text goes into `texto`, when the libxml2 serialiser
// (UTF-8, empty elements with an end tag, no line breaks) would write `texto`
// back byte for byte after parsing it: `corpo` is where the document element
// starts (what comes before is the declaration, which the serialiser writes
// as "<?xml version="1.0" encoding="UTF-8"?>" when `com_declaracao`, and not
// at all otherwise), `posicao` is the end tag of the first element, in
// document order, whose local name is `elemento` (of the document element
// when `elemento` is empty). False when the text holds anything the
// serialiser writes otherwise ("<X/>", character references, "&apos;",
// "&quot;" in text, single quotes, blanks inside tags, comments, CDATA, a
// namespace declaration after an attribute, ...) or no such element.
// `ordem` counts the elements that start before that one.
bool LocalizarEmenda(std::string_view texto, bool com_declaracao, std::string_view elemento,
                     size_t& corpo, size_t& posicao, size_t& ordem);

// In a text LocalizarEmenda accepted (every "<" opens a tag and every ">"
// closes one): how many start tags begin in [de, ate).
size_t ElementosEntre(std::string_view texto, size_t de, size_t ate);

// In a text LocalizarEmenda accepted: where the element that `ordem` start
// tags precede (counted from `corpo`) begins and where its end tag ends.
// False when there is no such element.
bool TrechoDoElemento(std::string_view texto, size_t corpo, size_t ordem, size_t& inicio,
                      size_t& fim);

// How many elements of the document start before `node` (document order).
size_t OrdemNoDocumento(xmlNodePtr raiz, xmlNodePtr node);

// The text with every empty-element tag "<X a="1" />" written as
// "<X a="1"></X>", as the serialiser and the canonical form write it.
std::string ComTagsDeFechamento(std::string_view texto);

// The namespace declarations in scope at `node` other than the default
// namespace, as canonical XML writes them on an element whose ancestors are
// not rendered: " xmlns:p="uri"", sorted by prefix. False when the
// canonical form of an element placed under `node` would hold more than
// its namespaces: an xml:* attribute of `node` or of an ancestor.
bool NamespacesHerdados(xmlNodePtr node, std::string& declaracoes);

// True when `id` (raw attribute text for the Signature start tag) is empty
// or attributes written as the serialiser writes them, none of them a
// namespace declaration or in the xml namespace.
bool AtributosSimples(std::string_view id);

// True when `valor` is plain ASCII that both the serialiser and canonical XML
// write unchanged in an attribute or text (no markup characters, quotes,
// controls or bytes above 127).
bool TextoNeutro(std::string_view valor);

}  // namespace vorn

#endif  // VORN_FRAMEWORK_SECURITY_EMENDA_ASSINATURA_H_
