/*
 * Implements the cryptographic library on OpenSSL. CarregarCertificado picks the PFX bytes from a
 * file or from the facade. LerPFX opens them with the facade's password and keeps references to
 * the key and certificate, and LerDadosCertificado fills the certificate data: serial, SHA-1
 * thumbprint, names, CNPJ, validity end and DER in Base64. CalcHash and ValidarHash feed a stream
 * from its start into an OpenSSL digest context, then sign, verify or compare, loading the
 * certificate on demand. Unloading releases the key, the certificate and the cached store context
 * together.
 */
#include "framework/security/vorn_dfe_openssl.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "framework/security/cryptoapi_helpers.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "platform/base/datetime.h"
#include "platform/base/files.h"
#include "platform/certstore/cert_store.h"
#include "platform/openssl/openssl_startup.h"
#include "platform/openssl/pkcs12_abertura.h"

namespace vorn {

namespace {

// Stream read size for digesting: a 100000-byte stream goes in as three 32768-byte pieces and one
// of 1696.
constexpr size_t kChunk = 32768;
constexpr const char* kCRLF = "\r\n";

// Digest names as OpenSSL looks them up; an unknown value gives an empty name, which IniciarDigest
// then reports as not loadable.
std::string NomeDigest(TSSLDgst Digest) {
  switch (Digest) {
    case TSSLDgst::dgstMD2:
      return "md2";
    case TSSLDgst::dgstMD4:
      return "md4";
    case TSSLDgst::dgstMD5:
      return "md5";
    case TSSLDgst::dgstRMD160:
      return "rmd160";
    case TSSLDgst::dgstSHA:
      return "sha";
    case TSSLDgst::dgstSHA1:
      return "sha1";
    case TSSLDgst::dgstSHA256:
      return "sha256";
    case TSSLDgst::dgstSHA512:
      return "sha512";
  }
  return "";
}

// The library's error queue as text (oldest first), emptying it.
std::string ErrosOpenSSL() {
  std::string texto;
  unsigned long codigo;
  // Each message is cut to the 256-byte buffer and joined to the previous one with "; "; the loop
  // stops at the first zero code.
  while ((codigo = ERR_get_error()) != 0) {
    char buf[256];
    ERR_error_string_n(codigo, buf, sizeof buf);
    if (!texto.empty()) texto += "; ";
    texto += buf;
  }
  return texto;
}

// Raises with the library's own error text after ours.
[[noreturn]] void FalhaOpenSSL(const std::string& texto) {
  std::string erros = ErrosOpenSSL();
  throw EVornDFeException(erros.empty() ? texto : texto + ": " + erros);
}

// A memory BIO holding a copy of the bytes; empty data is not written, and a short write raises
// with the library's errors.
BioPtr NovoBio(const Bytes& dados) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio) FalhaOpenSSL("Erro ao criar BIO");
  if (!dados.empty() && BIO_write(bio.get(), dados.data(), static_cast<int>(dados.size())) !=
                            static_cast<int>(dados.size())) {
    FalhaOpenSSL("Erro ao criar BIO");
  }
  return bio;
}

Bytes LerBio(BIO* bio) {
  char* dados = nullptr;
  long n = BIO_get_mem_data(bio, &dados);
  return n > 0 && dados != nullptr ? Bytes(dados, static_cast<size_t>(n)) : Bytes();
}

std::string NomeX509(const X509_NAME* nome) {
  if (nome == nullptr) return "";
  BioPtr bio = NovoBio("");
  // Fields come out separated by a comma and a space; a print failure clears the error queue and
  // gives an empty name instead of raising.
  if (X509_NAME_print_ex(bio.get(), nome, 0, XN_FLAG_SEP_CPLUS_SPC) < 0) {
    ERR_clear_error();
    return "";
  }
  return LerBio(bio.get());
}

// A [0]-tagged other-name value that follows `padrao` in the extension's
// bytes, or empty.
Bytes ValorOtherName(const Bytes& dados, const Bytes& padrao) {
  size_t pos = dados.find(padrao);
  if (pos == Bytes::npos) return "";
  pos += padrao.size();
  if (pos >= dados.size()) return "";
  // The byte after the pattern is taken as the value's length, and that many bytes follow; substr
  // shortens the value at the data's end. If they start with 4, the next byte is a further length:
  // 05 04 03 'a' 'b' 'c' gives 04 03 'a' 'b' 'c' and then "abc", trimmed.
  size_t len = static_cast<unsigned char>(dados[pos]);
  Bytes valor = dados.substr(pos + 1, len);
  if (valor.size() > 1 && valor[0] == 4) {
    valor = valor.substr(2, static_cast<unsigned char>(valor[1]));
  }
  return Trim(valor);
}

// Search of one pattern through the extensions in order: the first
// extension that holds it gives the value.
Bytes ProcurarNasExtensoes(X509* cert, const Bytes& padrao) {
  for (int i = 0;; ++i) {
    X509_EXTENSION* ext = X509_get_ext(cert, i);
    if (ext == nullptr) return "";
    const ASN1_OCTET_STRING* dados = X509_EXTENSION_get_data(ext);
    if (dados == nullptr) continue;
    Bytes bytes(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dados)),
                static_cast<size_t>(ASN1_STRING_length(dados)));
    // The first extension that merely contains the pattern decides, even when the value read from
    // it comes out empty.
    if (bytes.find(padrao) != Bytes::npos) return ValorOtherName(bytes, padrao);
  }
}

std::string CNPJDasExtensoes(X509* cert) {
  // The first pattern's value gives its first 14 characters. Failing that, the second pattern's
  // value gives 11 characters from offset 8, but only when it has more than 8, so a 30-character
  // value yields characters 8 to 18.
  std::string cnpj = ProcurarNasExtensoes(cert, Bytes("\x01\x03\x03\xA0", 4)).substr(0, 14);
  if (!cnpj.empty()) return cnpj;
  Bytes dados = ProcurarNasExtensoes(cert, Bytes("\x01\x03\x01\xA0", 4));
  return dados.size() > 8 ? dados.substr(8, 11) : "";
}

// "yyyymmddhhnnss" as a date-time; zero when it is not one.
TDateTime LerDataCompacta(const std::string& s) {
  // Any length other than 14, or any non-digit, gives the zero date-time, as does a date that
  // TryEncodeDateTime rejects, such as month 13.
  if (s.size() != 14 ||
      !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return TDateTime();
  }
  auto n = [&](size_t pos, size_t len) { return std::stoi(s.substr(pos, len)); };
  TDateTime out;
  if (!TDateTime::TryEncodeDateTime(n(0, 4), n(4, 2), n(6, 2), n(8, 2), n(10, 2), n(12, 2), 0,
                                    out)) {
    return TDateTime();
  }
  return out;
}

// The validity end as written in the certificate (UTC, not converted).
TDateTime DataVencimento(X509* cert) {
  const ASN1_TIME* t = X509_get0_notAfter(cert);
  if (t == nullptr) return TDateTime();
  std::string digitos;
  const unsigned char* p = ASN1_STRING_get0_data(t);
  // Keeps only the digits, dropping the zone letter. A GeneralizedTime then has 14 digits, and a
  // UTCTime has 12 that get the current year's first two digits in front; any other count, as with
  // fractional seconds, gives zero.
  for (int i = 0; i < ASN1_STRING_length(t); ++i) {
    if (p[i] >= '0' && p[i] <= '9') digitos += static_cast<char>(p[i]);
  }
  if (ASN1_STRING_type(t) == V_ASN1_UTCTIME) {
    digitos = std::to_string(Now().Year()).substr(0, 2) + digitos;
  }
  return LerDataCompacta(digitos);
}

// The certificate file through the walk; false when nothing is there to
// read (no file, a folder), as a file not found.
bool LerArquivo(const std::string& nome, Bytes& dados) {
  // Errors naming links or PFX problems, and non-regular files, raise at once with their text.
  // Only a missing path, a non-directory in the path or a directory returns false, which lets the
  // caller fall back to DadosPFX.
  try {
    dados = platform::ReadPfxFile(nome);
    return true;
  } catch (const EForeignLink& e) {
    throw EVornDFeException(e.what());
  } catch (const platform::EArquivoPfx& e) {
    throw EVornDFeException(e.what());
  } catch (const EFileNotRegular&) {
    throw EVornDFeException("Não foi possível abrir o arquivo: " + nome);
  } catch (const EFileError& e) {
    const int erro = e.ErrorNumber();
    if (erro == ENOENT || erro == ENOTDIR || erro == EISDIR) return false;
    const bool aberto = std::string_view(e.what()).starts_with("Erro ao ler");
    throw EVornDFeException(
        (aberto ? "Erro ao ler o arquivo: " : "Não foi possível abrir o arquivo: ") + nome);
  }
}

// A context with the named digest started; the digest's absence and a
// failed start (MD4 without the legacy provider) give the same message.
EvpMdCtxPtr IniciarDigest(const std::string& nome) {
  IniciarOpenSSL();
  const EVP_MD* md = EVP_get_digestbyname(nome.c_str());
  EvpMdCtxPtr ctx(EVP_MD_CTX_new());
  if (md == nullptr || !ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) {
    ERR_clear_error();
    throw EVornDFeException("Erro ao carregar Digest: " + nome);
  }
  return ctx;
}

void DigerirStream(EVP_MD_CTX* ctx, std::istream& stream) {
  // Clearing and seeking to the start means the whole stream is digested even when the caller left
  // it at its end; the final clear undoes the eof and fail flags set by the last short read.
  stream.clear();
  stream.seekg(0, std::ios::beg);
  std::vector<char> buffer(kChunk);
  while (stream) {
    stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::streamsize lidos = stream.gcount();
    if (lidos <= 0) break;
    if (EVP_DigestUpdate(ctx, buffer.data(), static_cast<size_t>(lidos)) != 1) {
      FalhaOpenSSL("Erro ao calcular Digest");
    }
  }
  stream.clear();
}

}  // namespace

TDFeOpenSSL::TDFeOpenSSL(TDFeSSL* ADFeSSL) : TDFeSSLCryptClass(ADFeSSL) {
  IniciarOpenSSL();
  Clear();
}

TDFeOpenSSL::~TDFeOpenSSL() { DescarregarCertificado(); }

void TDFeOpenSSL::LiberarChave() { FPrivKey.reset(); }

void TDFeOpenSSL::LiberarCertificado() { FCert.reset(); }

void TDFeOpenSSL::CarregarCertificado() {
  DescarregarCertificado();
  const std::string arquivo = FpDFeSSL->ArquivoPFX();
  // With neither a file nor bytes, a serial number alone is refused with its own message, since
  // this class searches no store.
  if (arquivo.empty() && FpDFeSSL->DadosPFX().empty()) {
    if (FpDFeSSL->NumeroSerie().empty()) {
      throw EVornDFeException(std::string("Certificado não informado.") + kCRLF +
                              "Utilize \"ArquivoPFX\" ou \"DadosPFX\"");
    }
    throw EVornDFeException(std::string("TDFeOpenSSL não suporta carga de Certificado pelo "
                                        "número de série.") +
                            kCRLF + "Utilize \"ArquivoPFX\" ou \"DadosPFX\"");
  }

  Bytes lidos;
  // True only when a file is named and read; a missing file falls through to DadosPFX, and when
  // those are empty too the call raises, naming the file.
  const bool arquivo_conta = !arquivo.empty() && LerArquivo(arquivo, lidos);
  if (!arquivo_conta && FpDFeSSL->DadosPFX().empty()) {
    throw EVornDFeException("Arquivo: " + arquivo + " não encontrado, e DadosPFX não informado");
  }
  // The file's bytes replace DadosPFX in the facade, so later reads of DadosPFX, such as
  // CertContextWinApi's import, use the file.
  if (arquivo_conta) FpDFeSSL->SetDadosPFX(lidos);

  const Bytes dados = FpDFeSSL->DadosPFX();
  if (dados.empty()) throw EVornDFeException("Erro ao Carregar Certificado");
  // Any opening that is not one of the two refused states and yields no certificate is reported as
  // a probable wrong password.
  if (!LerPFX(dados)) {
    throw EVornDFeException(std::string("Erro ao ler informações do Certificado.") + kCRLF +
                            "Provavelmente a senha está errada");
  }
  FCertificadoLido = true;
}

bool TDFeOpenSSL::LerPFX(const Bytes& DadosPFX) {
  // Both are freed first, so a failed read leaves no key or certificate from before.
  LiberarCertificado();
  LiberarChave();
  // Opened where a stop can end it; its work counted before each
  // derivation, so a file that asks too much is refused for that, never for
  // its password.
  const auto aberta = platform::AbrirPkcs12(DadosPFX, FpDFeSSL->Senha());
  // An opening stopped for its work, or one in the kSemMac state, raises its own message instead
  // of returning false.
  if (aberta->estado == platform::AberturaPkcs12::Estado::kTrabalho)
    throw EVornDFeException("O certificado " + platform::PfxTrabalhoExcessivo(aberta->pedido));
  if (aberta->estado == platform::AberturaPkcs12::Estado::kSemMac)
    throw EVornDFeException(std::string("O certificado ") + platform::kPfxSemMac);
  if (aberta->estado != platform::AberturaPkcs12::Estado::kAberta || !aberta->certificado)
    return false;
  // The opening is kept for the next one: these take references. The
  // further certificates of the chain are not kept.
  if (aberta->chave && EVP_PKEY_up_ref(aberta->chave.get()) == 1)
    FPrivKey.reset(aberta->chave.get());
  // A certificate that cannot be referenced drops the key too, so a key is never kept without its
  // certificate.
  if (X509_up_ref(aberta->certificado.get()) != 1) {
    LiberarChave();
    return false;
  }
  FCert.reset(aberta->certificado.get());
  LerDadosCertificado(FCert.get());
  return true;
}

void TDFeOpenSSL::LerDadosCertificado(X509* cert) {
  TDadosCertificado& d = FDadosCertificado;
  d.Clear();

  const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
  if (serial != nullptr) {
    d.SetNumeroSerie(BytesToHex(Bytes(reinterpret_cast<const char*>(ASN1_STRING_get0_data(serial)),
                                      static_cast<size_t>(ASN1_STRING_length(serial)))));
  }

  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int md_len = 0;
  // The thumbprint is the SHA-1 of the certificate's DER encoding, in hex.
  if (X509_digest(cert, EVP_sha1(), md, &md_len) != 1) FalhaOpenSSL("Erro ao ler o Certificado");
  d.SetThumbPrint(BytesToHex(Bytes(reinterpret_cast<char*>(md), md_len)));

  d.SetSubjectName(NomeX509(X509_get_subject_name(cert)));
  // The extensions are read only when no CNPJ is set at this point.
  if (d.CNPJ().empty()) d.SetCNPJ(CNPJDasExtensoes(cert));
  d.SetDataVenc(DataVencimento(cert));
  d.SetIssuerName(NomeX509(X509_get_issuer_name(cert)));

  BioPtr bio = NovoBio("");
  if (i2d_X509_bio(bio.get(), cert) != 1) FalhaOpenSSL("Erro ao ler o Certificado");
  d.SetDERBase64(EncodeBase64(LerBio(bio.get())));
}

const platform::CertContext* TDFeOpenSSL::CertContextWinApi() {
  // Loads the certificate first when needed; the import into the store layer happens once and
  // stays cached until DescarregarCertificado.
  GarantirCertificadoCarregado();
  if (!FCertContextWinApi) {
    PFXDataToCertContextWinApi(FpDFeSSL->DadosPFX(), FpDFeSSL->Senha(), FStoreWinApi,
                               FCertContextWinApi);
  }
  return FCertContextWinApi.get();
}

void TDFeOpenSSL::DescarregarCertificado() {
  LiberarChave();
  LiberarCertificado();
  FCertContextWinApi.reset();
  FStoreWinApi.reset();
  TDFeSSLCryptClass::DescarregarCertificado();
}

bool TDFeOpenSSL::CarregarCertificadoPublico(const Bytes& DadosX509Base64) {
  // Unloads first, so a false result leaves nothing loaded; the public certificate has no key, so
  // a later signing CalcHash tries CarregarCertificado.
  DescarregarCertificado();
  Bytes der;
  try {
    der = DecodeBase64(DadosX509Base64);
  } catch (const EConvertError&) {
    return false;
  }
  BioPtr bio = NovoBio(der);
  FCert.reset(d2i_X509_bio(bio.get(), nullptr));
  if (FCert == nullptr) {
    ERR_clear_error();
    return false;
  }
  LerDadosCertificado(FCert.get());
  return true;
}

Bytes TDFeOpenSSL::CalcHash(std::istream& AStream, TSSLDgst Digest, bool Assina) {
  const std::string nome = NomeDigest(Digest);
  // Signing without a key loads the certificate once; if it is still keyless afterwards, as after
  // a public-only load or with a PFX without a key, the call raises.
  if (Assina && FPrivKey == nullptr) CarregarCertificado();
  if (Assina && FPrivKey == nullptr) {
    throw EVornDFeException("Erro ao assinar: o Certificado não tem chave privada");
  }

  auto ctx = IniciarDigest(nome);
  DigerirStream(ctx.get(), AStream);

  if (Assina) {
    // The buffer holds at least 1024 bytes, or the key's size when that is larger; a negative size
    // counts as zero.
    std::vector<unsigned char> buffer(std::max<size_t>(
        1024, static_cast<size_t>(std::max(0, EVP_PKEY_get_size(FPrivKey.get())))));
    unsigned int len = 0;
    // EVP_SignFinal finishes the digest and signs it with the private key; a zero length counts as
    // failure.
    if (EVP_SignFinal(ctx.get(), buffer.data(), &len, FPrivKey.get()) != 1 || len == 0) {
      FalhaOpenSSL("Erro ao assinar");
    }
    return Bytes(reinterpret_cast<char*>(buffer.data()), len);
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1 || len == 0) {
    FalhaOpenSSL("Erro ao calcular Digest");
  }
  return Bytes(reinterpret_cast<char*>(md), len);
}

bool TDFeOpenSSL::ValidarHash(std::istream& AStream, TSSLDgst Digest, const Bytes& Hash,
                              bool Assinado) {
  const std::string nome = NomeDigest(Digest);
  // Verification loads the certificate only when none is set, so a public certificate loaded
  // earlier is used as it is.
  if (Assinado && FCert == nullptr) CarregarCertificado();

  auto ctx = IniciarDigest(nome);
  DigerirStream(ctx.get(), AStream);

  if (Assinado) {
    EvpPkeyPtr chave(X509_get_pubkey(FCert.get()));
    if (!chave) FalhaOpenSSL("Erro ao ler a chave pública do Certificado");
    // Any result but 1, including the negative result for a malformed signature, gives false, with
    // the error queue cleared.
    const int ok = EVP_VerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(Hash.data()),
                                   static_cast<unsigned int>(Hash.size()), chave.get());
    ERR_clear_error();
    return ok == 1;
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1 || len == 0) {
    FalhaOpenSSL("Erro ao calcular Digest");
  }
  // Without a signature, the computed digest only needs to appear somewhere in Hash, so Hash may
  // carry other bytes around it.
  return Hash.find(Bytes(reinterpret_cast<char*>(md), len)) != Bytes::npos;
}

}  // namespace vorn
