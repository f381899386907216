/*
 * Implements the facade that owns one cryptographic, one HTTP and one signature object and routes
 * certificate, digest, signing and posting calls to them. Changing a certificate source or the
 * password unloads a loaded certificate, so the next use loads again from the new settings.
 * Changing a library replaces its object, falling back to the base object when construction fails.
 * Enviar either posts directly under the shared send lock or hands the post to a TDFeSendThread
 * built on a settings copy, polling it until its time-out. The digest overloads funnel into the
 * stream form, and CalcHMAC is built from that digest.
 */
#include "framework/vorn_dfe_ssl.h"

#include <cstdio>
#include <sstream>
#include <utility>

#include "framework/pcn_aux.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_send_thread.h"
#include "framework/xml_declaracao.h"
#include "platform/base/files.h"
#include "platform/base/scope_guard.h"
#include "platform/base/scramble.h"
#include "platform/base/text.h"
#include "platform/openssl/openssl_startup.h"

namespace vorn {
namespace {

constexpr char kMimeTypePadrao[] = "application/soap+xml; charset=utf-8";

// Size of a stream, -1 when it cannot be told.
int64_t TamanhoStream(std::istream& s) {
  // Flags are cleared first because seeking fails on a stream already in a fail or end state. The
  // end offset is absolute, so a stream already read to its end still reports its full size.
  s.clear();
  const auto atual = s.tellg();
  s.seekg(0, std::ios::end);
  const auto fim = s.tellg();
  s.clear();
  if (atual >= 0) s.seekg(atual);
  return fim < 0 ? -1 : static_cast<int64_t>(fim);
}

void ChecarStream(std::istream* AStream) {
  if (AStream == nullptr) throw EVornDFeException("Stream inválido");
  if (TamanhoStream(*AStream) <= 0) throw EVornDFeException("Stream vazio");
}

// Nine digits from the time of day: hour, minute, second, millisecond.
Bytes ChaveDaHora() {
  int h = 0, m = 0, s = 0, ms = 0;
  Now().DecodeTime(h, m, s, ms);
  char buf[16];
  // For example 14:03:07.045 gives "140307045".
  std::snprintf(buf, sizeof buf, "%02d%02d%02d%03d", h, m, s, ms);
  return buf;
}

// HMAC block length of each digest.
size_t BlocoHMAC(TSSLDgst digest) {
  switch (digest) {
    case TSSLDgst::dgstMD2:
      return 16;
    case TSSLDgst::dgstSHA512:
      return 128;
    default:
      return 64;
  }
}

}  // namespace

// The send lock is created here and shared with every send thread; Clear then builds the base
// objects.
TDFeSSL::TDFeSSL() : FHttpSendCriticalSection(std::make_shared<std::mutex>()) {
  IniciarOpenSSL();
  Clear();
}

TDFeSSL::~TDFeSSL() {
  // Unloads before the objects go so a held certificate is released; a failure there is ignored
  // since the object is freed anyway.
  if (FSSLCryptClass) {
    try {
      FSSLCryptClass->DescarregarCertificado();
    } catch (...) {
      // Nothing more to release.
    }
  }
  FSSLCryptClass.reset();
  FSSLHttpClass.reset();
  FSSLXmlSignClass.reset();
}

void TDFeSSL::CriarObjetosBase() {
  FSSLCryptClass.reset();
  FSSLHttpClass.reset();
  FSSLXmlSignClass.reset();
  // The signature family has no stored factory; the HTTP factory kept here is what a send thread
  // uses to build its own HTTP object.
  FSSLCryptClassOf = &CriarInstancia<TDFeSSLCryptClass, TDFeSSLCryptClass>;
  FSSLHttpClassOf = &CriarInstancia<TDFeSSLHttpClass, TDFeSSLHttpClass>;
  FSSLCryptClass = FSSLCryptClassOf(this);
  FSSLHttpClass = FSSLHttpClassOf(this);
  FSSLXmlSignClass = std::make_unique<TDFeSSLXmlSignClass>(this);
}

void TDFeSSL::Clear() {
  FArquivoPFX.clear();
  FDadosPFX.clear();
  FNumeroSerie.clear();
  FProxyHost.clear();
  FProxyPort.clear();
  FProxyUser.clear();
  FProxyPass.clear();
  FSenha.clear();
  // Clearing the key too means the next SetSenha always stores, even when the password is
  // unchanged.
  FK.clear();
  FNameSpaceURI.clear();
  FArquivoCA.clear();
  FSSLCryptLib = TSSLCryptLib::cryNone;
  FSSLHttpLib = TSSLHttpLib::httpNone;
  FSSLXmlSignLib = TSSLXmlSignLib::xsNone;
  FTimeOut = 5000;
  FTimeOutPorThread = false;
  FSSLType = TSSLType::LT_all;
  FSSLDgst = TSSLDgst::dgstSHA1;
  FStoreLocation = TSSLStoreLocation::slCurrentUser;
  FStoreName = "My";
  FUseCertificateHTTP = true;
  CriarObjetosBase();
}

// A library whose constructor fails leaves the base object in its place, so
// the facade never holds a missing object.
void TDFeSSL::SetSSLCryptLib(TSSLCryptLib v) {
  if (v == FSSLCryptLib) return;
  // The old object is freed before the new one is built, so the two never coexist; CertificadoLido
  // reports false meanwhile.
  FSSLCryptClass.reset();
  const TDFeSSLCryptClassOf classe = ClasseCrypt(v);
  try {
    FSSLCryptClass = classe(this);
  } catch (...) {
    FSSLCryptClassOf = &CriarInstancia<TDFeSSLCryptClass, TDFeSSLCryptClass>;
    FSSLCryptClass = FSSLCryptClassOf(this);
    FSSLCryptLib = TSSLCryptLib::cryNone;
    throw;
  }
  // The factory and the choice are stored only once construction has succeeded; a copy for a send
  // thread builds from this factory.
  FSSLCryptClassOf = classe;
  FSSLCryptLib = v;
}

void TDFeSSL::SetSSLHttpLib(TSSLHttpLib v) {
  if (v == FSSLHttpLib) return;
  FSSLHttpClass.reset();
  // Stored first: a transport serving several choices reads it while it is
  // being created.
  FSSLHttpLib = v;
  const TDFeSSLHttpClassOf classe = ClasseHttp(v);
  try {
    FSSLHttpClass = classe(this);
  } catch (...) {
    FSSLHttpClassOf = &CriarInstancia<TDFeSSLHttpClass, TDFeSSLHttpClass>;
    FSSLHttpClass = FSSLHttpClassOf(this);
    FSSLHttpLib = TSSLHttpLib::httpNone;
    throw;
  }
  FSSLHttpClassOf = classe;
}

void TDFeSSL::SetSSLXmlSignLib(TSSLXmlSignLib v) {
  if (v == FSSLXmlSignLib) return;
  FSSLXmlSignClass.reset();
  try {
    FSSLXmlSignClass = ClasseXmlSign(v)(this);
  } catch (...) {
    // The fallback keeps a signature object present, as in the other two setters.
    FSSLXmlSignClass = std::make_unique<TDFeSSLXmlSignClass>(this);
    FSSLXmlSignLib = TSSLXmlSignLib::xsNone;
    throw;
  }
  FSSLXmlSignLib = v;
}

void TDFeSSL::DescarregarSeLido() {
  if (CertificadoLido()) DescarregarCertificado();
}

void TDFeSSL::SetArquivoPFX(const std::string& v) {
  if (v == FArquivoPFX) return;
  FArquivoPFX = v;
  FDadosPFX.clear();
  DescarregarSeLido();
}

void TDFeSSL::SetDadosPFX(const Bytes& v) {
  if (v == FDadosPFX) return;
  FDadosPFX = v;
  DescarregarSeLido();
}

void TDFeSSL::SetNumeroSerie(const std::string& v) {
  // Compared as given, so the same written form stored again still unloads.
  if (v == FNumeroSerie) return;
  std::string sem_espacos;
  for (char c : v) {
    if (c != ' ') sem_espacos += c;
  }
  // For example " ab 12 " is stored as "AB12".
  FNumeroSerie = Trim(UpperCase(sem_espacos));
  FDadosPFX.clear();
  DescarregarSeLido();
}

Bytes TDFeSSL::Senha() const { return EmbaralharComChave(FSenha, FK); }

void TDFeSSL::SetSenha(const Bytes& v) {
  // Scrambling the new value under the current key and comparing skips a repeated password.
  // Otherwise a fresh key is taken from the time of day, so the stored form changes even for the
  // same text.
  if (!FK.empty() && EmbaralharComChave(v, FK) == FSenha) return;
  FK = ChaveDaHora();
  FSenha = EmbaralharComChave(v, FK);
  DescarregarSeLido();
}

std::string TDFeSSL::Assinar(const std::string& ConteudoXML, const std::string& docElement,
                             const std::string& infElement, const std::string& SignatureNode,
                             const std::string& SelectionNamespaces, const std::string& IdSignature,
                             const std::string& IdAttr) {
  // Taken before the hook runs; a text that is not UTF-8 gets no declaration handling.
  const std::string declaracao = XmlEhUTF8(ConteudoXML) ? ObterDeclaracaoXml(ConteudoXML) : "";

  if (FAntesDeAssinar) {
    // The hook works on a copy, so the comparison below tells whether it replaced the text; a
    // replaced text is returned without restoring the declaration.
    std::string xml = ConteudoXML;
    FAntesDeAssinar(xml, docElement, infElement, SignatureNode, SelectionNamespaces, IdSignature);
    // A hook that changed the text has signed it; one that did not only
    // observed.
    if (xml != ConteudoXML) return xml;
  }

  std::string assinado = FSSLXmlSignClass->Assinar(
      ConteudoXML, docElement, infElement, SignatureNode, SelectionNamespaces, IdSignature, IdAttr);
  // The signer may drop or rewrite the declaration: a missing one is put back in front, and a
  // different one is replaced where it first occurs.
  if (!declaracao.empty()) {
    const std::string atual = ObterDeclaracaoXml(assinado);
    if (atual.empty()) {
      assinado = declaracao + assinado;
    } else if (atual != declaracao) {
      assinado.replace(assinado.find(atual), atual.size(), declaracao);
    }
  }
  return assinado;
}

std::string TDFeSSL::Enviar(const std::string& ConteudoXML, const std::string& AURL,
                            const std::string& ASoapAction, const std::string& AMimeType) {
  // Reset first so a failure before any answer leaves 0 and an empty refusal.
  FStatusRecebido = 0;
  FRecusaRecebida.clear();
  // Loaded on the caller's thread, so a certificate failure raises here before any post or thread
  // starts.
  if (FUseCertificateHTTP) CarregarCertificadoSeNecessario();
  const std::string mime = AMimeType.empty() ? std::string(kMimeTypePadrao) : AMimeType;

  if (!FTimeOutPorThread) {
    std::lock_guard<std::mutex> lock(*FHttpSendCriticalSection);
    // Copies the HTTP object's status and refusal as the scope ends, so they are kept when its
    // Enviar raises too.
    ScopeGuard status([this] {
      FStatusRecebido = FSSLHttpClass->StatusRecebido();
      FRecusaRecebida = FSSLHttpClass->RecusaRecebida();
    });
    return FSSLHttpClass->Enviar(ConteudoXML, AURL, ASoapAction, mime);
  }

  // Whole seconds of TimeOut; a time-out under one second waits one second
  // rather than giving up at once.
  int64_t espera = static_cast<int64_t>(FTimeOut) / 1000 * 1000;
  // For example a time-out of 2500 ms waits 2000 ms, and 999 ms waits 1000 ms.
  if (FTimeOut > 0 && FTimeOut < 1000) espera = 1000;
  const TDateTime limite = Now().AddMs(espera);

  auto thread =
      std::make_unique<TDFeSendThread>(this, FSSLHttpClassOf, ConteudoXML, AURL, ASoapAction, mime);
  // Polls every 50 ms; the loop ends as soon as results are published or the limit passes.
  while (!thread->Done()) {
    if (Now() > limite) break;
    Sleep(50);
  }
  // Every result is read before Abort, so nothing the thread publishes afterwards is used.
  const bool terminou = thread->Done();
  const std::string resposta = thread->Response();
  const std::string erro = thread->ExceptMessage();
  const bool incerto = thread->EnvioIncerto();
  FStatusRecebido = thread->StatusRecebido();
  FRecusaRecebida = thread->RecusaRecebida();
  if (!terminou) thread->Abort();
  // Joins a finished thread; an aborted one was detached and is not waited for.
  thread.reset();

  // A reported error wins over an empty answer, and keeps the uncertain class when the thread
  // raised one.
  if (!erro.empty()) {
    const std::string texto = "Erro na thread de envio: " + erro;
    if (incerto) throw EVornDFeEnvioIncerto(texto);
    throw EVornDFeException(texto);
  }
  if (resposta.empty()) {
    const char* texto = "Timeout - Não foi possível obter a resposta do servidor";
    // Given up while the post was under way: the request may be there.
    if (!terminou) throw EVornDFeEnvioIncerto(texto);
    // The thread ended with neither answer nor message.
    throw EVornDFeException(texto);
  }
  return resposta;
}

bool TDFeSSL::Validar(const std::string& ConteudoXML, const std::string& ArqSchema,
                      std::string& MsgErro) {
  MsgErro.clear();
  // Both schema checks come before the library is asked; MsgErro is emptied even when they raise.
  if (ArqSchema.empty()) throw EVornDFeException("Arquivo de Schema não especificado");
  if (!FileExists(ArqSchema)) {
    throw EVornDFeException("Arquivo \r\n" + ArqSchema + "\r\nNão encontrado");
  }
  return FSSLXmlSignClass->Validar(ConteudoXML, ArqSchema, MsgErro);
}

bool TDFeSSL::VerificarAssinatura(const std::string& ConteudoXML, std::string& MsgErro,
                                  const std::string& infElement, const std::string& SignatureNode,
                                  const std::string& SelectionNamespaces,
                                  const std::string& IdSignature, const std::string& IdAttr) {
  MsgErro.clear();
  return FSSLXmlSignClass->VerificarAssinatura(ConteudoXML, MsgErro, infElement, SignatureNode,
                                               SelectionNamespaces, IdSignature, IdAttr);
}

Bytes TDFeSSL::CalcHash(std::istream* AStream, TSSLDgst Digest, TSSLHashOutput ModoSaida,
                        bool Assina) {
  ChecarStream(AStream);
  const Bytes bruto = FSSLCryptClass->CalcHash(*AStream, Digest, Assina);
  // outHexa and outBase64 encode the raw digest, with Base64 trimmed of surrounding blanks; any
  // other mode returns the raw bytes.
  switch (ModoSaida) {
    case TSSLHashOutput::outHexa:
      return BytesToHex(bruto);
    case TSSLHashOutput::outBase64:
      return Trim(EncodeBase64(bruto));
    default:
      return bruto;
  }
}

Bytes TDFeSSL::CalcHash(const Bytes& BinaryString, TSSLDgst Digest, TSSLHashOutput ModoSaida,
                        bool Assina) {
  // An empty BinaryString makes an empty stream and so raises "Stream vazio".
  std::istringstream stream(BinaryString);
  return CalcHash(&stream, Digest, ModoSaida, Assina);
}

Bytes TDFeSSL::CalcHash(const TStringList& AStringList, TSSLDgst Digest, TSSLHashOutput ModoSaida,
                        bool Assina) {
  return CalcHash(AStringList.Text(), Digest, ModoSaida, Assina);
}

Bytes TDFeSSL::CalcHashArquivo(const std::string& NomeArquivo, TSSLDgst Digest,
                               TSSLHashOutput ModoSaida, bool Assina) {
  // Read through the walk; another user's link is said as the walk says it.
  Bytes dados;
  try {
    dados = ReadFileBytes(NomeArquivo);
  } catch (const EForeignLink&) {
    throw;
  } catch (const EFileError&) {
    throw EFileError("Não foi possível abrir o arquivo \"" + NomeArquivo + "\"");
  }
  std::istringstream arquivo(std::move(dados));
  return CalcHash(&arquivo, Digest, ModoSaida, Assina);
}

bool TDFeSSL::ValidarHash(std::istream* AStream, TSSLDgst Digest, const Bytes& Hash,
                          bool Assinado) {
  ChecarStream(AStream);
  // Checked after the stream, so a null or empty stream is reported first.
  if (Hash.empty()) throw EVornDFeException("Hash vazio");
  return FSSLCryptClass->ValidarHash(*AStream, Digest, Hash, Assinado);
}

bool TDFeSSL::ValidarHash(const Bytes& SourceString, TSSLDgst Digest, const Bytes& Hash,
                          bool Assinado) {
  std::istringstream stream(SourceString);
  return ValidarHash(&stream, Digest, Hash, Assinado);
}

bool TDFeSSL::ValidarHash(const TStringList& AStringList, TSSLDgst Digest, const Bytes& Hash,
                          bool Assinado) {
  return ValidarHash(AStringList.Text(), Digest, Hash, Assinado);
}

Bytes TDFeSSL::CalcHMAC(const Bytes& BinaryString, const Bytes& AKey, TSSLDgst Digest) {
  // The pads are as long as the digest's own block (RFC 2104), so results
  // agree with every other HMAC implementation, SHA-512 included.
  const size_t bloco = BlocoHMAC(Digest);
  // A key longer than the block is hashed first, so for SHA-1 an 80-byte key becomes 20 bytes.
  // Shorter keys leave the rest of each pad at its fill byte, the same as padding the key with
  // zeros.
  const Bytes chave =
      AKey.size() > bloco ? CalcHash(AKey, Digest, TSSLHashOutput::outBinary, false) : AKey;
  Bytes ipad(bloco, '\x36');
  Bytes opad(bloco, '\x5C');
  for (size_t i = 0; i < chave.size() && i < bloco; ++i) {
    ipad[i] = static_cast<char>(ipad[i] ^ chave[i]);
    opad[i] = static_cast<char>(opad[i] ^ chave[i]);
  }
  // ipad is never empty, so an empty message still hashes instead of raising "Stream vazio".
  const Bytes interno = CalcHash(ipad + BinaryString, Digest, TSSLHashOutput::outBinary, false);
  return CalcHash(opad + interno, Digest, TSSLHashOutput::outBinary, false);
}

void TDFeSSL::CarregarCertificado() { FSSLCryptClass->CarregarCertificado(); }

void TDFeSSL::CarregarCertificadoSeNecessario() {
  if (!CertificadoLido()) CarregarCertificado();
}

void TDFeSSL::DescarregarCertificado() {
  if (FSSLXmlSignClass) FSSLXmlSignClass->CertificadoDescarregado();
  if (FSSLCryptClass) FSSLCryptClass->DescarregarCertificado();
}

void TDFeSSL::LerCertificadosStore() { FSSLCryptClass->LerCertificadosStore(); }

std::string TDFeSSL::SelecionarCertificado() {
  const std::string numero_serie = FSSLCryptClass->SelecionarCertificado();
  // Nothing is loaded for an empty serial number.
  if (!numero_serie.empty()) FSSLCryptClass->CarregarCertificado();
  return numero_serie;
}

bool TDFeSSL::CarregarCertificadoPublico(const Bytes& DadosX509Base64) {
  // Unloads first, so an empty input leaves no certificate loaded and returns false.
  DescarregarCertificado();
  if (DadosX509Base64.empty()) return false;
  return FSSLCryptClass->CarregarCertificadoPublico(DadosX509Base64);
}

void TDFeSSL::ValidarCNPJCertificado(const std::string& CNPJDocumento) {
  const std::string documento = SomenteDigitos(CNPJDocumento);
  // Only 14-digit numbers are compared, so an 11-digit CPF on either side skips the check.
  if (documento.size() != 14) return;
  const std::string certificado = SomenteDigitos(CertCNPJ());
  if (certificado.size() != 14) return;
  if (!CNPJValido(documento)) throw EVornDFeException("Erro CNPJ Documento: CNPJ inválido");
  // Only the first eight digits, the company root, must match, so any branch of the certificate's
  // company passes.
  if (documento.compare(0, 8, certificado, 0, 8) != 0) {
    throw EVornDFeException("O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
  }
}

bool TDFeSSL::CertificadoLido() const {
  // Also false while SetSSLCryptLib is between freeing the old object and building the new one.
  return FSSLCryptClass ? FSSLCryptClass->CertificadoLido() : false;
}

const platform::CertContext* TDFeSSL::CertContextWinApi() {
  // Loads on demand, unlike the Cert readers below, which ask the current object as it is.
  CarregarCertificadoSeNecessario();
  return FSSLCryptClass->CertContextWinApi();
}

std::string TDFeSSL::CertNumeroSerie() { return FSSLCryptClass->CertNumeroSerie(); }
TDateTime TDFeSSL::CertDataVenc() { return FSSLCryptClass->CertDataVenc(); }
std::string TDFeSSL::CertCertificadora() { return FSSLCryptClass->CertCertificadora(); }
std::string TDFeSSL::CertIssuerName() { return FSSLCryptClass->CertIssuerName(); }
std::string TDFeSSL::CertSubjectName() { return FSSLCryptClass->CertSubjectName(); }
std::string TDFeSSL::CertRazaoSocial() { return FSSLCryptClass->CertRazaoSocial(); }
std::string TDFeSSL::CertCNPJ() { return FSSLCryptClass->CertCNPJ(); }
TSSLTipoCertificado TDFeSSL::CertTipo() { return FSSLCryptClass->CertTipo(); }
TDadosCertificado& TDFeSSL::DadosCertificado() { return FSSLCryptClass->DadosCertificado(); }
TListaCertificados& TDFeSSL::ListaCertificados() { return FSSLCryptClass->ListaCertificados(); }
int TDFeSSL::HTTPResultCode() const { return FSSLHttpClass->HTTPResultCode(); }
int TDFeSSL::InternalErrorCode() const { return FSSLHttpClass->InternalErrorCode(); }

std::unique_ptr<TDFeSSL> TDFeSSL::CopiaParaEnvio() const {
  // A new facade starts from Clear's defaults and base objects. The fields are then copied
  // directly, bypassing the setters, so nothing on the copy is unloaded or rebuilt except its
  // cryptographic object.
  auto copia = std::make_unique<TDFeSSL>();
  copia->FSSLHttpLib = FSSLHttpLib;
  copia->FSSLXmlSignLib = FSSLXmlSignLib;
  copia->FSSLType = FSSLType;
  copia->FSSLDgst = FSSLDgst;
  copia->FStoreLocation = FStoreLocation;
  copia->FStoreName = FStoreName;
  copia->FArquivoPFX = FArquivoPFX;
  copia->FDadosPFX = FDadosPFX;
  copia->FNumeroSerie = FNumeroSerie;
  // The key goes with the scrambled password, so the copy unscrambles to the same text.
  copia->FK = FK;
  copia->FSenha = FSenha;
  copia->FProxyHost = FProxyHost;
  copia->FProxyPort = FProxyPort;
  copia->FProxyUser = FProxyUser;
  copia->FProxyPass = FProxyPass;
  copia->FTimeOut = FTimeOut;
  copia->FTimeOutPorThread = FTimeOutPorThread;
  copia->FNameSpaceURI = FNameSpaceURI;
  copia->FUseCertificateHTTP = FUseCertificateHTTP;
  copia->FArquivoCA = FArquivoCA;
  copia->FHttpSendCriticalSection = FHttpSendCriticalSection;
  // The base object is freed before the new one is built, as in SetSSLCryptLib. The copy's HTTP
  // and signature objects stay the base ones, and the send thread builds its own HTTP object.
  copia->FSSLCryptClass.reset();
  copia->FSSLCryptClass = FSSLCryptClassOf(copia.get());
  copia->FSSLCryptClassOf = FSSLCryptClassOf;
  copia->FSSLCryptLib = FSSLCryptLib;
  // Loaded on the caller's thread while the send thread is being built, so a load failure raises
  // from Enviar before any post starts.
  if (FUseCertificateHTTP) copia->CarregarCertificado();
  return copia;
}

}  // namespace vorn
