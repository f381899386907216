/*
 * Provides a CSP/CNG-style key, digest and RSA signature API on top of OpenSSL.
 * AcquireCertificatePrivateKey loads a certificate's key through its KeySlot. It wraps the key
 * either in a CryptProvider, whose ProviderState holds the EVP key, export flag and slot, or in an
 * NCryptKey that offers only properties and PIN handling. A provider's hashes share its
 * ProviderState, so SignHash uses the provider's current key and the slot's PIN state. CryptKey
 * objects each own their own EVP_PKEY reference. Signatures are exchanged least significant byte
 * first, the reverse of OpenSSL's byte order.
 */
#include "platform/certstore/crypt_api.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>

#include "platform/base/scope_guard.h"

#include "platform/certstore/key_slot.h"
#include "platform/certstore/last_error.h"
#include "platform/openssl/openssl_handles.h"
#include "platform/openssl/openssl_startup.h"

namespace vorn::platform {

// Shared by a provider and every hash it creates, so a key replaced by ImportKey is the one later
// signatures use, even in hashes created earlier.
struct ProviderState {
  uint32_t type = kProvRsaAes;
  EvpPkeyPtr key;
  bool exportable = false;
  std::shared_ptr<KeySlot> slot;  // the certificate's key, for a key provider
};

namespace {

struct Algorithm {
  uint32_t id;
  const char* name;
  bool sha2;
};

// Maps the CALG identifiers to OpenSSL digest names; sha2 marks the digests a kProvRsaFull
// provider refuses.
constexpr Algorithm kAlgorithms[] = {
    {kCalgMd2, "MD2", false},   {kCalgMd4, "MD4", false},      {kCalgMd5, "MD5", false},
    {kCalgSha1, "SHA1", false}, {kCalgSha256, "SHA256", true}, {kCalgSha512, "SHA512", true},
};

// The digest, or null when the provider type or the library lacks it.
EvpMdPtr FetchDigest(uint32_t provider_type, uint32_t alg_id) {
  for (const auto& a : kAlgorithms) {
    if (a.id != alg_id) continue;
    // For example, CreateHash(kCalgSha256) on a kProvRsaFull provider returns null with kBadAlgId.
    if (a.sha2 && provider_type != kProvRsaAes) return nullptr;
    EvpMdPtr md(EVP_MD_fetch(nullptr, a.name, nullptr));
    // A failed fetch (a digest the loaded OpenSSL providers lack) leaves nothing on OpenSSL's
    // error queue.
    ERR_clear_error();
    return md;
  }
  return nullptr;
}

// Turns OpenSSL's big-endian signature into least-significant-first order and back; "\x01\x02\x03"
// becomes "\x03\x02\x01".
Bytes Reversed(std::string_view s) { return Bytes(s.rbegin(), s.rend()); }

}  // namespace

std::unique_ptr<CryptKey> CryptProvider::AdoptKey(void* pkey, bool exportable) {
  // Wrapped first so that if allocating the CryptKey throws, the reference is still freed. Callers
  // pass a reference they own, taking one with EVP_PKEY_up_ref where needed.
  EvpPkeyPtr reference(static_cast<EVP_PKEY*>(pkey));
  std::unique_ptr<CryptKey> out(new CryptKey(pkey, exportable));
  reference.release();  // the key object owns it now
  return out;
}

CryptProvider::CryptProvider(std::shared_ptr<ProviderState> state) : state_(std::move(state)) {}
CryptProvider::~CryptProvider() = default;

std::unique_ptr<CryptProvider> CryptProvider::AcquireVerifyContext(uint32_t provider_type) {
  IniciarOpenSSL();
  // A verification context has no key or slot: GetUserKey fails with kNoKey and hashes cannot
  // sign.
  if (provider_type != kProvRsaAes && provider_type != kProvRsaFull) {
    SetLastError(err::kBadProvType);
    return nullptr;
  }
  auto state = std::make_shared<ProviderState>();
  state->type = provider_type;
  return std::unique_ptr<CryptProvider>(new CryptProvider(state));
}

uint32_t CryptProvider::Type() const { return state_->type; }

bool CryptProvider::GetParamDWord(uint32_t param, uint32_t* value) const {
  if (param != kPpImpType) {
    SetLastError(err::kBadType);
    return false;
  }
  // A provider without a slot, such as a verification context, reports software.
  bool hardware = state_->slot && state_->slot->props().hardware;
  *value = hardware ? kImplHardware : kImplSoftware;
  return true;
}

bool CryptProvider::SetPin(uint32_t param, const char* pin) {
  if ((param != kPpSignaturePin && param != kPpKeyExchangePin) || !state_->slot) {
    SetLastError(err::kBadType);
    return false;
  }
  uint32_t code = 0;
  if (pin == nullptr) {
    state_->slot->ClearPin();
  } else {
    code = state_->slot->PresentPin(pin);
  }
  // LastError is set on success as well, to 0, or to the slot's status code.
  SetLastError(code);
  return code == 0;
}

std::unique_ptr<CryptKey> CryptProvider::GetUserKey(uint32_t /*key_spec*/) {
  if (!state_->key) {
    SetLastError(err::kNoKey);
    return nullptr;
  }
  // The new CryptKey gets its own reference, so it stays valid after the provider is destroyed.
  EVP_PKEY_up_ref(state_->key.get());
  return AdoptKey(state_->key.get(), state_->exportable);
}

std::unique_ptr<CryptKey> CryptProvider::ImportKey(std::string_view blob) {
  const auto* p = reinterpret_cast<const unsigned char*>(blob.data());
  // Reads a DER private key, the form ExportPrivateKeyBlob produces.
  EvpPkeyPtr key(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(blob.size())));
  ERR_clear_error();
  if (!key) {
    SetLastError(err::kBadData);
    return nullptr;
  }
  // The imported key replaces the provider's key and is never exportable.
  state_->key = std::move(key);
  state_->exportable = false;
  EVP_PKEY_up_ref(state_->key.get());
  return AdoptKey(state_->key.get(), false);
}

std::unique_ptr<CryptKey> CryptProvider::ImportPublicKeyInfo(std::string_view spki_der) {
  const auto* p = reinterpret_cast<const unsigned char*>(spki_der.data());
  EvpPkeyPtr key(d2i_PUBKEY(nullptr, &p, static_cast<long>(spki_der.size())));
  ERR_clear_error();
  if (!key) {
    SetLastError(err::kBadData);
    return nullptr;
  }
  // Not stored in the provider's state, so a public key can verify signatures but never becomes
  // the signing key.
  return AdoptKey(key.release(), false);
}

std::unique_ptr<CryptHash> CryptProvider::CreateHash(uint32_t alg_id) {
  EvpMdPtr md = FetchDigest(state_->type, alg_id);
  if (!md) {
    SetLastError(err::kBadAlgId);
    return nullptr;
  }
  EvpMdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md.get(), nullptr) != 1) {
    ERR_clear_error();
    SetLastError(err::kBadAlgId);
    return nullptr;
  }
  std::unique_ptr<CryptHash> hash(new CryptHash(state_, ctx.get(), alg_id));
  // Released only after the CryptHash exists, so a throw from new still frees the context.
  ctx.release();  // the hash owns it now
  return hash;
}

CryptKey::CryptKey(void* pkey, bool exportable) : pkey_(pkey), exportable_(exportable) {}
CryptKey::~CryptKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(pkey_)); }

bool CryptKey::ExportPrivateKeyBlob(Bytes* out) const {
  if (!exportable_) {
    SetLastError(err::kBadKeyState);
    return false;
  }
  unsigned char* der = nullptr;
  int len = i2d_PrivateKey(static_cast<EVP_PKEY*>(pkey_), &der);
  if (len <= 0) {
    ERR_clear_error();
    SetLastError(err::kBadKeyState);
    return false;
  }
  // The DER copy of the private key is zeroed and freed once it has been copied, even if assign
  // throws.
  ScopeGuard wipe([&] { OPENSSL_clear_free(der, static_cast<size_t>(len)); });
  out->assign(reinterpret_cast<char*>(der), static_cast<size_t>(len));
  return true;
}

CryptHash::CryptHash(std::shared_ptr<ProviderState> provider, void* md_ctx, uint32_t alg_id)
    : provider_(std::move(provider)), md_ctx_(md_ctx), alg_id_(alg_id) {}

CryptHash::~CryptHash() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(md_ctx_)); }

bool CryptHash::HashData(std::string_view data) {
  // Once the value has been read, the digest is closed and more data is refused.
  if (finished_) {
    SetLastError(err::kBadHashState);
    return false;
  }
  if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(md_ctx_), data.data(), data.size()) != 1) {
    ERR_clear_error();
    SetLastError(err::kBadData);
    return false;
  }
  return true;
}

bool CryptHash::GetHashValue(Bytes* out) {
  // EVP_DigestFinal_ex may run only once, so the first call caches value_ and later calls,
  // SignHash included, return the same digest.
  if (!finished_) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(md_ctx_), md, &len) != 1) {
      ERR_clear_error();
      SetLastError(err::kBadHashState);
      return false;
    }
    value_.assign(reinterpret_cast<char*>(md), len);
    finished_ = true;
  }
  *out = value_;
  return true;
}

namespace {

EvpPkeyCtxPtr PkeyContext(EVP_PKEY* key, const EVP_MD_CTX* md_ctx, bool sign) {
  EvpPkeyCtxPtr owned(EVP_PKEY_CTX_new(key, nullptr));
  EVP_PKEY_CTX* ctx = owned.get();
  // Uses PKCS#1 v1.5 padding with the hash context's own digest, so the encoded DigestInfo names
  // the algorithm that was hashed. Null if any step fails, for instance for a key that is not RSA.
  bool ok = ctx != nullptr && (sign ? EVP_PKEY_sign_init(ctx) : EVP_PKEY_verify_init(ctx)) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
            EVP_PKEY_CTX_set_signature_md(ctx, EVP_MD_CTX_get0_md(md_ctx)) == 1;
  if (!ok) owned.reset();
  return owned;
}

}  // namespace

bool CryptHash::SignHash(uint32_t /*key_spec*/, Bytes* out) {
  EVP_PKEY* key = provider_->key.get();
  if (key == nullptr) {
    SetLastError(err::kNoKey);
    return false;
  }
  // A card signs only once its PIN has been presented.
  if (provider_->slot && provider_->slot->props().hardware && !provider_->slot->PinSatisfied()) {
    SetLastError(err::kCardNotAuthenticated);
    return false;
  }
  Bytes digest;
  // Finishes the hash; after signing, HashData fails with kBadHashState.
  if (!GetHashValue(&digest)) return false;
  EvpPkeyCtxPtr owned = PkeyContext(key, static_cast<EVP_MD_CTX*>(md_ctx_), true);
  EVP_PKEY_CTX* ctx = owned.get();
  size_t len = 0;
  // The first call only reports the output size, for example 256 for a 2048-bit key. If ctx is
  // null, len stays 0 and the second call is skipped.
  bool ok = ctx != nullptr &&
            EVP_PKEY_sign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(digest.data()),
                          digest.size()) == 1;
  Bytes sig(len, '\0');
  ok = ok &&
       EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                     reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1;
  ERR_clear_error();
  if (!ok) {
    SetLastError(err::kBadKey);
    return false;
  }
  // The second call reports the actual length.
  sig.resize(len);
  *out = Reversed(sig);
  return true;
}

bool CryptHash::VerifySignature(std::string_view signature, const CryptKey& key) {
  Bytes digest;
  if (!GetHashValue(&digest)) return false;
  EvpPkeyCtxPtr owned =
      PkeyContext(static_cast<EVP_PKEY*>(key.pkey_), static_cast<EVP_MD_CTX*>(md_ctx_), false);
  EVP_PKEY_CTX* ctx = owned.get();
  // The signature is given least significant byte first and OpenSSL expects the reverse. The key
  // comes from the caller, not from the provider.
  Bytes sig = Reversed(signature);
  bool ok =
      ctx != nullptr &&
      EVP_PKEY_verify(ctx, reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                      reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1;
  ERR_clear_error();
  if (!ok) SetLastError(err::kBadSignature);
  return ok;
}

NCryptKey::NCryptKey(std::shared_ptr<KeySlot> slot) : slot_(std::move(slot)) {}
NCryptKey::~NCryptKey() = default;

uint32_t NCryptKey::GetPropertyDWord(std::string_view name, uint32_t* value) const {
  // Also unsupported when the entry records that its Impl Type cannot be read.
  if (name != "Impl Type" || !slot_->props().impl_type_readable) return err::kNotSupported;
  *value = slot_->props().hardware ? kImplHardware : kImplSoftware;
  return 0;
}

uint32_t NCryptKey::SetProperty(std::string_view name, std::string_view value) {
  if (name != "SmartCardPin") return err::kNotSupported;
  if (value.empty()) {
    slot_->ClearPin();
    return 0;
  }
  return slot_->PresentPin(value);
}

bool AcquireCertificatePrivateKey(const CertContext& cert, uint32_t flags, AcquiredKey* out) {
  const std::shared_ptr<KeySlot>& slot = cert.key();
  if (!slot) {
    SetLastError(err::kNoKeyProperty);
    return false;
  }
  // The key is loaded even for a CNG entry, so an unreachable key fails here.
  EvpPkeyPtr key(slot->LoadKey());
  if (!key) return false;
  *out = AcquiredKey();
  out->caller_free = true;
  if (slot->props().kind == KeyKind::kCng) {
    // An NCryptKey keeps only the slot, so the loaded key is released.
    key.reset();
    // A CNG key is reached only by callers that can handle one.
    if ((flags & kAcquireAllowNcryptKey) == 0) {
      SetLastError(err::kBadKeyset);
      return false;
    }
    out->cng.reset(new NCryptKey(slot));
    out->key_spec = kNcryptKeySpec;
    return true;
  }
  auto state = std::make_shared<ProviderState>();
  // The recorded provider type limits the digests: a kProvRsaFull key cannot hash SHA-2.
  state->type = slot->props().provider_type;
  state->key = std::move(key);
  state->exportable = slot->props().exportable;
  state->slot = slot;
  out->csp.reset(new CryptProvider(state));
  out->key_spec = slot->props().key_spec;
  return true;
}

}  // namespace vorn::platform
