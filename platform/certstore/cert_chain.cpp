/*
 * Builds a certificate's issuer chain and routes certificate selection to a chooser the program
 * installs. The chain starts at the given certificate and keeps appending the first pool
 * certificate that issued and signed the last one. The pool is the certificate's own source
 * certificates, then the My, CA and Root system stores of the current user and then the local
 * machine. Selection asks the installed chooser, if any, over a store's certificates.
 */
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "platform/certstore/cert_store.h"
#include "platform/certstore/key_slot.h"
#include "platform/certstore/last_error.h"

namespace vorn::platform {

namespace {

constexpr size_t kMaxChain = 16;

X509* X(const CertContextPtr& c) { return static_cast<X509*>(c->x509()); }

// `issuer` issued `cert` and its key signed it.
bool Issued(const CertContextPtr& issuer, const CertContextPtr& cert) {
  if (X509_check_issued(X(issuer), X(cert)) != X509_V_OK) return false;
  EVP_PKEY* key = X509_get0_pubkey(X(issuer));
  return key != nullptr && X509_verify(X(cert), key) == 1;
}

}  // namespace

bool GetCertificateChain(const CertContext* cert_in, std::vector<CertContextPtr>* chain) {
  if (cert_in == nullptr) {
    SetLastError(err::kCryptNotFound);
    return false;
  }
  // cert_in must be owned by a shared_ptr, as CertContext::Create makes it, or shared_from_this
  // cannot give one.
  CertContextPtr cert = std::const_pointer_cast<CertContext>(cert_in->shared_from_this());
  std::vector<CertContextPtr> pool = SourceCertificates(*cert);
  for (StoreLocation location : {StoreLocation::kCurrentUser, StoreLocation::kLocalMachine}) {
    for (const char* name : {"My", "CA", "Root"}) {
      if (CertStorePtr store = CertStore::OpenSystem(location, name, true)) {
        for (auto& c : store->Certificates()) pool.push_back(c);
      }
    }
  }
  chain->assign(1, cert);
  // Stops at a self-signed certificate, when no issuer is found, or at 16 entries; an incomplete
  // chain still returns true.
  while (chain->size() < kMaxChain) {
    const CertContextPtr& current = chain->back();
    if (Issued(current, current)) break;  // a root
    CertContextPtr next;
    for (const auto& candidate : pool) {
      bool seen = false;
      // Skipping certificates already in the chain keeps two certificates that issued each other
      // from looping.
      for (const auto& c : *chain) seen = seen || c->Encoded() == candidate->Encoded();
      if (!seen && Issued(candidate, current)) {
        next = candidate;
        break;
      }
    }
    if (!next) break;
    chain->push_back(next);
  }
  return true;
}

namespace {
// Not owned; while null, every selection ends as cancelled.
CertChooser* g_chooser = nullptr;
}

void SetCertChooser(CertChooser* chooser) { g_chooser = chooser; }

CertContextPtr SelectCertificateFromStore(const CertStore& store, const std::string& title,
                                          const std::string& text) {
  CertContextPtr chosen;
  if (g_chooser != nullptr) chosen = g_chooser->Choose(store.Certificates(), title, text);
  if (!chosen) SetLastError(err::kCancelled);
  return chosen;
}

}  // namespace vorn::platform
