#ifndef VORN_PLATFORM_CAPICOM_CAPICOM_H_
#define VORN_PLATFORM_CAPICOM_CAPICOM_H_

// Certificate objects in the shape the CAPICOM library expects of them:
// stores, certificates, their private key and extensions, over the
// certificate-store layer. Objects are shared (reference-counted) and every
// failing call raises EOleException. Indexes are 1-based.

#include <memory>
#include <string>
#include <vector>

#include "platform/base/datetime.h"
#include "platform/certstore/cert_store.h"
#include "platform/com/com.h"

namespace vorn::platform::capicom {

// Store locations; the values are those the settings store.
inline constexpr int kMemoryStore = 0;
inline constexpr int kLocalMachineStore = 1;
inline constexpr int kCurrentUserStore = 2;
inline constexpr int kActiveDirectoryStore = 3;
inline constexpr int kSmartCardUserStore = 4;

inline constexpr int kStoreOpenReadOnly = 0;
inline constexpr int kKeyStorageDefault = 0;
inline constexpr int kCurrentUserKey = 0;
inline constexpr int kLocalMachineKey = 1;

class Certificate;
using CertificatePtr = std::shared_ptr<Certificate>;

class PrivateKey {
 public:
  explicit PrivateKey(KeyProperties props) : props_(std::move(props)) {}
  bool IsHardwareDevice() const { return props_.hardware; }
  uint32_t ProviderType() const { return props_.provider_type; }
  const std::string& ProviderName() const { return props_.provider_name; }
  const std::string& ContainerName() const { return props_.container; }

 private:
  KeyProperties props_;
};

// An extension's value in its readable rendering.
class EncodedData {
 public:
  EncodedData(std::string oid, Bytes value) : oid_(std::move(oid)), value_(std::move(value)) {}
  // Multi-line form: one entry per line, lines ending in CR LF. A
  // subject-alternative-name other name reads "<oid>=" and its value's DER
  // (tag, length, content) as blank-separated hexadecimal pairs; other
  // extensions read as their bytes in such pairs.
  std::string Format(bool multiline) const;
  const Bytes& Value() const { return value_; }

 private:
  std::string oid_;
  Bytes value_;
};

class Extension {
 public:
  Extension(std::string oid, Bytes value)
      : oid_(oid), data_(std::make_shared<EncodedData>(oid, std::move(value))) {}
  const std::string& OID() const { return oid_; }
  std::shared_ptr<EncodedData> GetEncodedData() const { return data_; }

 private:
  std::string oid_;
  std::shared_ptr<EncodedData> data_;
};

class Extensions {
 public:
  explicit Extensions(std::vector<std::shared_ptr<Extension>> items) : items_(std::move(items)) {}
  int Count() const { return static_cast<int>(items_.size()); }
  std::shared_ptr<Extension> Item(int index) const;

 private:
  std::vector<std::shared_ptr<Extension>> items_;
};

class Certificates {
 public:
  explicit Certificates(std::vector<CertificatePtr> items) : items_(std::move(items)) {}
  int Count() const { return static_cast<int>(items_.size()); }
  CertificatePtr Item(int index) const;
  // Shows the certificates through the program's certificate chooser; the
  // chosen one (none when cancelled) in a new collection.
  std::shared_ptr<Certificates> Select(const std::string& title, const std::string& text,
                                       bool multi_select) const;

 private:
  std::vector<CertificatePtr> items_;
};

class Certificate {
 public:
  static CertificatePtr Create() { return CertificatePtr(new Certificate()); }
  static CertificatePtr FromContext(CertContextPtr context);

  // Upper-case hexadecimal of the serial number, most significant byte
  // first, sign byte included.
  std::string SerialNumber() const;
  std::string SubjectName() const;
  std::string IssuerName() const;
  TDateTime ValidToDate() const;
  // Raises when the certificate has no private key.
  std::shared_ptr<capicom::PrivateKey> GetPrivateKey() const;
  std::shared_ptr<capicom::Extensions> GetExtensions() const;
  // Loads the first certificate with a private key of a PFX file (the key
  // stays in memory).
  void Load(const std::string& file_name, const std::string& password, int key_storage_flag,
            int key_location);

  const CertContextPtr& Context() const;

 private:
  Certificate() = default;
  CertContextPtr context_;
};

class Store {
 public:
  static std::shared_ptr<Store> Create() { return std::shared_ptr<Store>(new Store()); }
  // A system store of the current user or the local machine, or (location
  // kMemoryStore) a new memory store.
  void Open(int location, const std::string& name, int open_mode);
  std::shared_ptr<capicom::Certificates> GetCertificates() const;
  void Add(const CertificatePtr& certificate);
  void Close();

 private:
  Store() = default;
  const CertStorePtr& Aberta() const;
  CertStorePtr store_;
};

}  // namespace vorn::platform::capicom

#endif  // VORN_PLATFORM_CAPICOM_CAPICOM_H_
