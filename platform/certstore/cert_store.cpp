/*
 * Keeps certificate stores either as folders on disk or as an in-process list. A system store is a
 * folder under CertStoreRoot() with one subfolder per certificate, named by the hex of its SHA-1
 * hash. Each subfolder holds the DER certificate and, when a key was installed, the PEM key and an
 * INI file of key properties. Certificates() rebuilds contexts from those subfolders on every
 * call. A memory store keeps contexts in a shared Entries list, hands out copies tagged with that
 * list as their source, and SourceCertificates reads that source back. OpenSystem fixes the folder
 * when the store is opened, so a later SetCertStoreRoot does not move stores already open.
 */
#include "platform/certstore/cert_store.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/base/files.h"
#include "platform/base/ini_file.h"
#include "platform/base/text.h"
#include "platform/certstore/key_slot.h"
#include "platform/certstore/last_error.h"
#include "platform/openssl/openssl_startup.h"

namespace vorn::platform {

// The memory store's list, held through a shared_ptr so the contexts handed out can keep it alive
// as their source after the store itself is gone.
struct CertStore::Entries {
  std::vector<CertContextPtr> certs;
};

namespace {

constexpr const char* kCertFile = "cert.der";
constexpr const char* kKeyFile = "key.pem";
constexpr const char* kKeyPropsFile = "key.ini";
constexpr const char* kKeySection = "Key";

// Empty means unset, so the default root applies; the mutex lets SetCertStoreRoot and
// CertStoreRoot run on different threads.
std::mutex g_root_mutex;
std::string g_root;

std::string DefaultRoot() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // An empty XDG_DATA_HOME counts as unset. Without HOME the path is relative to the working
  // directory: "./.local/share/vorn/certstore".
  if (data != nullptr && *data != '\0') return std::string(data) + "/vorn/certstore";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/.local/share/vorn/certstore";
}

// Store names come from settings: plain names only, never a path.
bool ValidStoreName(std::string_view name) {
  // "." and ".." are made only of allowed characters but name the folder itself or its parent, so
  // they are refused here; "../My" fails below on '/'.
  if (name.empty() || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
           c == '_' || c == '-';
  });
}

std::string LocationFolder(StoreLocation location) {
  return location == StoreLocation::kLocalMachine ? "LocalMachine" : "CurrentUser";
}

void WriteKeyProps(const std::string& path, const KeyProperties& p) {
  TMemIniFile ini(path);
  // Kind is stored as the text "CNG" or "CSP"; the keys match those ReadKeyProps reads.
  ini.WriteString(kKeySection, "Kind", p.kind == KeyKind::kCng ? "CNG" : "CSP");
  ini.WriteInteger(kKeySection, "ProviderType", p.provider_type);
  ini.WriteString(kKeySection, "ProviderName", p.provider_name);
  ini.WriteString(kKeySection, "Container", p.container);
  ini.WriteInteger(kKeySection, "KeySpec", p.key_spec);
  ini.WriteBool(kKeySection, "Hardware", p.hardware);
  ini.WriteBool(kKeySection, "Exportable", p.exportable);
  ini.WriteBool(kKeySection, "ImplTypeReadable", p.impl_type_readable);
  ini.WriteString(kKeySection, "PinSha256", p.pin_sha256);
  ini.WriteInteger(kKeySection, "PinTries", p.pin_tries);
  ini.UpdateFile();
}

KeyProperties ReadKeyProps(const std::string& path) {
  TMemIniFile ini(path);
  KeyProperties p;
  // Compared without regard to case, and any value other than "CNG" (or none) reads as CSP.
  p.kind =
      SameText(ini.ReadString(kKeySection, "Kind", "CSP"), "CNG") ? KeyKind::kCng : KeyKind::kCsp;
  // A missing ProviderType reads as 0, not as KeyProperties' default kProvRsaAes.
  p.provider_type = static_cast<uint32_t>(ini.ReadInteger(kKeySection, "ProviderType", 0));
  p.provider_name = ini.ReadString(kKeySection, "ProviderName", "");
  p.container = ini.ReadString(kKeySection, "Container", "");
  p.key_spec = static_cast<uint32_t>(ini.ReadInteger(kKeySection, "KeySpec", kAtKeyExchange));
  p.hardware = ini.ReadBool(kKeySection, "Hardware", false);
  p.exportable = ini.ReadBool(kKeySection, "Exportable", false);
  p.impl_type_readable = ini.ReadBool(kKeySection, "ImplTypeReadable", true);
  p.pin_sha256 = ini.ReadString(kKeySection, "PinSha256", "");
  p.pin_tries = ini.ReadInteger(kKeySection, "PinTries", 3);
  return p;
}

// One entry folder as a context; null when the entry cannot be read.
CertContextPtr ReadEntry(const std::string& dir) {
  // Any exception while reading makes this entry null, so one damaged folder does not stop the
  // listing.
  try {
    std::string cert_path = PathJoin(dir, kCertFile);
    if (!FileExists(cert_path)) return nullptr;
    CertContextPtr ctx = CertContext::Create(ReadFileBytes(cert_path));
    if (!ctx) return nullptr;
    std::string props = PathJoin(dir, kKeyPropsFile);
    // The key is linked only when key.ini exists; key.pem itself is not checked here, the slot
    // receives only its path.
    if (FileExists(props)) {
      ctx->set_key(std::make_shared<KeySlot>(ReadKeyProps(props), PathJoin(dir, kKeyFile)));
    }
    return ctx;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// A copy of the context that shares its key.
CertContextPtr CopyOf(const CertContextPtr& cert) {
  // The DER is parsed again, so the caller gets a separate context; a parse failure gives null.
  CertContextPtr copy = CertContext::Create(cert->Encoded());
  if (copy) copy->set_key(cert->key());
  return copy;
}

}  // namespace

std::vector<CertContextPtr> SourceCertificates(const CertContext& cert) {
  auto entries = std::static_pointer_cast<const CertStore::Entries>(cert.source());
  return entries ? entries->certs : std::vector<CertContextPtr>();
}

void SetCertStoreRoot(std::string folder) {
  std::lock_guard<std::mutex> lock(g_root_mutex);
  g_root = std::move(folder);
}

std::string CertStoreRoot() {
  std::lock_guard<std::mutex> lock(g_root_mutex);
  // An empty root is treated as unset, so SetCertStoreRoot("") restores the default.
  return g_root.empty() ? DefaultRoot() : g_root;
}

CertStorePtr CertStore::OpenSystem(StoreLocation location, std::string_view name, bool read_only) {
  if (!ValidStoreName(name)) {
    SetLastError(err::kInvalidParameter);
    return nullptr;
  }
  // Store names compare without regard to case, as the users know them.
  std::string folder =
      PathJoin(PathJoin(CertStoreRoot(), LocationFolder(location)), LowerCase(name));
  // A read-only open never creates the folder.
  if (!read_only && !ForceDirectories(folder)) {
    SetLastError(err::kAccessDenied);
    return nullptr;
  }
  // The constructor is private, so make_shared cannot reach it.
  CertStorePtr store(new CertStore());
  store->folder_ = folder;
  store->read_only_ = read_only;
  return store;
}

CertStorePtr CertStore::OpenMemory() {
  CertStorePtr store(new CertStore());
  store->entries_ = std::make_shared<Entries>();
  return store;
}

CertStore::~CertStore() = default;

std::vector<CertContextPtr> CertStore::Certificates() const {
  std::vector<CertContextPtr> out;
  // A memory store has an empty folder_, which is what IsMemory tests.
  if (IsMemory()) {
    for (const auto& c : entries_->certs) {
      CertContextPtr copy = CopyOf(c);
      if (!copy) continue;
      copy->set_source(entries_);
      out.push_back(copy);
    }
    return out;
  }
  // Listed through the walk, sorted; what is no folder (or another's link
  // to one) holds no entry that ReadEntry can read.
  for (const std::string& name : ListNonRegular(folder_, "*")) {
    if (CertContextPtr ctx = ReadEntry(PathJoin(folder_, name))) out.push_back(ctx);
  }
  return out;
}

bool CertStore::Add(const CertContextPtr& cert) {
  if (!cert) {
    SetLastError(err::kInvalidParameter);
    return false;
  }
  // A memory store keeps the certificate's own key, so the key follows the certificate.
  if (IsMemory()) return AddWithKey(cert, cert->key());
  if (read_only_) {
    SetLastError(err::kAccessDenied);
    return false;
  }
  // The same certificate always maps to the same folder, so adding it again rewrites cert.df over
  // the old one and leaves any key files in that folder in place.
  std::string dir = PathJoin(folder_, BytesToHex(cert->Sha1Hash()));
  try {
    // A failure to create the folder is raised, so it reaches the same kAccessDenied path as a
    // failed write.
    if (!ForceDirectories(dir)) throw std::runtime_error(dir);
    WriteFileBytes(PathJoin(dir, kCertFile), cert->Encoded());
  } catch (const std::exception&) {
    SetLastError(err::kAccessDenied);
    return false;
  }
  return true;
}

bool CertStore::AddWithKey(const CertContextPtr& cert, std::shared_ptr<KeySlot> key) {
  // Only memory stores accept an in-memory key; a system store gets kInvalidParameter.
  if (!cert || !IsMemory()) {
    SetLastError(err::kInvalidParameter);
    return false;
  }
  CertContextPtr copy = CertContext::Create(cert->Encoded());
  if (!copy) return false;
  copy->set_key(std::move(key));
  auto& certs = entries_->certs;
  // Entries match on identical DER bytes, and a match is replaced in place. Adding A, B, then A
  // again leaves [A', B] with the first position kept.
  auto same = std::find_if(certs.begin(), certs.end(), [&](const CertContextPtr& c) {
    return c->Encoded() == copy->Encoded();
  });
  if (same != certs.end()) {
    *same = copy;
  } else {
    certs.push_back(copy);
  }
  return true;
}

bool CertStore::Install(std::string_view der, std::string_view key_pem,
                        const KeyProperties& props) {
  if (IsMemory() || read_only_) {
    SetLastError(err::kAccessDenied);
    return false;
  }
  CertContextPtr ctx = CertContext::Create(der);
  if (!ctx) return false;
  // Same thumbprint folder as Add, so installing over an added certificate adds its key beside it.
  std::string dir = PathJoin(folder_, BytesToHex(ctx->Sha1Hash()));
  try {
    if (!ForceDirectories(dir)) throw std::runtime_error(dir);
    WriteFileBytes(PathJoin(dir, kCertFile), der);
    // With no key, only the certificate is written and props is ignored.
    if (!key_pem.empty()) {
      WriteFileBytes(PathJoin(dir, kKeyFile), key_pem, FileMode::kOwnerOnly);
      WriteKeyProps(PathJoin(dir, kKeyPropsFile), props);
    }
  } catch (const std::exception&) {
    SetLastError(err::kAccessDenied);
    return false;
  }
  return true;
}

}  // namespace vorn::platform
