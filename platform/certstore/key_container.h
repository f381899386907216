#ifndef VORN_PLATFORM_CERTSTORE_KEY_CONTAINER_H_
#define VORN_PLATFORM_CERTSTORE_KEY_CONTAINER_H_

// Opening a private key by the name of its key container, as a caller that
// only knows a certificate's provider information does.

#include <openssl/evp.h>

#include <string_view>

#include "platform/certstore/cert_store.h"

namespace vorn::platform {

// A new reference to the key of the container with that name: a key held in
// memory (imported PFX data, while some certificate still holds it) or the
// key of an entry of any system store of either location. Null with
// LastError kBadKeyset when no container has the name, or the key's own error
// (a key file others may read, a smart card whose PIN was not presented).
// `props` (optional) receives the container's key properties.
EVP_PKEY* OpenKeyContainer(std::string_view container, KeyProperties* props);

// Used by the key slots themselves: a slot holding its key in memory can be
// found by container while it lives.
class KeySlot;
void RegisterMemoryKeyContainer(const KeySlot* slot);
void UnregisterMemoryKeyContainer(const KeySlot* slot);

}  // namespace vorn::platform

#endif  // VORN_PLATFORM_CERTSTORE_KEY_CONTAINER_H_
