#ifndef VORN_FRAMEWORK_SECURITY_LIBXML2_NODES_H_
#define VORN_FRAMEWORK_SECURITY_LIBXML2_NODES_H_

// Node helpers and canonicalisation shared by the libxml2 and xmlsec
// signers. Names are compared exactly; only elements match.

#include <libxml/tree.h>

#include <string>
#include <string_view>

namespace vorn {

// True when `node` is an element with local name `nome` and, when
// `namespace_uri` is not empty, exactly that namespace.
bool ConfereNo(xmlNodePtr node, std::string_view nome, std::string_view namespace_uri);

// `node` itself when it is null, matches, or `nome` is blank; otherwise the
// first matching descendant in document order, or null.
xmlNodePtr BuscarNo(xmlNodePtr node, std::string_view nome, std::string_view namespace_uri);

// The text after the first ":" of a qualified name (all of it without ":").
std::string ParteLocal(std::string_view nome);

// Parses `fragmento` (one or more nodes) and appends its nodes as the last
// children of the first element named by the local part of `elemento` (the
// document element when that is empty). Returns the last node appended.
// Raises "Nenhum elemento encontrado" when there is no such element.
xmlNodePtr InserirFragmentoXml(xmlDocPtr doc, std::string_view fragmento,
                               std::string_view elemento);

// Inclusive Canonical XML 1.0 without comments of `node` and its descendants
// read in their own document, so that namespaces and xml:* attributes in
// scope from the ancestors come out as any standard verifier sees them.
// A null node, or the document element, gives the whole document.
// `excluido` and its descendants are left out, as the enveloped-signature
// transform leaves out the signature.
std::string CanonicalizarNo(xmlDocPtr doc, xmlNodePtr node, xmlNodePtr excluido = nullptr);

// CanonicalizarNo of the first element named by the local part of `nome`;
// the whole document when that is empty.
std::string CanonicalizarElemento(xmlDocPtr doc, std::string_view nome);

}  // namespace vorn

#endif  // VORN_FRAMEWORK_SECURITY_LIBXML2_NODES_H_
