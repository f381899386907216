#ifndef VORN_PLATFORM_CERTSTORE_CERT_STORE_H_
#define VORN_PLATFORM_CERTSTORE_CERT_STORE_H_

// Certificate stores and certificate contexts.
//
// A system store (My, Root, CA, ...) of a location is a folder under a
// configurable root: <root>/<CurrentUser|LocalMachine>/<store>/<thumbprint>/
// holding "cert.der" and, when the certificate has a private key, "key.pem"
// (readable by its owner only; a key file others may read is refused) and
// "key.ini" (the key's properties). A memory store lives in the process only;
// keys imported from PFX data go there and are never written to disk.
//
// Calls that fail set LastError() (platform/certstore/last_error.h).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/datetime.h"
#include "platform/base/files.h"
#include "platform/base/text.h"

namespace vorn::platform {

enum class KeyKind { kCsp, kCng };

inline constexpr uint32_t kProvRsaFull = 1;  // no SHA-2 digests
inline constexpr uint32_t kProvRsaAes = 24;
inline constexpr uint32_t kAtKeyExchange = 1;
inline constexpr uint32_t kAtSignature = 2;
inline constexpr uint32_t kNcryptKeySpec = 0xFFFFFFFF;

// What an entry records about its private key.
struct KeyProperties {
  KeyKind kind = KeyKind::kCsp;
  uint32_t provider_type = kProvRsaAes;  // 0 for a CNG key
  std::string provider_name = "Microsoft Enhanced RSA and AES Cryptographic Provider";
  std::string container;
  uint32_t key_spec = kAtKeyExchange;
  bool hardware = false;
  bool exportable = false;
  bool impl_type_readable = true;  // CNG "Impl Type" property
  // A hardware key's PIN, kept as the SHA-256 of the PIN in hexadecimal, and
  // the wrong tries it allows before it blocks. No PIN: empty.
  std::string pin_sha256;
  int pin_tries = 3;
};

class KeySlot;

// One certificate as the stores hand it out: its encoding, the fields the
// callers read, and a link to its private key when the entry holds one.
class CertContext : public std::enable_shared_from_this<CertContext> {
 public:
  // Null for bytes that are not one DER certificate (LastError kAsn1Bad).
  static std::shared_ptr<CertContext> Create(std::string_view der);
  ~CertContext();
  CertContext(const CertContext&) = delete;
  CertContext& operator=(const CertContext&) = delete;

  const Bytes& Encoded() const { return der_; }
  // Content octets of the serial INTEGER (sign byte included), least
  // significant byte first.
  Bytes SerialNumberBlob() const;
  Bytes Sha1Hash() const;
  Bytes SubjectNameBlob() const;  // DER of the Name
  Bytes IssuerNameBlob() const;
  TDateTime NotAfterLocal() const;
  // Value octets of the extension with that dotted identifier.
  bool FindExtension(std::string_view oid, Bytes* value) const;
  Bytes PublicKeyInfo() const;  // DER SubjectPublicKeyInfo
  // The key properties; false (LastError kCryptNotFound) when the
  // certificate has no private key.
  bool KeyProviderInfo(KeyProperties* out) const;

  // For the layer's own use.
  const std::shared_ptr<KeySlot>& key() const { return key_; }
  void set_key(std::shared_ptr<KeySlot> key) { key_ = std::move(key); }
  void* x509() const { return x509_; }
  void set_source(std::shared_ptr<const void> source) { source_ = std::move(source); }
  const std::shared_ptr<const void>& source() const { return source_; }

 private:
  CertContext() = default;
  Bytes der_;
  void* x509_ = nullptr;
  std::shared_ptr<KeySlot> key_;
  std::shared_ptr<const void> source_;  // the store's certificates, for chains
};
using CertContextPtr = std::shared_ptr<CertContext>;

// The X.500 text of an encoded name: CN, O, OU, L, S, C, E, STREET, T, G,
// SERIALNUMBER, "OID.n.n" for other attributes; ", " between names, " + "
// inside one; values quoted where needed. At most buffer_chars - 1
// characters, as a caller's buffer of that size would hold. False
// (kAsn1Bad) when the bytes are not a name.
bool NameToString(std::string_view encoded_name, size_t buffer_chars, std::string* out);

// One entry of a subject-alternative-name extension. kind: 1 other name
// (oid and value, the value's own DER: tag, length, content), 2 e-mail,
// 3 DNS name, 7 URL, 8 IP address, others as their kind; text for the textual
// kinds.
struct AltName {
  int kind = 0;
  std::string oid;
  Bytes value;
  std::string text;
};
bool DecodeAltNames(std::string_view extension_value, std::vector<AltName>* out);

enum class StoreLocation { kCurrentUser, kLocalMachine };

// Root folder of the system stores. Default: $XDG_DATA_HOME (or
// ~/.local/share) + "/vorn/certstore".
void SetCertStoreRoot(std::string folder);
std::string CertStoreRoot();

class CertStore {
 public:
  // Null when the name is not a plain store name (LastError
  // kInvalidParameter) or the folder cannot be made (kAccessDenied). A store
  // that does not exist yet reads as empty.
  static std::shared_ptr<CertStore> OpenSystem(StoreLocation location, std::string_view name,
                                               bool read_only);
  static std::shared_ptr<CertStore> OpenMemory();
  ~CertStore();

  bool IsMemory() const { return folder_.empty(); }
  // The certificates, in the store's order. Entries that cannot be read are
  // skipped.
  std::vector<CertContextPtr> Certificates() const;
  // Adds a copy of the certificate, replacing an entry of the same one. A
  // memory store keeps the certificate's key; a system store records only the
  // certificate, so a key never reaches the disk this way.
  bool Add(const CertContextPtr& cert);
  // Puts a certificate with its PEM private key into a system store.
  bool Install(std::string_view der, std::string_view key_pem, const KeyProperties& props);
  // A memory store entry with an in-memory key (PFX import).
  bool AddWithKey(const CertContextPtr& cert, std::shared_ptr<KeySlot> key);

 private:
  friend std::vector<CertContextPtr> SourceCertificates(const CertContext& cert);
  struct Entries;
  CertStore() = default;
  std::string folder_;
  bool read_only_ = false;
  std::shared_ptr<Entries> entries_;  // memory store only
};
using CertStorePtr = std::shared_ptr<CertStore>;

// The certificate's chain, the certificate first and its root last, built
// from the certificate's own store and the My, CA and Root stores of both
// locations. Trust and dates are not examined. False (LastError
// kCryptNotFound) for a null certificate. The certificate must be one the
// layer handed out.
bool GetCertificateChain(const CertContext* cert, std::vector<CertContextPtr>* chain);

// PKCS#12 data: one whole PFX, nothing after it.
bool PfxIsPfxBlob(std::string_view data);
// The most a PFX file is read for: a certificate with its key and chain
// takes a few KB.
inline constexpr size_t kMaximoPfx = size_t{1} << 20;
// A file that is not one whole PFX: empty, noise, cut short, with bytes
// after its end, or larger than kMaximoPfx.
class EArquivoPfx : public EFileError {
 public:
  using EFileError::EFileError;
  const char* ClassName() const override { return "EArquivoPfx"; }
};
// A whole PFX whose opening asks more key derivation than any certificate
// needs (platform::TrabalhoExcessivoPkcs12).
class EPfxTrabalhoExcessivo : public EArquivoPfx {
 public:
  using EArquivoPfx::EArquivoPfx;
  const char* ClassName() const override { return "EPfxTrabalhoExcessivo"; }
};
// What a PFX that asks `pedido` (TrabalhoExcessivoPkcs12) is, after its
// name: "pede trabalho demais para ser aberto (...), mais do que o programa
// gasta para abrir um certificado".
std::string PfxTrabalhoExcessivo(const std::string& pedido);
// What a PFX without a MAC opened with a password is, after its name: "não
// tem verificação de integridade (MAC), e sem ela a senha não prova que o
// certificado é o do escritório".
extern const char kPfxSemMac[];
// What the PFX `data` asks (TrabalhoExcessivoPkcs12) when it asks too much
// work; empty when it does not, or is no PFX.
std::string PfxTrabalhoPedido(std::string_view data);
// The bytes of the PFX file at `path`, read as ReadFileStart reads (its
// failures raised as it raises them), never more than kMaximoPfx + 1 of
// them. Raises EArquivoPfx, naming the file and what is wrong with it, when
// its outer DER sequence does not span it exactly, and
// EPfxTrabalhoExcessivo when opening it asks too much work: nothing is
// derived from any password here.
Bytes ReadPfxFile(const std::string& path);
// Whether `password` opens the PFX (platform::AbrirPkcs12, whose
// EAberturaInterrompida it raises): false with kInvalidPassword when it does
// not, kBadData for no PFX or one whose opening asks too much work, counted
// before each derivation.
bool PfxVerifyPassword(std::string_view data, std::string_view password);
// What opening the PFX `data` with `password` finds (PfxVerifyPassword's
// opening, kept from it): `pedido` gets what a file that asks too much work
// asks (TrabalhoExcessivoPkcs12's words). kSemMac: a password is given and
// the file has no MAC (kPfxSemMac).
enum class PfxAbertura { kAberta, kSenha, kTrabalho, kSemMac, kInvalida };
PfxAbertura PfxOpen(std::string_view data, std::string_view password, std::string* pedido);
// A memory store with the PFX's certificates, in the PFX's order; a key is
// linked to the certificate it belongs to and stays in memory. Null on
// failure (as PfxVerifyPassword).
CertStorePtr PfxImportCertStore(std::string_view data, std::string_view password, bool exportable);
inline constexpr uint32_t kPfxReportNotAbleToExport = 0x2;
inline constexpr uint32_t kPfxExportPrivateKeys = 0x4;
inline constexpr uint32_t kPfxIncludeExtendedProperties = 0x10;
// PFX bytes of a memory store: the first certificate with an acquirable key
// and that key, the others as further certificates. With
// kPfxReportNotAbleToExport a key that may not be exported fails the call
// (kBadKeyState).
bool PfxExportCertStore(const CertStore& store, std::string_view password, uint32_t flags,
                        Bytes* out);

// PFX bytes of the certificate, its chain and its key, whatever the key's
// export flag, for the transports that hand the client certificate to this
// process's TLS engine in memory (the key is used, not exported). Never write
// the result anywhere. False when the key cannot be reached (LastError as
// for acquiring it).
bool PfxForTlsClient(const CertContext* cert, std::string_view password, Bytes* out);

// Certificate selection, supplied by the program's windows. Without one the
// selection is cancelled.
class CertChooser {
 public:
  virtual ~CertChooser() = default;
  // Null when the user cancels.
  virtual CertContextPtr Choose(const std::vector<CertContextPtr>& certificates,
                                const std::string& title, const std::string& text) = 0;
};
void SetCertChooser(CertChooser* chooser);
// Null (LastError kCancelled) when nothing was chosen.
CertContextPtr SelectCertificateFromStore(const CertStore& store, const std::string& title,
                                          const std::string& text);

}  // namespace vorn::platform

#endif  // VORN_PLATFORM_CERTSTORE_CERT_STORE_H_
