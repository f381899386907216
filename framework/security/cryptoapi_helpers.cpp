/*
 * Wraps the certificate-store layer's calls into the values and errors the cryptographic libraries
 * need: each failing platform call becomes an EVornDFeException whose text carries the error code
 * as eight hex digits. The readers of name, serial, hash, date and Base64 return empty values for
 * a null context. The key helpers first acquire the private key, CNG allowed, and then branch on
 * whether it came as a CNG key or a CSP provider. PFX import checks the blob and its password
 * before importing, and PFX export probes whether the key may be exported before it adds the
 * chain.
 */
#include "framework/security/cryptoapi_helpers.h"

#include <cstdio>

#include "framework/vorn_dfe_exception.h"
#include "platform/base/text.h"
#include "platform/certstore/last_error.h"

namespace vorn {

namespace {

namespace err = platform::err;

constexpr size_t kNameBufferChars = 1024;
constexpr uint32_t kPinNoError = 1008;  // no token present: nothing to report

// Being [[noreturn]] lets switch cases and checks end in Raise with no break or return after it.
[[noreturn]] void Raise(const std::string& msg) { throw EVornDFeException(msg); }

// The serial blob's bytes are reversed before hex encoding, so bytes 01 02 03 become "030201".
std::string ReversedHex(std::string_view bytes) {
  return BytesToHex(std::string(bytes.rbegin(), bytes.rend()));
}

// Blanks and control characters off both ends.
std::string TrimControls(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

// The text of the first other name with that identifier.
std::string OtherNameText(const std::vector<platform::AltName>& names, std::string_view oid) {
  for (const auto& n : names) {
    // Only entries of kind 1 with the matching identifier are read; the first match wins, even
    // when its text trims to empty.
    if (n.kind != 1 || n.oid != oid) continue;
    std::string text = n.value;
    // A value whose first byte is 0x04 has a two-byte header whose second byte gives the length,
    // so 04 03 'a' 'b' 'c' yields "abc"; a length past the end is clipped by substr.
    if (text.size() > 1 && text[0] == '\x04') {
      size_t len = static_cast<unsigned char>(text[1]);
      text = text.substr(2, len);
    }
    return TrimControls(text);
  }
  return {};
}

// Key of a certificate, CNG allowed; raises the provider text on failure.
platform::AcquiredKey AcquireKey(const platform::CertContext* ctx) {
  platform::AcquiredKey key;
  if (ctx == nullptr) {
    // Setting the last error first makes the provider message describe an invalid parameter, not
    // whatever error was left over.
    platform::SetLastError(err::kInvalidParameter);
    Raise(MensagemErroProvedorCripto(0));
  }
  if (!platform::AcquireCertificatePrivateKey(*ctx, platform::kAcquireAllowNcryptKey, &key)) {
    Raise(MensagemErroProvedorCripto(0));
  }
  return key;
}

std::string NameText(const platform::CertContext* ctx, bool issuer, const char* function) {
  if (ctx == nullptr) return {};
  std::string text;
  if (!platform::NameToString(issuer ? ctx->IssuerNameBlob() : ctx->SubjectNameBlob(),
                              kNameBufferChars, &text)) {
    Raise(std::string("Falha ao executar \"CertNameToStr\" em \"") + function +
          "\". Erro:" + ErroWinApiEmHexa(0));
  }
  return text;
}

}  // namespace

std::string ErroWinApiEmHexa(uint32_t code) {
  // %08X pads to eight uppercase hex digits, so 255 gives "000000FF"; a code of 0 takes the
  // thread's last error at this moment.
  if (code == 0) code = platform::LastError();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", code);
  return buf;
}

std::string MensagemErroProvedorCripto(uint32_t code) {
  if (code == 0) code = platform::LastError();
  // Only three keyset errors get their own text; any other code falls to the generic message with
  // its hex code.
  switch (code) {
    case err::kKeysetNotDef:
      return "Provedor de Criptografia não encontrado. Verifique a configuração do Certificado";
    case err::kBadKeyset:
      return "O recipiente da chave não pôde ser aberto";
    case err::kKeysetEntryBad:
      return "Estrutura de Chave obtida no Provedor de Criptografia está corrompida";
    default:
      return "Falha em obter Provedor de Criptografia do Certificado. Erro: " +
             ErroWinApiEmHexa(code);
  }
}

std::string NumeroSerieDoContexto(const platform::CertContext* ctx) {
  if (ctx == nullptr) return {};
  return Trim(ReversedHex(ctx->SerialNumberBlob()));
}

std::string GetHashSHA1(const platform::CertContext* ctx) {
  if (ctx == nullptr) return {};
  return BytesToHex(ctx->Sha1Hash());
}

std::string GetSubjectName(const platform::CertContext* ctx) {
  return NameText(ctx, false, "GetSubjectName");
}

std::string GetIssuerName(const platform::CertContext* ctx) {
  return NameText(ctx, true, "GetIssuerName");
}

TDateTime DataVencimentoDoContexto(const platform::CertContext* ctx) {
  if (ctx == nullptr) return TDateTime();
  return ctx->NotAfterLocal();
}

std::string CNPJDasExtensoes(const platform::CertContext* ctx) {
  if (ctx == nullptr) return {};
  Bytes ext;
  // A certificate without the subject-alternative-name extension yields an empty text, not an
  // error; only a failed decode raises.
  if (!ctx->FindExtension("2.5.29.17", &ext)) return {};
  std::vector<platform::AltName> names;
  if (!platform::DecodeAltNames(ext, &names)) {
    Raise("GetCertExtensionName: Falha ao executar \"CryptDecodeObject\". Erro:" +
          ErroWinApiEmHexa(0));
  }
  // Utf8Left keeps at most 14 characters. An empty result, whether the entry is absent or blank,
  // falls through to the CPF.
  std::string cnpj = Utf8Left(OtherNameText(names, "2.16.76.1.3.3"), 14);
  if (!cnpj.empty()) return cnpj;
  // The CPF sits in the holder's personal data, after the birth date.
  return Utf8Substr(OtherNameText(names, "2.16.76.1.3.1"), 8, 11);
}

std::string DERBase64DoContexto(const platform::CertContext* ctx) {
  if (ctx == nullptr) return {};
  return EncodeBase64(ctx->Encoded());
}

uint32_t GetCSPProviderParamDWord(const platform::CryptProvider& provider, uint32_t param) {
  uint32_t value = 0;
  if (!provider.GetParamDWord(param, &value)) {
    Raise("GetCSPProviderParamDWord. Erro:" + ErroWinApiEmHexa(0));
  }
  return value;
}

uint32_t GetCNGProviderParamDWord(const platform::NCryptKey& key, const std::string& property) {
  uint32_t value = 0;
  uint32_t status = key.GetPropertyDWord(property, &value);
  if (status != 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", status);
    Raise(std::string("GetCNGProviderParamDWord. Erro: ") + buf);
  }
  return value;
}

bool ProvedorCSPEmHardware(const platform::CryptProvider& provider) {
  return (GetCSPProviderParamDWord(provider, platform::kPpImpType) & platform::kImplHardware) != 0;
}

bool ProvedorCNGEmHardware(const platform::NCryptKey& key) {
  try {
    return (GetCNGProviderParamDWord(key, "Impl Type") & platform::kImplHardware) != 0;
  } catch (const std::exception&) {
    // A key that will not say what it is counts as a card.
    return true;
  }
}

bool CertificadoEmHardware(const platform::CertContext* ctx) {
  platform::AcquiredKey key = AcquireKey(ctx);
  if (key.cng) return ProvedorCNGEmHardware(*key.cng);
  return ProvedorCSPEmHardware(*key.csp);
}

void GetProviderInfo(const platform::CertContext* ctx, uint32_t& ProviderType,
                     std::string& ProviderName, std::string& ContainerName) {
  platform::KeyProperties props;
  if (ctx == nullptr || !ctx->KeyProviderInfo(&props)) {
    Raise("GetProviderInfo: Erro obtendo BufferSize de \"CERT_KEY_PROV_INFO_PROP_ID\"");
  }
  ProviderType = props.provider_type;
  ProviderName = props.provider_name;
  ContainerName = props.container;
}

void PFXDataToCertContextWinApi(const Bytes& AData, const Bytes& APass,
                                platform::CertStorePtr& AStore,
                                platform::CertContextPtr& ACertContext) {
  // The blob's form is checked before any password test, so input that is not a PFX is reported as
  // invalid data rather than as a wrong password.
  if (!platform::PfxIsPfxBlob(AData)) {
    Raise("PFXDataToCertContextWinApi: DadosPFX informado não são válidos");
  }
  // What it asks is not the password's fault.
  std::string pedido;
  // Both kSenha and kInvalida report a wrong password; kTrabalho and kSemMac report the text the
  // layer gives instead.
  switch (platform::PfxOpen(AData, APass, &pedido)) {
    case platform::PfxAbertura::kAberta:
      break;
    case platform::PfxAbertura::kTrabalho:
      Raise("PFXDataToCertContextWinApi: o certificado em DadosPFX " +
            platform::PfxTrabalhoExcessivo(pedido));
    case platform::PfxAbertura::kSemMac:
      Raise(std::string("PFXDataToCertContextWinApi: o certificado em DadosPFX ") +
            platform::kPfxSemMac);
    case platform::PfxAbertura::kSenha:
    case platform::PfxAbertura::kInvalida:
      Raise("PFXDataToCertContextWinApi: Senha informada está errada");
  }
  // Keys stay exportable: signing copies them into another provider and the
  // PFX export needs them. They live in memory only.
  AStore = platform::PfxImportCertStore(AData, APass, /*exportable=*/true);
  if (!AStore) {
    Raise("PFXDataToCertContextWinApi: Falha em \"PFXImportCertStore\" Erro: " +
          ErroWinApiEmHexa(0));
  }
  for (const auto& cert : AStore->Certificates()) {
    platform::AcquiredKey key;
    // The first certificate in the store whose private key can be acquired becomes the context.
    if (platform::AcquireCertificatePrivateKey(*cert, platform::kAcquireAllowNcryptKey, &key)) {
      ACertContext = cert;
      return;
    }
  }
  Raise("PFXDataToCertContextWinApi: Falha ao localizar o Certificado com a Chave Privada.");
}

void ExportCertStoreToPFXData(const platform::CertContext* ctx, const Bytes& APass,
                              Bytes& PFXData) {
  platform::CertStorePtr store = platform::CertStore::OpenMemory();
  const std::string add_failed =
      "ExportCertStoreToPFXData: Falha Importanto Certificado na Store. Erro: ";
  if (ctx == nullptr) {
    platform::SetLastError(err::kInvalidParameter);
    Raise(add_failed + ErroWinApiEmHexa(0));
  }
  // shared_from_this lets the store hold the caller's context as a shared owner; the cast drops
  // const for Add.
  auto self = std::const_pointer_cast<platform::CertContext>(ctx->shared_from_this());
  if (!store->Add(self)) Raise(add_failed + ErroWinApiEmHexa(0));
  Bytes probe;
  // This first export, with kPfxReportNotAbleToExport, only probes exportability. Its failure
  // becomes EVornDFeExceptionNoPrivateKey, and the probe bytes are thrown away.
  if (!platform::PfxExportCertStore(*store, APass,
                                    platform::kPfxIncludeExtendedProperties |
                                        platform::kPfxExportPrivateKeys |
                                        platform::kPfxReportNotAbleToExport,
                                    &probe)) {
    throw EVornDFeExceptionNoPrivateKey("Certificado não permite Exportar Chave Privada.");
  }
  std::vector<platform::CertContextPtr> chain;
  if (!platform::GetCertificateChain(ctx, &chain)) {
    Raise("ExportCertStoreToPFXData: Falha obtendo a cadeia de Certificados. Erro: " +
          ErroWinApiEmHexa(0));
  }
  // After the probe the chain is added, then the certificate once more, and the real export runs
  // without the report flag.
  for (const auto& c : chain) {
    if (!store->Add(c)) Raise(add_failed + ErroWinApiEmHexa(0));
  }
  if (!store->Add(self)) Raise(add_failed + ErroWinApiEmHexa(0));
  if (!platform::PfxExportCertStore(
          *store, APass, platform::kPfxIncludeExtendedProperties | platform::kPfxExportPrivateKeys,
          &PFXData)) {
    Raise("ExportCertStoreToPFXData: Falha em \"PFXExportCertStoreEx\" Erro: " +
          ErroWinApiEmHexa(0));
  }
}

void VerificarErroPIN(uint32_t code, bool GerarExcecao) {
  // A zero code and kPinNoError report nothing. A wrong or blocked PIN raises whatever
  // GerarExcecao says; any other code raises only when GerarExcecao is set.
  if (code == 0 || code == kPinNoError) return;
  if (code == err::kWrongPin) {
    Raise("O cartão não pode ser acessado porque o PIN errado foi apresentado.");
  }
  if (code == err::kPinBlocked) {
    Raise(
        "O cartão não pode ser acessado porque o número máximo de tentativas de entrada de "
        "PIN foi atingido");
  }
  if (GerarExcecao) Raise("Falha ao Definir PIN do Certificado. Erro: " + ErroWinApiEmHexa(code));
}

void DefinirPINCertificado(const platform::CertContext* ctx, const Bytes& Pin, bool GerarExcecao) {
  platform::AcquiredKey key = AcquireKey(ctx);
  if (key.cng) {
    // A key that is not in hardware is left untouched.
    if (!ProvedorCNGEmHardware(*key.cng)) return;
    VerificarErroPIN(key.cng->SetProperty("SmartCardPin", Pin), GerarExcecao);
    return;
  }
  if (!ProvedorCSPEmHardware(*key.csp)) return;
  // An empty PIN goes to the provider as a null pointer.
  const char* value = Pin.empty() ? nullptr : Pin.c_str();
  key.csp->SetPin(platform::kPpSignaturePin, value);
  // For the signature PIN only a wrong or blocked PIN raises; the key-exchange PIN's other errors
  // raise according to GerarExcecao.
  VerificarErroPIN(platform::LastError(), false);
  key.csp->SetPin(platform::kPpKeyExchangePin, value);
  VerificarErroPIN(platform::LastError(), GerarExcecao);
}

}  // namespace vorn
