/*
 * Finds a private key by its key container name. Slots that hold their key in memory register in a
 * process-wide list guarded by g_mutex. OpenKeyContainer searches that list first, then the
 * certificates of every system store of the current user and then of the local machine. Whichever
 * slot matches, Open checks its simulated PIN before loading the key.
 */
#include "platform/certstore/key_container.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/base/files.h"
#include "platform/certstore/key_slot.h"
#include "platform/certstore/last_error.h"

namespace vorn::platform {

namespace {

std::mutex g_mutex;

std::vector<const KeySlot*>& MemorySlots() {
  // Allocated and never freed, so the list stays usable by slot destructors that run during static
  // destruction; the pointers in it are not owned.
  static auto* slots = new std::vector<const KeySlot*>();
  return *slots;
}

// A card key opens only after its PIN was presented.
EVP_PKEY* Open(const KeySlot& slot, KeyProperties* props) {
  if (!slot.PinSatisfied()) {
    SetLastError(err::kCardNotAuthenticated);
    return nullptr;
  }
  EVP_PKEY* key = slot.LoadKey();
  if (key != nullptr && props != nullptr) *props = slot.props();
  return key;
}

// False when no entry has the container.
bool OpenFromSystemStores(std::string_view container, KeyProperties* props, EVP_PKEY** key) {
  const StoreLocation locations[] = {StoreLocation::kCurrentUser, StoreLocation::kLocalMachine};
  for (StoreLocation location : locations) {
    const std::string folder = PathJoin(
        CertStoreRoot(), location == StoreLocation::kLocalMachine ? "LocalMachine" : "CurrentUser");
    // Listed through the walk; what is no folder lists no certificate.
    for (const std::string& name : ListNonRegular(folder, "*")) {
      auto store = CertStore::OpenSystem(location, name, true);
      if (!store) continue;
      for (const CertContextPtr& cert : store->Certificates()) {
        const auto& slot = cert->key();
        // The first entry whose slot has the name ends the search with true, even when Open then
        // returns null with its own error.
        if (slot && slot->props().container == container) {
          *key = Open(*slot, props);
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

void RegisterMemoryKeyContainer(const KeySlot* slot) {
  std::lock_guard<std::mutex> lock(g_mutex);
  MemorySlots().push_back(slot);
}

void UnregisterMemoryKeyContainer(const KeySlot* slot) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& slots = MemorySlots();
  // Removes every copy of the pointer; a pointer never registered leaves the list unchanged.
  slots.erase(std::remove(slots.begin(), slots.end(), slot), slots.end());
}

EVP_PKEY* OpenKeyContainer(std::string_view container, KeyProperties* props) {
  if (container.empty()) {
    SetLastError(err::kBadKeyset);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const KeySlot* slot : MemorySlots()) {
      // The earliest registered slot with the name wins, and its result, null included, is
      // returned without trying the system stores.
      if (slot->props().container == container) return Open(*slot, props);
    }
  }
  EVP_PKEY* key = nullptr;
  if (OpenFromSystemStores(container, props, &key)) return key;
  SetLastError(err::kBadKeyset);
  return nullptr;
}

}  // namespace vorn::platform
