#include "platform/certstore/tls_identity.h"

#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <vector>

#include "platform/certstore/key_slot.h"
#include "platform/certstore/last_error.h"

namespace vorn::platform {

namespace {

X509* ParseDer(const Bytes& der) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  return d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}

}  // namespace

bool ContextToTlsPkcs12(const CertContext& ctx, const std::string& password, std::string* out) {
  if (!ctx.key()) {
    SetLastError(err::kCryptNotFound);
    return false;
  }
  EVP_PKEY* key = ctx.key()->LoadKey();
  if (key == nullptr) return false;
  X509* cert = ParseDer(ctx.Encoded());
  STACK_OF(X509)* ca = sk_X509_new_null();
  std::vector<CertContextPtr> chain;
  if (GetCertificateChain(&ctx, &chain)) {
    for (size_t i = 1; i < chain.size(); ++i) {
      if (X509* c = ParseDer(chain[i]->Encoded())) sk_X509_push(ca, c);
    }
  }
  PKCS12* p12 = cert == nullptr
                    ? nullptr
                    : PKCS12_create(password.c_str(), nullptr, key, cert, ca, 0, 0, 0, 0, 0);
  bool ok = false;
  if (p12 != nullptr) {
    unsigned char* buf = nullptr;
    const int len = i2d_PKCS12(p12, &buf);
    if (len > 0) {
      out->assign(reinterpret_cast<char*>(buf), static_cast<size_t>(len));
      ok = true;
    }
    OPENSSL_free(buf);
    PKCS12_free(p12);
  }
  if (!ok) SetLastError(err::kBadData);
  sk_X509_pop_free(ca, X509_free);
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

}  // namespace vorn::platform
