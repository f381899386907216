#ifndef VORN_PLATFORM_CERTSTORE_CRYPT_API_H_
#define VORN_PLATFORM_CERTSTORE_CRYPT_API_H_

// Private keys, providers, digests and RSA signatures over the certificate
// stores. A CSP provider of type kProvRsaAes does every digest below; one of
// type kProvRsaFull lacks the SHA-2 digests, as the older providers did.
// Calls that fail set LastError().

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/certstore/cert_store.h"

namespace vorn::platform {

inline constexpr uint32_t kCalgMd2 = 0x8001;
inline constexpr uint32_t kCalgMd4 = 0x8002;
inline constexpr uint32_t kCalgMd5 = 0x8003;
inline constexpr uint32_t kCalgSha1 = 0x8004;
inline constexpr uint32_t kCalgSha256 = 0x800C;
inline constexpr uint32_t kCalgSha512 = 0x800E;

inline constexpr uint32_t kPpImpType = 3;
inline constexpr uint32_t kPpKeyExchangePin = 32;
inline constexpr uint32_t kPpSignaturePin = 33;
inline constexpr uint32_t kImplHardware = 1;
inline constexpr uint32_t kImplSoftware = 2;

inline constexpr uint32_t kAcquireAllowNcryptKey = 0x10000;

class CryptKey;
class CryptHash;
struct ProviderState;

// A CSP handle: a verification context, or the provider of a certificate's
// key.
class CryptProvider {
 public:
  // Null (kBadProvType) for a provider type the layer does not know.
  static std::unique_ptr<CryptProvider> AcquireVerifyContext(uint32_t provider_type);
  ~CryptProvider();

  uint32_t Type() const;
  bool GetParamDWord(uint32_t param, uint32_t* value) const;
  // kPpSignaturePin / kPpKeyExchangePin; a null pin clears a presented one.
  // Sets LastError() to 0 on success, as smart-card providers report it.
  bool SetPin(uint32_t param, const char* pin);
  std::unique_ptr<CryptKey> GetUserKey(uint32_t key_spec);
  std::unique_ptr<CryptKey> ImportKey(std::string_view private_key_blob);
  std::unique_ptr<CryptKey> ImportPublicKeyInfo(std::string_view spki_der);
  // Null (kBadAlgId) for a digest this provider does not do.
  std::unique_ptr<CryptHash> CreateHash(uint32_t alg_id);

 private:
  friend bool AcquireCertificatePrivateKey(const CertContext&, uint32_t, struct AcquiredKey*);
  explicit CryptProvider(std::shared_ptr<ProviderState> state);
  // A key object taking over the reference `pkey` (freed even if it throws).
  static std::unique_ptr<CryptKey> AdoptKey(void* pkey, bool exportable);
  std::shared_ptr<ProviderState> state_;
};

class CryptKey {
 public:
  ~CryptKey();
  // The private key as a blob for ImportKey; kBadKeyState when the key may
  // not be exported.
  bool ExportPrivateKeyBlob(Bytes* out) const;

 private:
  friend class CryptProvider;
  friend class CryptHash;
  CryptKey(void* pkey, bool exportable);
  void* pkey_;
  bool exportable_;
};

class CryptHash {
 public:
  ~CryptHash();
  bool HashData(std::string_view data);
  bool GetHashValue(Bytes* out);
  // PKCS#1 v1.5 signature with the provider's key, least significant byte
  // first, exactly as long as the key.
  bool SignHash(uint32_t key_spec, Bytes* out);
  // The signature given least significant byte first; kBadSignature when it
  // does not verify.
  bool VerifySignature(std::string_view signature, const CryptKey& key);

 private:
  friend class CryptProvider;
  CryptHash(std::shared_ptr<ProviderState> provider, void* md_ctx, uint32_t alg_id);
  std::shared_ptr<ProviderState> provider_;
  void* md_ctx_;
  uint32_t alg_id_;
  bool finished_ = false;
  Bytes value_;
};

// A CNG key handle.
class NCryptKey {
 public:
  ~NCryptKey();
  // Status 0 on success; "Impl Type" reads kImplHardware or kImplSoftware.
  uint32_t GetPropertyDWord(std::string_view name, uint32_t* value) const;
  // "SmartCardPin": presents the PIN; an empty PIN clears a presented one.
  uint32_t SetProperty(std::string_view name, std::string_view value);

 private:
  friend bool AcquireCertificatePrivateKey(const CertContext&, uint32_t, struct AcquiredKey*);
  explicit NCryptKey(std::shared_ptr<KeySlot> slot);
  std::shared_ptr<KeySlot> slot_;
};

// The private key of a certificate: a CSP handle with its key type, or (with
// kAcquireAllowNcryptKey) a CNG key handle with key type kNcryptKeySpec.
struct AcquiredKey {
  std::unique_ptr<CryptProvider> csp;
  std::unique_ptr<NCryptKey> cng;
  uint32_t key_spec = 0;
  bool caller_free = false;
};
bool AcquireCertificatePrivateKey(const CertContext& cert, uint32_t flags, AcquiredKey* out);

}  // namespace vorn::platform

#endif  // VORN_PLATFORM_CERTSTORE_CRYPT_API_H_
