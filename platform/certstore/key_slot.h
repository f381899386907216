#ifndef VORN_PLATFORM_CERTSTORE_KEY_SLOT_H_
#define VORN_PLATFORM_CERTSTORE_KEY_SLOT_H_

// Inside the certificate-store layer: where a certificate's private key
// lives (a key file of a system store entry, or memory) and its properties.

#include <openssl/evp.h>

#include <string>
#include <vector>

#include "platform/certstore/cert_store.h"
#include "platform/openssl/openssl_handles.h"

namespace vorn::platform {

class KeySlot {
 public:
  KeySlot(KeyProperties props, std::string key_file);
  KeySlot(KeyProperties props, EVP_PKEY* pkey);  // takes the reference
  ~KeySlot();
  KeySlot(const KeySlot&) = delete;
  KeySlot& operator=(const KeySlot&) = delete;

  const KeyProperties& props() const { return props_; }
  // A new reference to the key, or null with LastError set (a key file that
  // others may read is refused with kAccessDenied).
  EVP_PKEY* LoadKey() const;

  // Simulated card PIN, shared by every handle on the same key in the
  // process.
  uint32_t PresentPin(std::string_view pin);  // error code, 0 on success
  void ClearPin();
  bool PinSatisfied() const;

  struct PinState;

 private:
  PinState& Pin() const;
  KeyProperties props_;
  std::string key_file_;
  EvpPkeyPtr pkey_;
};

// The certificates of the store a context came from (memory stores only;
// empty otherwise).
std::vector<CertContextPtr> SourceCertificates(const CertContext& cert);

}  // namespace vorn::platform

#endif  // VORN_PLATFORM_CERTSTORE_KEY_SLOT_H_
