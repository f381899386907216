#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include "platform/base/text.h"
#include "platform/certstore/cert_store.h"
#include "platform/certstore/key_slot.h"
#include "platform/certstore/last_error.h"
#include "platform/openssl/openssl_startup.h"

namespace vorn::platform {

namespace {

PKCS12* ParsePfx(std::string_view data) {
  IniciarOpenSSL();
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  PKCS12* p12 = data.empty() ? nullptr : d2i_PKCS12(nullptr, &p, static_cast<long>(data.size()));
  if (p12 != nullptr && p != reinterpret_cast<const unsigned char*>(data.data()) + data.size()) {
    PKCS12_free(p12);
    p12 = nullptr;
  }
  ERR_clear_error();
  return p12;
}

Bytes Der(X509* x) {
  unsigned char* out = nullptr;
  int len = i2d_X509(x, &out);
  Bytes der;
  if (len > 0) der.assign(reinterpret_cast<char*>(out), static_cast<size_t>(len));
  OPENSSL_free(out);
  return der;
}

std::string NewContainerName() {
  unsigned char r[16];
  RAND_bytes(r, sizeof r);
  return "vorn-pfx-" + LowerCase(BytesToHex(std::string_view(reinterpret_cast<char*>(r), 16)));
}

}  // namespace

bool PfxIsPfxBlob(std::string_view data) {
  PKCS12* p12 = ParsePfx(data);
  PKCS12_free(p12);
  return p12 != nullptr;
}

bool PfxVerifyPassword(std::string_view data, std::string_view password) {
  PKCS12* p12 = ParsePfx(data);
  if (p12 == nullptr) {
    SetLastError(err::kBadData);
    return false;
  }
  std::string pass(password);
  bool ok = !PKCS12_mac_present(p12) ||
            PKCS12_verify_mac(p12, pass.c_str(), static_cast<int>(pass.size())) == 1 ||
            (pass.empty() && PKCS12_verify_mac(p12, nullptr, 0) == 1);
  PKCS12_free(p12);
  ERR_clear_error();
  if (!ok) SetLastError(err::kInvalidPassword);
  return ok;
}

CertStorePtr PfxImportCertStore(std::string_view data, std::string_view password, bool exportable) {
  PKCS12* p12 = ParsePfx(data);
  if (p12 == nullptr) {
    SetLastError(err::kBadData);
    return nullptr;
  }
  std::string pass(password);
  EVP_PKEY* pkey = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* others = nullptr;
  int ok = PKCS12_parse(p12, pass.c_str(), &pkey, &cert, &others);
  PKCS12_free(p12);
  ERR_clear_error();
  if (ok != 1) {
    SetLastError(err::kInvalidPassword);
    return nullptr;
  }
  CertStorePtr store = CertStore::OpenMemory();
  if (cert != nullptr) {
    CertContextPtr ctx = CertContext::Create(Der(cert));
    std::shared_ptr<KeySlot> key;
    if (pkey != nullptr) {
      KeyProperties props;
      props.container = NewContainerName();
      props.exportable = exportable;
      key = std::make_shared<KeySlot>(props, pkey);
      pkey = nullptr;
    }
    if (ctx) store->AddWithKey(ctx, key);
  }
  for (int i = 0; others != nullptr && i < sk_X509_num(others); ++i) {
    if (CertContextPtr ctx = CertContext::Create(Der(sk_X509_value(others, i)))) {
      store->AddWithKey(ctx, nullptr);
    }
  }
  EVP_PKEY_free(pkey);
  X509_free(cert);
  sk_X509_pop_free(others, X509_free);
  return store;
}

bool PfxExportCertStore(const CertStore& store, std::string_view password, uint32_t flags,
                        Bytes* out) {
  IniciarOpenSSL();
  std::vector<CertContextPtr> certs = store.Certificates();
  CertContextPtr main;
  EVP_PKEY* pkey = nullptr;
  if (flags & kPfxExportPrivateKeys) {
    for (const auto& c : certs) {
      if (!c->key()) continue;
      if (!c->key()->props().exportable) {
        if (flags & kPfxReportNotAbleToExport) {
          SetLastError(err::kBadKeyState);
          return false;
        }
        continue;
      }
      pkey = c->key()->LoadKey();
      if (pkey == nullptr) continue;
      main = c;
      break;
    }
  }
  STACK_OF(X509)* others = sk_X509_new_null();
  for (const auto& c : certs) {
    if (c == main) continue;
    X509* x = static_cast<X509*>(c->x509());
    X509_up_ref(x);
    sk_X509_push(others, x);
  }
  std::string pass(password);
  PKCS12* p12 =
      PKCS12_create(pass.c_str(), nullptr, pkey, main ? static_cast<X509*>(main->x509()) : nullptr,
                    others, 0, 0, 0, 0, 0);
  EVP_PKEY_free(pkey);
  sk_X509_pop_free(others, X509_free);
  bool ok = false;
  if (p12 != nullptr) {
    unsigned char* der = nullptr;
    int len = i2d_PKCS12(p12, &der);
    if (len > 0) {
      out->assign(reinterpret_cast<char*>(der), static_cast<size_t>(len));
      ok = true;
    }
    OPENSSL_free(der);
    PKCS12_free(p12);
  }
  ERR_clear_error();
  if (!ok) SetLastError(err::kBadData);
  return ok;
}

bool PfxForTlsClient(const CertContext* cert, std::string_view password, Bytes* out) {
  if (cert == nullptr || !cert->key()) {
    SetLastError(cert == nullptr ? err::kInvalidParameter : err::kNoKeyProperty);
    return false;
  }
  EVP_PKEY* pkey = cert->key()->LoadKey();
  if (pkey == nullptr) return false;
  KeyProperties props = cert->key()->props();
  props.exportable = true;
  auto slot = std::make_shared<KeySlot>(props, pkey);
  CertStorePtr store = CertStore::OpenMemory();
  CertContextPtr self = CertContext::Create(cert->Encoded());
  std::vector<CertContextPtr> chain;
  GetCertificateChain(cert, &chain);
  if (!self || !store->AddWithKey(self, slot)) return false;
  for (const auto& c : chain) {
    if (c->Encoded() != cert->Encoded()) store->AddWithKey(c, nullptr);
  }
  return PfxExportCertStore(*store, password, kPfxExportPrivateKeys, out);
}

}  // namespace vorn::platform
