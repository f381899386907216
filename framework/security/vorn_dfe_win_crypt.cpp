/*
 * Implements the cryptographic library on the platform's CryptoAPI layer. CarregarCertificado gets
 * a certificate context from PFX bytes, a PFX file or a serial-number search in the system store,
 * then fills its data. For a hardware (A3) certificate with a password, it sets the PIN once per
 * serial number, tracked in a list shared by all instances. CalcHash and ValidarHash map the
 * digest to an algorithm, hash the stream in a CryptoAPI provider and sign or verify with the
 * certificate's keys. Unloading clears the PIN when it was set and drops the context, the store
 * and the cached PFX bytes.
 */
#include "framework/security/vorn_dfe_win_crypt.h"

#include <optional>

#include "framework/security/cryptoapi_helpers.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/certstore/cert_store.h"
#include "platform/certstore/crypt_api.h"
#include "platform/certstore/last_error.h"

namespace vorn {

namespace {

constexpr size_t kChunk = 32768;

[[noreturn]] void Raise(const std::string& msg) { throw EVornDFeException(msg); }

struct DigestRow {
  TSSLDgst digest;
  const char* name;
  uint32_t alg_id;  // 0: not supported
};

// Maps each digest to an algorithm; dgstSHA and dgstSHA1 share one algorithm, and dgstRMD160's
// zero makes AlgoritmoDe refuse it.
constexpr DigestRow kDigests[] = {
    {TSSLDgst::dgstMD2, "dgstMD2", platform::kCalgMd2},
    {TSSLDgst::dgstMD4, "dgstMD4", platform::kCalgMd4},
    {TSSLDgst::dgstMD5, "dgstMD5", platform::kCalgMd5},
    {TSSLDgst::dgstRMD160, "dgstRMD160", 0},
    {TSSLDgst::dgstSHA, "dgstSHA", platform::kCalgSha1},
    {TSSLDgst::dgstSHA1, "dgstSHA1", platform::kCalgSha1},
    {TSSLDgst::dgstSHA256, "dgstSHA256", platform::kCalgSha256},
    {TSSLDgst::dgstSHA512, "dgstSHA512", platform::kCalgSha512},
};

const DigestRow* FindDigest(TSSLDgst digest) {
  for (const auto& row : kDigests) {
    if (row.digest == digest) return &row;
  }
  return nullptr;
}

// The algorithm of a digest, or the "not supported" failure naming the class.
const DigestRow& AlgoritmoDe(TSSLDgst digest, const char* classe) {
  const DigestRow* row = FindDigest(digest);
  if (row == nullptr || row->alg_id == 0) {
    // A digest missing from the table is named by its ordinal, and a listed one without an
    // algorithm by its table name.
    std::string name = row != nullptr ? row->name : std::to_string(Ordinal(digest));
    Raise("Digest " + name + " não suportado em " + classe);
  }
  return *row;
}

// Feeds the whole stream, from its start, to the hash.
void HashStream(std::istream& stream, platform::CryptHash& hash) {
  stream.clear();
  stream.seekg(0, std::ios::beg);
  std::string buf(kChunk, '\0');
  while (stream) {
    stream.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    std::streamsize n = stream.gcount();
    if (n <= 0) break;
    if (!hash.HashData(std::string_view(buf.data(), static_cast<size_t>(n)))) {
      Raise("CryptHashData");
    }
  }
  stream.clear();
}

std::unique_ptr<platform::CryptHash> CriarHash(platform::CryptProvider& provider,
                                               const DigestRow& row) {
  // The hash is made in the given provider, so a signing hash must come from the provider that
  // holds the key; a bad-algorithm error gets its own message.
  auto hash = provider.CreateHash(row.alg_id);
  if (!hash) {
    if (platform::LastError() == platform::err::kBadAlgId) {
      Raise(std::string("O Provedor de Criptografia não suporta o algoritmo: ") + row.name);
    }
    Raise("CryptCreateHash");
  }
  return hash;
}

std::unique_ptr<platform::CryptProvider> ContextoVerificacao() {
  // A verify-only context of the RSA/AES provider type, used for plain digests, for verification
  // and as the import target of exportable keys.
  auto provider = platform::CryptProvider::AcquireVerifyContext(platform::kProvRsaAes);
  if (!provider) Raise("CryptAcquireContext: " + MensagemErroProvedorCripto(0));
  return provider;
}

// Failures past the digest check carry the thread's last error.
[[noreturn]] void RelancarComErro(const std::exception& e) {
  throw EVornDFeException(std::string(e.what()) + " , erro: $" + ErroWinApiEmHexa(0));
}

platform::StoreLocation LocalDoStore(TSSLStoreLocation location) {
  return location == TSSLStoreLocation::slLocalMachine ? platform::StoreLocation::kLocalMachine
                                                       : platform::StoreLocation::kCurrentUser;
}

}  // namespace

// Comma-terminated serial numbers whose PIN was set, kept process-wide in a function-local static
// so every instance sees the same list.
std::string& NumerosSerieComPIN() {
  static std::string lista;
  return lista;
}

void RegistrarDFeWinCrypt() {
  RegistrarClasseCrypt(TSSLCryptLib::cryWinCrypt, &CriarInstancia<TDFeSSLCryptClass, TDFeWinCrypt>);
}

TDFeWinCrypt::TDFeWinCrypt(TDFeSSL* ADFeSSL) : TDFeSSLCryptClass(ADFeSSL) {
  TDFeSSLCryptClass::Clear();
}

TDFeWinCrypt::~TDFeWinCrypt() {
  try {
    TDFeWinCrypt::DescarregarCertificado();
  } catch (...) {
    // Nothing may leave a destructor; unloading drops its own failures.
  }
}

const platform::CertContext* TDFeWinCrypt::CertContextWinApi() {
  GarantirCertificadoCarregado();
  return FpCertContext.get();
}

void TDFeWinCrypt::AbrirStore() {
  // Opened once, read-only, and reused until unloading resets it.
  if (FpStore) return;
  FpStore = platform::CertStore::OpenSystem(LocalDoStore(FpDFeSSL->StoreLocation()),
                                            FpDFeSSL->StoreName(), /*read_only=*/true);
  if (!FpStore) {
    Raise("TDFeWinCrypt. Erro ao abrir StoreName: " + FpDFeSSL->StoreName() +
          " Location: " + std::to_string(Ordinal(FpDFeSSL->StoreLocation())));
  }
}

void TDFeWinCrypt::CarregarCertificado() {
  DescarregarCertificado();
  Clear();

  // The file is read only when DadosPFX is empty, so bytes already in the facade win over
  // ArquivoPFX; the file's bytes are then stored in the facade.
  if (FpDFeSSL->DadosPFX().empty() && !FpDFeSSL->ArquivoPFX().empty()) {
    const std::string& arquivo = FpDFeSSL->ArquivoPFX();
    if (!FileExists(arquivo)) Raise("Arquivo: " + arquivo + " não encontrado");
    Bytes dados;
    try {
      dados = platform::ReadPfxFile(arquivo);
    } catch (const std::exception& e) {
      Raise(e.what());
    }
    FpDFeSSL->SetDadosPFX(dados);
  }
  // DadosPFX comes before a serial number; the store search compares each context's serial with
  // the facade's and keeps the first match.
  if (!FpDFeSSL->DadosPFX().empty()) {
    PFXDataToCertContextWinApi(FpDFeSSL->DadosPFX(), FpDFeSSL->Senha(), FpStore, FpCertContext);
  } else if (!FpDFeSSL->NumeroSerie().empty()) {
    AbrirStore();
    for (const auto& cert : FpStore->Certificates()) {
      if (NumeroSerieDoContexto(cert.get()) == FpDFeSSL->NumeroSerie()) {
        FpCertContext = cert;
        break;
      }
    }
    if (!FpCertContext) {
      Raise("Certificado \"" + FpDFeSSL->NumeroSerie() + "\" não encontrado!");
    }
  } else {
    Raise("DadosPFX, ArquivoPFX ou NumeroSerie não especificados !");
  }

  // Reached when the PFX import leaves no context.
  if (!FpCertContext) Raise("Certificado Digital não encontrado!");
  // Only this load reads the type, so only here can the A3 PIN step below apply.
  LerDadosCertificado(FDadosCertificado, FpCertContext.get(), true);
  FCertificadoLido = true;

  const std::string numero = FDadosCertificado.NumeroSerie();
  const Bytes senha = FpDFeSSL->Senha();
  // The PIN is set only for an A3 card with a non-empty password whose serial is not listed yet;
  // after success the serial is appended with a trailing comma.
  if (FDadosCertificado.Tipo() == TSSLTipoCertificado::tpcA3 && !senha.empty() &&
      NumerosSerieComPIN().find(numero) == std::string::npos) {
    try {
      DefinirPINCertificado(FpCertContext.get(), senha, false);
    } catch (const EVornDFeException&) {
      // A refused password is not tried again: the facade forgets it, which
      // also unloads the certificate.
      FpDFeSSL->SetSenha("");
      throw;
    }
    NumerosSerieComPIN() += numero + ",";
  }
}

void TDFeWinCrypt::LerDadosCertificado(TDadosCertificado& ADadosCertificado,
                                       const platform::CertContext* ACertContext, bool ComTipo) {
  ADadosCertificado.Clear();
  // A null context, as from a failed public load, leaves the data cleared.
  if (ACertContext == nullptr) return;
  if (ComTipo) {
    try {
      ADadosCertificado.SetTipo(CertificadoEmHardware(ACertContext) ? TSSLTipoCertificado::tpcA3
                                                                    : TSSLTipoCertificado::tpcA1);
    } catch (const std::exception&) {
      // A key that cannot be reached leaves the type unknown.
    }
  }
  ADadosCertificado.SetNumeroSerie(NumeroSerieDoContexto(ACertContext));
  ADadosCertificado.SetThumbPrint(GetHashSHA1(ACertContext));
  ADadosCertificado.SetSubjectName(GetSubjectName(ACertContext));
  if (ADadosCertificado.CNPJ().empty()) {
    ADadosCertificado.SetCNPJ(CNPJDasExtensoes(ACertContext));
  }
  ADadosCertificado.SetDataVenc(DataVencimentoDoContexto(ACertContext));
  ADadosCertificado.SetIssuerName(GetIssuerName(ACertContext));
  ADadosCertificado.SetDERBase64(DERBase64DoContexto(ACertContext));
}

void TDFeWinCrypt::DescarregarCertificado() {
  // The serial is read before anything is reset. For a listed serial the PIN is cleared and every
  // "serial," entry is removed, all before the context is dropped.
  const std::string numero = FDadosCertificado.NumeroSerie();
  std::string& lista = NumerosSerieComPIN();
  if (!numero.empty() && lista.find(numero) != std::string::npos) {
    try {
      DefinirPINCertificado(FpCertContext.get(), "", true);
      const std::string item = numero + ",";
      for (size_t p; (p = lista.find(item)) != std::string::npos;) lista.erase(p, item.size());
    } catch (const std::exception&) {
      // The card keeps its PIN; the serial number stays in the list.
    }
  }
  FpCertContext.reset();
  FpStore.reset();
  FpPFXData.clear();
  TDFeSSLCryptClass::DescarregarCertificado();
}

std::string TDFeWinCrypt::SelecionarCertificado() {
  std::string numero;
  // Unloads and opens the store for the dialog; the chosen context is released and everything is
  // unloaded again before loading by the chosen serial. Cancelling returns an empty string and
  // leaves nothing loaded.
  DescarregarCertificado();
  AbrirStore();
  platform::CertContextPtr escolhido = platform::SelectCertificateFromStore(
      *FpStore, "Selecione um Certificado", "Selecione o Certificado que deseja utilizar:");
  if (escolhido) numero = NumeroSerieDoContexto(escolhido.get());
  escolhido.reset();
  DescarregarCertificado();
  if (!numero.empty()) {
    FpDFeSSL->SetNumeroSerie(numero);
    CarregarCertificado();
  }
  return numero;
}

void TDFeWinCrypt::LerCertificadosStore() {
  FListaCertificados.Clear();
  // A store opened only for this listing is closed afterwards, also when reading a certificate
  // throws; a store that was already open stays open.
  const bool estava_aberto = static_cast<bool>(FpStore);
  AbrirStore();
  try {
    for (const auto& cert : FpStore->Certificates()) {
      // The entries get no type, since ComTipo is false.
      LerDadosCertificado(FListaCertificados.New(), cert.get(), false);
    }
  } catch (...) {
    if (!estava_aberto) FpStore.reset();
    throw;
  }
  if (!estava_aberto) FpStore.reset();
}

bool TDFeWinCrypt::CarregarCertificadoPublico(const Bytes& DadosX509Base64) {
  DescarregarCertificado();
  Bytes der;
  try {
    der = DecodeBase64(DadosX509Base64);
  } catch (const std::exception&) {
    // Undecodable text becomes empty bytes rather than an exception; success is judged by a
    // non-empty subject name read back.
    der.clear();
  }
  FpCertContext = platform::CertContext::Create(der);
  LerDadosCertificado(FDadosCertificado, FpCertContext.get(), false);
  return !FDadosCertificado.SubjectName().empty();
}

Bytes TDFeWinCrypt::CertPFXData() {
  // The PFX bytes are cached until unload: the facade's DadosPFX when present, otherwise the
  // context exported with the facade's password.
  if (FpPFXData.empty()) {
    GarantirCertificadoCarregado();
    if (!FpDFeSSL->DadosPFX().empty()) {
      FpPFXData = FpDFeSSL->DadosPFX();
    } else {
      Bytes pfx;
      ExportCertStoreToPFXData(FpCertContext.get(), FpDFeSSL->Senha(), pfx);
      FpPFXData = pfx;
    }
  }
  return FpPFXData;
}

Bytes TDFeWinCrypt::CalcHash(std::istream& AStream, TSSLDgst Digest, bool Assina) {
  const DigestRow& row = AlgoritmoDe(Digest, ClassName());
  try {
    std::unique_ptr<platform::CryptProvider> verificacao = ContextoVerificacao();
    platform::CryptProvider* provedor = verificacao.get();
    platform::AcquiredKey chave;
    std::unique_ptr<platform::CryptKey> chave_usuario;
    std::unique_ptr<platform::CryptKey> chave_importada;
    if (Assina) {
      GarantirCertificadoCarregado();
      if (!FpCertContext) Raise("Certificado não pode ser carregado po MS CryptoAPI");
      if (!platform::AcquireCertificatePrivateKey(*FpCertContext, 0, &chave)) {
        Raise(MensagemErroProvedorCripto(0));
      }
      // A hardware CSP signs with itself, and the verification context is released.
      if (ProvedorCSPEmHardware(*chave.csp)) {
        verificacao.reset();
        provedor = chave.csp.get();
      } else {
        chave_usuario = chave.csp->GetUserKey(chave.key_spec);
        if (!chave_usuario) Raise("CryptGetUserKey");
        // An exportable key signs in the verification context, which does
        // every digest; any other stays with its own provider.
        Bytes blob;
        if (chave_usuario->ExportPrivateKeyBlob(&blob)) {
          chave_importada = verificacao->ImportKey(blob);
        }
        if (!chave_importada) {
          verificacao.reset();
          provedor = chave.csp.get();
        }
      }
    }
    std::unique_ptr<platform::CryptHash> hash = CriarHash(*provedor, row);
    HashStream(AStream, *hash);
    Bytes resultado;
    if (Assina) {
      // SignHash uses the acquired key spec, whichever provider holds the hash.
      if (!hash->SignHash(chave.key_spec, &resultado)) Raise("CryptSignHash");
      // The signature comes least significant byte first, as long as the key.
      return Bytes(resultado.rbegin(), resultado.rend());
    }
    // Without signing, the raw digest is returned in the order the provider gives it.
    if (!hash->GetHashValue(&resultado)) Raise("CryptGetHashParam");
    return resultado;
  } catch (const std::exception& e) {
    RelancarComErro(e);
  }
}

bool TDFeWinCrypt::ValidarHash(std::istream& AStream, TSSLDgst Digest, const Bytes& Hash,
                               bool Assinado) {
  const DigestRow& row = AlgoritmoDe(Digest, ClassName());
  // Loads only when no context is set, so a public certificate loaded earlier serves for
  // verification.
  if (Assinado && !FpCertContext) CarregarCertificado();
  try {
    std::unique_ptr<platform::CryptProvider> verificacao = ContextoVerificacao();
    std::unique_ptr<platform::CryptHash> hash = CriarHash(*verificacao, row);
    HashStream(AStream, *hash);
    if (Assinado) {
      std::unique_ptr<platform::CryptKey> publica;
      if (FpCertContext) publica = verificacao->ImportPublicKeyInfo(FpCertContext->PublicKeyInfo());
      if (!publica) Raise("CryptImportPublicKeyInfo");
      // The given signature is reversed before verifying, the same byte order that CalcHash
      // reverses on output.
      return hash->VerifySignature(Bytes(Hash.rbegin(), Hash.rend()), *publica);
    }
    Bytes digest;
    if (!hash->GetHashValue(&digest)) Raise("CryptGetHashParam");
    // The digest only needs to appear somewhere within Hash.
    return Hash.find(digest) != std::string::npos;
  } catch (const std::exception& e) {
    RelancarComErro(e);
  }
}

}  // namespace vorn
