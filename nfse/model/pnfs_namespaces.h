#ifndef VORN_NFSE_MODEL_PNFS_NAMESPACES_H_
#define VORN_NFSE_MODEL_PNFS_NAMESPACES_H_

#include <string_view>

namespace vorn {

// Namespace of the national ABRASF schema. Some ABRASF 2 providers declare it
// on their declaration group, and answers carry it as a default namespace
// that the answer clean-up removes.
inline constexpr std::string_view kNamespaceAbrasfNacional = "http://www.abrasf.org.br/nfse.xsd";

}  // namespace vorn

#endif  // VORN_NFSE_MODEL_PNFS_NAMESPACES_H_
