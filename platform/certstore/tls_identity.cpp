/*
 * Packs a context's certificate, its issuers and its private key into DER PKCS#12 bytes, without
 * the exportable check that PfxExportCertStore applies.
 */
#include "platform/certstore/tls_identity.h"

#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <vector>

#include "platform/certstore/key_slot.h"
#include "platform/certstore/last_error.h"
#include "platform/openssl/openssl_handles.h"

namespace vorn::platform {

namespace {

X509Ptr ParseDer(const Bytes& der) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

}  // namespace

bool ContextToTlsPkcs12(const CertContext& ctx, const std::string& password, std::string* out) {
  if (!ctx.key()) {
    SetLastError(err::kCryptNotFound);
    return false;
  }
  EvpPkeyPtr key(ctx.key()->LoadKey());
  // LoadKey has already set the last error.
  if (!key) return false;
  X509Ptr cert = ParseDer(ctx.Encoded());
  X509StackPtr ca(sk_X509_new_null());
  std::vector<CertContextPtr> chain;
  // When no chain is built, the bundle still goes out, just with no issuers.
  if (GetCertificateChain(&ctx, &chain)) {
    // Starting at 1 leaves out the chain's first member; the bundle's certificate comes from ctx
    // itself.
    for (size_t i = 1; i < chain.size(); ++i) {
      X509Ptr c = ParseDer(chain[i]->Encoded());
      if (c && sk_X509_push(ca.get(), c.get()) > 0) c.release();  // the stack owns it now
    }
  }
  // A certificate encoding that does not parse skips PKCS12_create, so the call fails with
  // kBadData.
  Pkcs12Ptr p12(!cert ? nullptr
                      : PKCS12_create(password.c_str(), nullptr, key.get(), cert.get(), ca.get(), 0,
                                      0, 0, 0, 0));
  bool ok = false;
  if (p12) {
    unsigned char* buf = nullptr;
    const int len = i2d_PKCS12(p12.get(), &buf);
    OpenSslBufferPtr owned(buf);
    if (len > 0) {
      out->assign(reinterpret_cast<char*>(buf), static_cast<size_t>(len));
      ok = true;
    }
  }
  if (!ok) SetLastError(err::kBadData);
  return ok;
}

}  // namespace vorn::platform
