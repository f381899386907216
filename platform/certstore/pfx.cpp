/*
 * Reads, opens, imports and exports PKCS#12 (PFX) bundles. ParsePfx accepts only data that parses
 * as one bundle with no bytes after it. ReadPfxFile first checks a file's size and DER header
 * against kMaximoPfx, then parses it and refuses bundles that TrabalhoExcessivoPkcs12 reports as
 * asking too much work. Opening goes through AbrirPkcs12, whose estado is mapped to a PfxAbertura
 * or to a last error. Import puts the main certificate with a new in-memory key slot into a memory
 * store, and export rebuilds a bundle from a store's first exportable key and all its
 * certificates.
 */
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include "platform/base/text.h"
#include "platform/certstore/cert_store.h"
#include "platform/certstore/key_slot.h"
#include "platform/certstore/last_error.h"
#include "platform/openssl/openssl_handles.h"
#include "platform/openssl/openssl_startup.h"
#include "platform/openssl/pkcs12_abertura.h"
#include "platform/openssl/pkcs12_trabalho.h"

namespace vorn::platform {

namespace {

Pkcs12Ptr ParsePfx(std::string_view data) {
  IniciarOpenSSL();
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  Pkcs12Ptr p12(data.empty() ? nullptr : d2i_PKCS12(nullptr, &p, static_cast<long>(data.size())));
  // p has advanced past the parsed bundle; any leftover bytes discard the result.
  if (p12 && p != reinterpret_cast<const unsigned char*>(data.data()) + data.size()) p12.reset();
  // Runs whether or not parsing worked, so no parse error lingers in the queue.
  ERR_clear_error();
  return p12;
}

Bytes Der(X509* x) {
  unsigned char* out = nullptr;
  int len = i2d_X509(x, &out);
  OpenSslBufferPtr owned(out);
  Bytes der;
  if (len > 0) der.assign(reinterpret_cast<char*>(out), static_cast<size_t>(len));
  return der;
}

// The DER of a PKCS#12 bundle; empty when it cannot be encoded.
Bytes Der(PKCS12* p12) {
  unsigned char* out = nullptr;
  int len = i2d_PKCS12(p12, &out);
  OpenSslBufferPtr owned(out);
  Bytes der;
  if (len > 0) der.assign(reinterpret_cast<char*>(out), static_cast<size_t>(len));
  return der;
}

std::string NewContainerName() {
  unsigned char r[16];
  RAND_bytes(r, sizeof r);
  // 16 random bytes give a name of "vorn-pfx-" followed by 32 lowercase hex digits.
  return "vorn-pfx-" + LowerCase(BytesToHex(std::string_view(reinterpret_cast<char*>(r), 16)));
}

// The bytes the DER value at the start of `data` spans, header included,
// as its header says; 0 when it starts no SEQUENCE or has an indefinite
// length (BER), whose end only the parser finds.
uint64_t DerExtent(std::string_view data) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(data[i]); };
  if (data.size() < 2 || byte(0) != 0x30) return 0;
  // Short form: 30 05 spans 2 + 5 = 7 bytes.
  if (byte(1) < 0x80) return 2 + uint64_t{byte(1)};
  const size_t bytes = byte(1) & 0x7F;
  // Long form: 30 82 01 00 has two length bytes giving 256, so it spans 2 + 2 + 256 = 260; 30 80
  // (indefinite) and more than four length bytes give 0.
  if (bytes == 0 || bytes > 4 || data.size() < 2 + bytes) return 0;
  uint64_t length = 0;
  for (size_t i = 0; i < bytes; ++i) length = (length << 8) | byte(2 + i);
  return 2 + bytes + length;
}

}  // namespace

const char kPfxSemMac[] =
    "não tem verificação de integridade (MAC), e sem ela a senha não prova que o certificado é "
    "o do escritório";

std::string PfxTrabalhoExcessivo(const std::string& pedido) {
  return "pede trabalho demais para ser aberto (" + pedido +
         "), mais do que o programa gasta para abrir um certificado";
}

std::string PfxTrabalhoPedido(std::string_view data) {
  const Pkcs12Ptr p12 = ParsePfx(data);
  return p12 ? TrabalhoExcessivoPkcs12(p12.get()) : std::string();
}

bool PfxIsPfxBlob(std::string_view data) { return ParsePfx(data) != nullptr; }

Bytes ReadPfxFile(const std::string& path) {
  // One byte past the limit is read, so a larger file shows as data.size() > kMaximoPfx.
  Bytes data = ReadFileStart(path, kMaximoPfx + 1);
  const std::string arquivo = "O arquivo de certificado \"" + path + "\"";
  if (data.empty()) throw EArquivoPfx(arquivo + " está vazio");
  const bool indefinite = data.size() >= 2 && data[0] == 0x30 && data[1] == '\x80';
  const uint64_t extent = DerExtent(data);
  const std::string tem =
      " o certificado PFX que ele começa tem " + std::to_string(extent) + " bytes";
  if (extent > kMaximoPfx)
    throw EArquivoPfx(arquivo + " não é um certificado PFX:" + tem + ", mais do que os " +
                      std::to_string(kMaximoPfx) + " que o programa lê");
  if (extent > data.size())
    throw EArquivoPfx(arquivo + " não é um certificado PFX inteiro:" + tem +
                      ", e o arquivo só tem " + std::to_string(data.size()));
  // A file read up to the limit may be longer still, so its size is then given as more than the
  // limit.
  if (extent != 0 && extent < data.size())
    throw EArquivoPfx(arquivo + " não é só um certificado PFX:" + tem + ", e o arquivo tem " +
                      (data.size() > kMaximoPfx ? "mais de " + std::to_string(kMaximoPfx)
                                                : std::to_string(data.size())) +
                      ", com outros bytes depois dele");
  // An indefinite length hides the end, so only the file size can be held against the limit here.
  if (indefinite && data.size() > kMaximoPfx)
    throw EArquivoPfx(arquivo + " não é um certificado PFX: tem mais de " +
                      std::to_string(kMaximoPfx) + " bytes, mais do que o programa lê");
  const Pkcs12Ptr p12 = ParsePfx(data);
  if (!p12) throw EArquivoPfx(arquivo + " não é um certificado PFX");
  if (const std::string pedido = TrabalhoExcessivoPkcs12(p12.get()); !pedido.empty())
    throw EPfxTrabalhoExcessivo(arquivo + " " + PfxTrabalhoExcessivo(pedido));
  return data;
}

namespace {

// The opening of a whole PFX, nothing after it; none for anything else.
std::shared_ptr<const AberturaPkcs12> AbrirPfx(std::string_view data, std::string_view password) {
  // Only data that ParsePfx accepts reaches AbrirPkcs12; anything else gets a default-constructed
  // opening.
  if (!PfxIsPfxBlob(data)) return std::make_shared<AberturaPkcs12>();
  return AbrirPkcs12(data, password);
}

// Whether `aberta` opened; when not, the last error says why.
bool Abriu(const AberturaPkcs12& aberta) {
  if (aberta.estado == AberturaPkcs12::Estado::kAberta) return true;
  // A wrong password maps to kInvalidPassword; every other state that did not open maps to
  // kBadData.
  SetLastError(aberta.estado == AberturaPkcs12::Estado::kSenha ? err::kInvalidPassword
                                                               : err::kBadData);
  return false;
}

}  // namespace

bool PfxVerifyPassword(std::string_view data, std::string_view password) {
  return Abriu(*AbrirPfx(data, password));
}

PfxAbertura PfxOpen(std::string_view data, std::string_view password, std::string* pedido) {
  const auto aberta = AbrirPfx(data, password);
  switch (aberta->estado) {
    case AberturaPkcs12::Estado::kAberta:
      return PfxAbertura::kAberta;
    case AberturaPkcs12::Estado::kSenha:
      return PfxAbertura::kSenha;
    case AberturaPkcs12::Estado::kTrabalho:
      // pedido is written only for kTrabalho, and only when a pointer is given.
      if (pedido != nullptr) *pedido = aberta->pedido;
      return PfxAbertura::kTrabalho;
    case AberturaPkcs12::Estado::kSemMac:
      return PfxAbertura::kSemMac;
    case AberturaPkcs12::Estado::kInvalida:
      break;
  }
  return PfxAbertura::kInvalida;
}

CertStorePtr PfxImportCertStore(std::string_view data, std::string_view password, bool exportable) {
  const auto aberta = AbrirPfx(data, password);
  if (!Abriu(*aberta)) return nullptr;
  CertStorePtr store = CertStore::OpenMemory();
  // Only the main certificate gets a key slot; the other certificates are added without keys.
  if (X509* cert = aberta->certificado.get()) {
    CertContextPtr ctx = CertContext::Create(Der(cert));
    std::shared_ptr<KeySlot> key;
    if (EVP_PKEY* pkey = aberta->chave.get()) {
      // The slot made below takes a reference of its own while aberta keeps its own. The slot
      // registers itself, so OpenKeyContainer finds the key by its new name while the store's
      // certificate holds it. If up_ref fails, the certificate is added without a key.
      KeyProperties props;
      props.container = NewContainerName();
      props.exportable = exportable;
      // The opening is kept for the next one: the slot takes a reference.
      if (EVP_PKEY_up_ref(pkey) == 1) key = std::make_shared<KeySlot>(props, pkey);
    }
    // When Create gives no context, the main certificate is left out.
    if (ctx) store->AddWithKey(ctx, key);
  }
  STACK_OF(X509)* others = aberta->outros.get();
  for (int i = 0; others && i < sk_X509_num(others); ++i) {
    if (CertContextPtr ctx = CertContext::Create(Der(sk_X509_value(others, i)))) {
      store->AddWithKey(ctx, nullptr);
    }
  }
  return store;
}

bool PfxExportCertStore(const CertStore& store, std::string_view password, uint32_t flags,
                        Bytes* out) {
  IniciarOpenSSL();
  std::vector<CertContextPtr> certs = store.Certificates();
  CertContextPtr main;
  EvpPkeyPtr pkey;
  // Without kPfxExportPrivateKeys no key is sought, and every certificate goes in as an extra
  // certificate.
  if (flags & kPfxExportPrivateKeys) {
    for (const auto& c : certs) {
      if (!c->key()) continue;
      if (!c->key()->props().exportable) {
        // A non-exportable key fails the whole export with kBadKeyState under
        // kPfxReportNotAbleToExport; otherwise it is skipped.
        if (flags & kPfxReportNotAbleToExport) {
          SetLastError(err::kBadKeyState);
          return false;
        }
        continue;
      }
      pkey.reset(c->key()->LoadKey());
      // A key that fails to load is skipped; the first certificate whose key loads becomes main.
      if (!pkey) continue;
      main = c;
      break;
    }
  }
  X509StackPtr others(sk_X509_new_null());
  for (const auto& c : certs) {
    if (c == main) continue;
    X509* x = static_cast<X509*>(c->x509());
    X509_up_ref(x);
    X509Ptr reference(x);
    // When the push fails, reference drops the extra reference taken above.
    if (sk_X509_push(others.get(), x) > 0) reference.release();  // the stack owns it now
  }
  std::string pass(password);
  // Zeros leave algorithms and iteration counts to PKCS12_create's defaults; with no main, the
  // bundle carries no key and no main certificate.
  Pkcs12Ptr p12(PKCS12_create(pass.c_str(), nullptr, pkey.get(),
                              main ? static_cast<X509*>(main->x509()) : nullptr, others.get(), 0, 0,
                              0, 0, 0));
  bool ok = false;
  if (p12) {
    Bytes der = Der(p12.get());
    if (!der.empty()) {
      *out = std::move(der);
      ok = true;
    }
  }
  ERR_clear_error();
  if (!ok) SetLastError(err::kBadData);
  return ok;
}

bool PfxForTlsClient(const CertContext* cert, std::string_view password, Bytes* out) {
  if (cert == nullptr || !cert->key()) {
    SetLastError(cert == nullptr ? err::kInvalidParameter : err::kNoKeyProperty);
    return false;
  }
  EvpPkeyPtr pkey(cert->key()->LoadKey());
  if (!pkey) return false;
  KeyProperties props = cert->key()->props();
  // The copy is marked exportable, so PfxExportCertStore takes its key even when the source key is
  // not exportable.
  props.exportable = true;
  auto slot = std::make_shared<KeySlot>(props, pkey.get());
  pkey.release();  // the slot owns it now
  CertStorePtr store = CertStore::OpenMemory();
  CertContextPtr self = CertContext::Create(cert->Encoded());
  std::vector<CertContextPtr> chain;
  GetCertificateChain(cert, &chain);
  if (!self || !store->AddWithKey(self, slot)) return false;
  for (const auto& c : chain) {
    // Chain members with the same encoding as cert are skipped, so cert appears only once, as
    // main.
    if (c->Encoded() != cert->Encoded()) store->AddWithKey(c, nullptr);
  }
  return PfxExportCertStore(*store, password, kPfxExportPrivateKeys, out);
}

}  // namespace vorn::platform
