#ifndef VORN_FRAMEWORK_SIGNATURE_TEMPLATE_H_
#define VORN_FRAMEWORK_SIGNATURE_TEMPLATE_H_

#include <string>

#include "framework/vorn_dfe_ssl_types.h"

namespace vorn {

// The enveloped XML-DSig Signature element every signer starts from, as one
// line with empty DigestValue, SignatureValue and (when `ComX509Data`)
// X509Certificate. `URI` is the referenced Id without "#" (empty gives
// URI=""); `IdSignature` is raw attribute text placed inside the start tag.
// SHA-256 and SHA-512 name their RSA method and digest; every other digest
// choice names RSA-SHA1 and SHA-1.
std::string MontarModeloAssinatura(const std::string& URI, bool ComX509Data,
                                   const std::string& IdSignature, TSSLDgst Digest);

// Value of the identifying attribute `IdAttr` ("Id" when empty) found after
// the first "<docElement" of the text; empty when `docElement` is empty or
// absent or the attribute is not there. Only double quotes delimit the value;
// a missing quote raises EVornDFeException.
std::string ObterURIReferencia(const std::string& ConteudoXML, const std::string& docElement,
                               const std::string& IdAttr);

}  // namespace vorn

#endif  // VORN_FRAMEWORK_SIGNATURE_TEMPLATE_H_
