#ifndef VORN_PLATFORM_CERTSTORE_TLS_IDENTITY_H_
#define VORN_PLATFORM_CERTSTORE_TLS_IDENTITY_H_

#include <string>

#include "platform/certstore/cert_store.h"

namespace vorn::platform {

// The certificate, its chain and its private key as PKCS#12 bytes under
// `password`, for handing a context to the TLS layer in memory. A key that
// may not be exported is used too, as a client certificate it may always
// serve: the bytes never leave the process. False (LastError) when the
// context has no usable key.
bool ContextToTlsPkcs12(const CertContext& ctx, const std::string& password, std::string* out);

}  // namespace vorn::platform

#endif  // VORN_PLATFORM_CERTSTORE_TLS_IDENTITY_H_
