#ifndef VORN_NFSE_SERVICES_NFSE_ORIGINAL_H_
#define VORN_NFSE_SERVICES_NFSE_ORIGINAL_H_

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The invoices of an answer as the municipality wrote them: the office keeps
// the municipality's document, which its signature must still prove, never
// the text the answer's reading cleaned up.
//
// `resposta` is the whole answer in UTF-8, envelope included. Every element
// whose local name is `nome` (prefix ignored) is returned, in the order their
// end tags stand, each as a document of its own: an XML declaration naming
// UTF-8, then the element byte for byte as it stood, with the namespace
// declarations in scope there carried onto its start tag (all of them, and
// the inherited xml: attributes, where its signature canonicalises
// inclusively; the declarations it uses where only exclusively). Where the
// envelope holds no such element, the first element whose content is an XML
// document, escaped or in CDATA, is decoded once and searched instead. Empty
// when the answer is not XML this can follow.
std::vector<std::string> NFSeOriginais(std::string_view resposta, std::string_view nome);

// The part of an answer its reading takes, as the municipality wrote it: the
// content of the first element bearing the first of `grupos` found (a name
// with a prefix as written, one without under any prefix; the whole answer
// when none is there), decoded once where it is a
// document escaped or in CDATA; within it, when `grupo_msg` names an element
// there (or in a document it holds as a string), that element's content.
// Each element at the top of the part takes the namespace declarations and
// xml: attributes in scope where it stood, so the invoices it holds read and
// verify as they did in the answer. Empty when the answer is not XML this
// can follow.
std::string RespostaOriginal(std::string_view resposta, const std::vector<std::string_view>& grupos,
                             std::string_view grupo_msg);

}  // namespace vorn

#endif  // VORN_NFSE_SERVICES_NFSE_ORIGINAL_H_
