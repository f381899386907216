/*
 * Holds one private key either as an owned in-memory reference, which makes the slot findable by
 * container while it lives, or as a PEM file path read on each LoadKey. Simulated PIN state lives
 * in a process-wide map keyed by container name, or by the key file when the name is empty, so
 * slots with the same id share tries and presentation. PresentPin, ClearPin and PinSatisfied take
 * g_pin_mutex before Pin touches the map.
 */
#include "platform/certstore/key_slot.h"
#include "platform/openssl/openssl_handles.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <limits>
#include <map>
#include <mutex>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/certstore/key_container.h"
#include "platform/certstore/last_error.h"
#include "platform/openssl/openssl_startup.h"

namespace vorn::platform {

struct KeySlot::PinState {
  int tries_left = 0;
  bool presented = false;
};

namespace {

// Guards the map and every PinState in it; Pin must only run with it held.
std::mutex g_pin_mutex;
// Never destroyed: handles may outlive static destruction at exit.
std::map<std::string, KeySlot::PinState>& PinStates() {
  static auto* states = new std::map<std::string, KeySlot::PinState>();
  return *states;
}

std::string Sha256Hex(std::string_view text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr);
  return BytesToHex(std::string_view(reinterpret_cast<const char*>(md), len));
}

}  // namespace

KeySlot::KeySlot(KeyProperties props, std::string key_file)
    : props_(std::move(props)), key_file_(std::move(key_file)) {}

KeySlot::KeySlot(KeyProperties props, EVP_PKEY* pkey) : props_(std::move(props)), pkey_(pkey) {
  RegisterMemoryKeyContainer(this);
}

KeySlot::~KeySlot() { UnregisterMemoryKeyContainer(this); }

EVP_PKEY* KeySlot::LoadKey() const {
  IniciarOpenSSL();
  if (pkey_) {
    EVP_PKEY_up_ref(pkey_.get());
    return pkey_.get();
  }
  // Its permissions told by the file read, through the walk.
  Bytes pem;
  FileOwner owner;
  try {
    pem = ReadRegularFileStart(key_file_, std::numeric_limits<size_t>::max(), Links::kFollowed,
                               owner);
  } catch (const std::exception&) {
    SetLastError(err::kBadKeyset);
    return nullptr;
  }
  // A private key others may read is not a private key any more.
  if ((owner.mode & (S_IRWXG | S_IRWXO)) != 0) {
    SetLastError(err::kAccessDenied);
    return nullptr;
  }
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  // An empty passphrase is passed, so an encrypted PEM fails here instead of prompting.
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char*>(""));
  if (key == nullptr) {
    ERR_clear_error();
    SetLastError(err::kKeysetEntryBad);
  }
  return key;
}

KeySlot::PinState& KeySlot::Pin() const {
  // Keyed by container: a card keeps its state whichever entry reaches it.
  std::string id = props_.container.empty() ? key_file_ : props_.container;
  auto& states = PinStates();
  auto it = states.find(id);
  // Created on first use with this slot's pin_tries; later slots with the same id reuse the
  // existing count.
  if (it == states.end()) it = states.emplace(id, PinState{props_.pin_tries, false}).first;
  return it->second;
}

uint32_t KeySlot::PresentPin(std::string_view pin) {
  std::lock_guard<std::mutex> lock(g_pin_mutex);
  PinState& state = Pin();
  if (props_.pin_sha256.empty()) return 0;
  // Once blocked, even the correct PIN is refused.
  if (state.tries_left <= 0) return err::kPinBlocked;
  if (SameText(Sha256Hex(pin), props_.pin_sha256)) {
    state.presented = true;
    state.tries_left = props_.pin_tries;
    return 0;
  }
  state.presented = false;
  --state.tries_left;
  // With pin_tries 3, two wrong PINs return kWrongPin and leave 1 try; the third leaves 0 and
  // returns kPinBlocked.
  return state.tries_left <= 0 ? err::kPinBlocked : err::kWrongPin;
}

void KeySlot::ClearPin() {
  std::lock_guard<std::mutex> lock(g_pin_mutex);
  // Only presentation is undone; the tries left stay as they are.
  Pin().presented = false;
}

bool KeySlot::PinSatisfied() const {
  std::lock_guard<std::mutex> lock(g_pin_mutex);
  return props_.pin_sha256.empty() || Pin().presented;
}

}  // namespace vorn::platform
