/*
 * Implements the CAPICOM-shaped objects over the certificate-store layer. A Store opens or creates
 * a CertStore and wraps each of its contexts in a Certificate. A Certificate reads its serial,
 * names, expiry, key and extensions from its context, and Load fills one from a PFX file through a
 * fresh memory store. Collections are plain vectors read by 1-based index. A Certificate or Store
 * used before Load, FromContext or Open raises its own not-initialized error through Context() or
 * Aberta(), and a failing certificate-store call raises the thread's last error as an HRESULT.
 */
#include "platform/capicom/capicom.h"

#include <openssl/objects.h>
#include <openssl/x509.h>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/certstore/key_slot.h"
#include "platform/certstore/last_error.h"

namespace vorn::platform::capicom {

namespace {

// A certificate object that was never loaded.
constexpr HRESULT kNotInitialized = static_cast<HRESULT>(0x80880213u);
constexpr char kProvedorPadrao[] = "Microsoft Enhanced Cryptographic Provider v1.0";
constexpr HRESULT kStoreNotOpened = static_cast<HRESULT>(0x80880240u);

// Called right after the failing certificate-store call, so the last error it wraps is that
// call's.
[[noreturn]] void FalhaDoRepositorio() { throw EOleException(HResultFromWin32(LastError())); }

std::string TextoDoNome(const Bytes& nome) {
  std::string texto;
  // As long as the name is: the objects hand out whole names.
  if (!NameToString(nome, nome.size() * 4 + 4096, &texto)) FalhaDoRepositorio();
  return texto;
}

}  // namespace

std::shared_ptr<Extension> Extensions::Item(int index) const {
  // 1-based: index 1 reads items_[0] and Count() reads the last; 0, negatives and anything past
  // Count() raise E_INVALIDARG.
  if (index < 1 || index > Count()) throw EOleException(E_INVALIDARG);
  return items_[static_cast<size_t>(index - 1)];
}

CertificatePtr Certificates::Item(int index) const {
  // Same 1-based range as Extensions::Item.
  if (index < 1 || index > Count()) throw EOleException(E_INVALIDARG);
  return items_[static_cast<size_t>(index - 1)];
}

std::shared_ptr<Certificates> Certificates::Select(const std::string& title,
                                                   const std::string& text,
                                                   bool /*multi_select*/) const {
  // The chooser is offered the contexts of a memory store of these
  // certificates; the chosen context is matched back to its object.
  CertStorePtr store = CertStore::OpenMemory();
  for (const CertificatePtr& c : items_) store->Add(c->Context());
  std::vector<CertificatePtr> escolhidos;
  // The chooser returns a context of the memory store, not one of the items, so it is matched back
  // by its encoded bytes. Only the first item with those bytes is taken, so the result holds at
  // most one certificate whatever multi_select says. It holds none when no chooser is set or the
  // choice is cancelled.
  if (CertContextPtr escolhido = SelectCertificateFromStore(*store, title, text)) {
    for (const CertificatePtr& c : items_) {
      if (c->Context()->Encoded() == escolhido->Encoded()) {
        escolhidos.push_back(c);
        break;
      }
    }
  }
  return std::make_shared<Certificates>(std::move(escolhidos));
}

CertificatePtr Certificate::FromContext(CertContextPtr context) {
  CertificatePtr c = Create();
  // The certificate shares this context with whoever else holds the pointer.
  c->context_ = std::move(context);
  return c;
}

const CertContextPtr& Certificate::Context() const {
  if (!context_) throw EOleException(kNotInitialized, "The certificate has not been initialized.");
  return context_;
}

std::string Certificate::SerialNumber() const {
  const Bytes blob = Context()->SerialNumberBlob();
  // The blob comes least significant byte first and is reversed back: content 00 A1 arrives as A1
  // 00 and is written as the hexadecimal of 00 A1.
  return BytesToHex(Bytes(blob.rbegin(), blob.rend()));
}

std::string Certificate::SubjectName() const { return TextoDoNome(Context()->SubjectNameBlob()); }

std::string Certificate::IssuerName() const { return TextoDoNome(Context()->IssuerNameBlob()); }

TDateTime Certificate::ValidToDate() const { return Context()->NotAfterLocal(); }

std::shared_ptr<PrivateKey> Certificate::GetPrivateKey() const {
  KeyProperties props;
  // A certificate with no key slot fails here with the not-found last error, which
  // FalhaDoRepositorio raises.
  if (!Context()->KeyProviderInfo(&props)) FalhaDoRepositorio();
  return std::make_shared<PrivateKey>(props);
}

std::shared_ptr<Extensions> Certificate::GetExtensions() const {
  const auto* x509 = static_cast<const X509*>(Context()->x509());
  std::vector<std::shared_ptr<Extension>> itens;
  const int n = x509 != nullptr ? X509_get_ext_count(x509) : 0;
  for (int i = 0; i < n; ++i) {
    X509_EXTENSION* ext = X509_get_ext(x509, i);
    char oid[128];
    // The OID is written as dotted numbers (last argument 1), and an extension whose OID cannot be
    // written is skipped. The value kept is the content of the extension's OCTET STRING.
    if (OBJ_obj2txt(oid, sizeof oid, X509_EXTENSION_get_object(ext), 1) <= 0) continue;
    const ASN1_OCTET_STRING* valor = X509_EXTENSION_get_data(ext);
    itens.push_back(std::make_shared<Extension>(
        oid, Bytes(reinterpret_cast<const char*>(ASN1_STRING_get0_data(valor)),
                   static_cast<size_t>(ASN1_STRING_length(valor)))));
  }
  return std::make_shared<Extensions>(std::move(itens));
}

void Certificate::Load(const std::string& file_name, const std::string& password,
                       int /*key_storage_flag*/, int /*key_location*/) {
  Bytes dados;
  // A PFX-specific error passes on as it is; any other failure to read the file is reported as
  // file not found.
  try {
    dados = ReadPfxFile(file_name);
  } catch (const EArquivoPfx&) {
    throw;
  } catch (const std::exception&) {
    throw EOleException(HResultFromWin32(err::kFileNotFound));
  }
  // A wrong password stops here, before any import.
  if (!PfxVerifyPassword(dados, password)) FalhaDoRepositorio();
  CertStorePtr store = PfxImportCertStore(dados, password, false);
  if (!store) FalhaDoRepositorio();
  CertContextPtr escolhido;
  // The first certificate in store order that carries a key is taken; the others in the file are
  // passed over.
  for (const CertContextPtr& c : store->Certificates()) {
    if (c->key()) {
      escolhido = c;
      break;
    }
  }
  if (!escolhido) throw EOleException(HResultFromWin32(err::kCryptNotFound));
  // PFX data names no provider, so its key goes to the default provider,
  // not exportable (default key storage); it stays in memory.
  EVP_PKEY* pkey = escolhido->key()->LoadKey();
  if (pkey == nullptr) FalhaDoRepositorio();
  KeyProperties props = escolhido->key()->props();
  props.provider_type = kProvRsaFull;
  props.provider_name = kProvedorPadrao;
  props.exportable = false;
  // A fresh memory store holds only this certificate, so its first context is the one just added
  // with the new key slot. context_ changes only at the end, so a Load that raises leaves an
  // earlier certificate in place.
  CertStorePtr memoria = CertStore::OpenMemory();
  if (!memoria->AddWithKey(escolhido, std::make_shared<KeySlot>(props, pkey))) FalhaDoRepositorio();
  context_ = memoria->Certificates().front();
}

void Store::Open(int location, const std::string& name, int open_mode) {
  CertStorePtr store;
  switch (location) {
    case kMemoryStore:
      store = CertStore::OpenMemory();
      break;
    case kLocalMachineStore:
    case kCurrentUserStore:
      // Read-only only for kStoreOpenReadOnly; any other mode opens for writing. A memory store
      // ignores both name and mode.
      store = CertStore::OpenSystem(location == kLocalMachineStore ? StoreLocation::kLocalMachine
                                                                   : StoreLocation::kCurrentUser,
                                    name, open_mode == kStoreOpenReadOnly);
      if (!store) FalhaDoRepositorio();
      break;
    default:
      // Directory and smart-card stores do not exist here.
      throw EOleException(E_NOTIMPL);
  }
  // Assigned only after success, so a failed Open keeps any store opened before.
  store_ = std::move(store);
}

const CertStorePtr& Store::Aberta() const {
  if (!store_) throw EOleException(kStoreNotOpened, "The store has not been opened.");
  return store_;
}

std::shared_ptr<Certificates> Store::GetCertificates() const {
  std::vector<CertificatePtr> itens;
  for (CertContextPtr& c : Aberta()->Certificates()) itens.push_back(Certificate::FromContext(c));
  return std::make_shared<Certificates>(std::move(itens));
}

void Store::Add(const CertificatePtr& certificate) {
  if (!certificate) throw EOleException(E_POINTER);
  if (!Aberta()->Add(certificate->Context())) FalhaDoRepositorio();
}

// Later calls raise kStoreNotOpened through Aberta() until Open runs again.
void Store::Close() { store_.reset(); }

}  // namespace vorn::platform::capicom
