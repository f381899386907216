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
// declarations in scope there carried onto its start tag (all of them where
// its signature canonicalises inclusively, the ones it uses where only
// exclusively). Where the envelope holds no such element, the first element
// whose content is an XML document, escaped or in CDATA, is decoded once and
// searched instead. Empty when the answer is not XML this can follow.
std::vector<std::string> NFSeOriginais(std::string_view resposta, std::string_view nome);

}  // namespace vorn

#endif  // VORN_NFSE_SERVICES_NFSE_ORIGINAL_H_
