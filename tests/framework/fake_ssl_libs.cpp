/*
 * Fake SSL libraries the tests plug into TDFeSSL: FakeCrypt computes real digests through OpenSSL
 * and loads a certificate with a fixed serial and a test-chosen subject, FakeHttp records each
 * post in one process-wide FakeHttpControle and can block, fail or be aborted, and FakeXmlSign
 * returns a chosen text. RegistroFakes swaps these classes into the registries for its lifetime
 * and resets the shared counters. RelogioFalso's time moves only by what is slept. All FakeHttp
 * state goes through ControleHttp()'s mutex and condition variable, so one thread can wait for a
 * post to enter or finish while another drives it.
 */
#include "fake_ssl_libs.h"

#include <openssl/evp.h>

#include <thread>

#include "framework/vorn_dfe_exception.h"

namespace vorn::testing {
namespace {

// Maps the digest enumeration to an OpenSSL algorithm name; any value not listed gets "SHA1".
const char* NomeDigest(TSSLDgst d) {
  switch (d) {
    case TSSLDgst::dgstMD4:
      return "MD4";
    case TSSLDgst::dgstMD5:
      return "MD5";
    case TSSLDgst::dgstSHA256:
      return "SHA256";
    case TSSLDgst::dgstSHA512:
      return "SHA512";
    default:
      return "SHA1";
  }
}

}  // namespace

// Reads the whole stream, hashes it with EVP_Digest and returns the raw digest bytes; with Assina
// the "signature" is those bytes prefixed by "assinado:". EVP_MD_fetch returns nullptr when the
// loaded providers lack the algorithm, which becomes an exception.
Bytes FakeCrypt::CalcHash(std::istream& AStream, TSSLDgst Digest, bool Assina) {
  const Bytes dados = LerStream(AStream);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_MD* md_type = EVP_MD_fetch(nullptr, NomeDigest(Digest), nullptr);
  if (md_type == nullptr) throw EVornDFeException("digest indisponível");
  const int ok = EVP_Digest(dados.data(), dados.size(), md, &len, md_type, nullptr);
  // Freed before checking ok, so the throw that follows does not leak the fetched digest.
  EVP_MD_free(md_type);
  if (ok != 1) throw EVornDFeException("falha no digest");
  Bytes r(reinterpret_cast<char*>(md), len);
  return Assina ? "assinado:" + r : r;
}

bool FakeCrypt::ValidarHash(std::istream& AStream, TSSLDgst Digest, const Bytes& Hash,
                            bool Assinado) {
  // Recomputes with the same flag, so a hash made with Assina true validates only when Assinado is
  // true.
  return CalcHash(AStream, Digest, Assinado) == Hash;
}

// cargas counts loads, so tests can tell whether the certificate was read again.
void FakeCrypt::CarregarCertificado() {
  ++cargas;
  FDadosCertificado.SetNumeroSerie("0A1B");
  FDadosCertificado.SetSubjectName(subject);
  FCertificadoLido = true;
}

std::string FakeCrypt::SelecionarCertificado() {
  // An empty choice leaves the facade's serial untouched and returns empty.
  if (!escolha.empty()) FpDFeSSL->SetNumeroSerie(escolha);
  return escolha;
}

// Function-local static: one controller, created on first use, shared by every FakeHttp in the
// process.
FakeHttpControle& ControleHttp() {
  static FakeHttpControle c;
  return c;
}

// Restores every setting and counter except instancias, which tracks live objects and must stay
// accurate across tests.
void FakeHttpControle::Reiniciar() {
  std::lock_guard<std::mutex> l(mutex);
  resposta = "resposta";
  erro.clear();
  erro_vazio = false;
  bloquear = false;
  abortar_libera = true;
  liberado = false;
  abortado = false;
  chamadas = concluidas = 0;
  xml = url = soap_action = mime_type = proxy_host = "";
  dono = nullptr;
  dono_com_certificado = false;
}

void FakeHttpControle::Liberar() {
  std::lock_guard<std::mutex> l(mutex);
  liberado = true;
  cv.notify_all();
}

void FakeHttpControle::EsperarFim(int n, int vivas) {
  std::unique_lock<std::mutex> l(mutex);
  cv.wait(l, [&] { return concluidas >= n && instancias <= vivas; });
}

void FakeHttpControle::EsperarEntrada(int n) {
  std::unique_lock<std::mutex> l(mutex);
  cv.wait(l, [&] { return chamadas >= n; });
}

// lib_na_criacao keeps which HTTP library the facade had selected when this object was built.
FakeHttp::FakeHttp(TDFeSSL* ADFeSSL)
    : TDFeSSLHttpClass(ADFeSSL), lib_na_criacao(ADFeSSL->SSLHttpLib()) {
  std::lock_guard<std::mutex> l(ControleHttp().mutex);
  ++ControleHttp().instancias;
}

// The notify here is what lets EsperarFim see instancias drop once a send thread's object is
// destroyed.
FakeHttp::~FakeHttp() {
  FakeHttpControle& c = ControleHttp();
  std::lock_guard<std::mutex> l(c.mutex);
  --c.instancias;
  c.cv.notify_all();
}

std::string FakeHttp::Enviar(const std::string& ConteudoXML, const std::string& AURL,
                             const std::string& ASoapAction, const std::string& AMimeType) {
  FakeHttpControle& c = ControleHttp();
  std::unique_lock<std::mutex> l(c.mutex);
  // Counted and notified before any blocking, so EsperarEntrada returns while the call is still
  // held.
  ++c.chamadas;
  c.cv.notify_all();
  // With abortar_libera false, Abortar alone does not release a blocked call; only Liberar does.
  if (c.bloquear) c.cv.wait(l, [&] { return c.liberado || (c.abortado && c.abortar_libera); });
  // Read after the wait: the owner may be gone by now in the abandoned case.
  c.xml = ConteudoXML;
  c.url = AURL;
  c.soap_action = ASoapAction;
  c.mime_type = AMimeType;
  c.proxy_host = FpDFeSSL->ProxyHost();
  c.dono = FpDFeSSL;
  c.dono_com_certificado = FpDFeSSL->CertificadoLido();
  ++c.concluidas;
  c.cv.notify_all();
  // Checks run in order: an abort without a release wins over the set errors, and erro_vazio comes
  // before erro, so with both set the message is empty. abortado stays true until Reiniciar, so
  // later unreleased calls also throw "abortado".
  if (c.abortado && !c.liberado) throw EVornDFeException("abortado");
  if (c.erro_vazio) throw EVornDFeException("");
  if (!c.erro.empty()) throw EVornDFeException(c.erro);
  return c.resposta;
}

void FakeHttp::Abortar() {
  FakeHttpControle& c = ControleHttp();
  std::lock_guard<std::mutex> l(c.mutex);
  c.abortado = true;
  c.cv.notify_all();
}

// Ignores its inputs; chamadas counts the calls and resultado is returned as is.
std::string FakeXmlSign::Assinar(const std::string&, const std::string&, const std::string&,
                                 const std::string&, const std::string&, const std::string&,
                                 const std::string&) {
  ++chamadas;
  return resultado;
}

bool FakeXmlSign::Validar(const std::string&, const std::string& ArqSchema, std::string& MsgErro) {
  // Always succeeds, and the message names the schema so a test can check which schema path
  // reached the library.
  MsgErro = "validado com " + ArqSchema;
  return true;
}

// Each registration returns the class that was registered before, kept in the members for the
// destructor to put back; both HTTP libraries map to FakeHttp.
RegistroFakes::RegistroFakes()
    : crypt_(RegistrarClasseCrypt(TSSLCryptLib::cryOpenSSL,
                                  &CriarInstancia<TDFeSSLCryptClass, FakeCrypt>)),
      inet_(RegistrarClasseHttp(TSSLHttpLib::httpWinINet,
                                &CriarInstancia<TDFeSSLHttpClass, FakeHttp>)),
      winhttp_(RegistrarClasseHttp(TSSLHttpLib::httpWinHttp,
                                   &CriarInstancia<TDFeSSLHttpClass, FakeHttp>)),
      xml_(RegistrarClasseXmlSign(TSSLXmlSignLib::xsLibXml2,
                                  &CriarInstancia<TDFeSSLXmlSignClass, FakeXmlSign>)) {
  // Resets the shared static state so counts and settings from an earlier test do not leak into
  // this one.
  ControleHttp().Reiniciar();
  FakeCrypt::cargas = 0;
  FakeXmlSign::chamadas = 0;
}

RegistroFakes::~RegistroFakes() {
  RegistrarClasseCrypt(TSSLCryptLib::cryOpenSSL, crypt_);
  RegistrarClasseHttp(TSSLHttpLib::httpWinINet, inet_);
  RegistrarClasseHttp(TSSLHttpLib::httpWinHttp, winhttp_);
  RegistrarClasseXmlSign(TSSLXmlSignLib::xsLibXml2, xml_);
}

RelogioFalso::RelogioFalso()
    : ms_(TDateTime::EncodeDateTime(2024, 5, 1, 10, 0, 0).Ms()), clock_(this), sleeper_(this) {}

RelogioFalso::~RelogioFalso() = default;

// sonos counts every call. With esperar_envio each sleep waits until at least one post has entered
// Enviar; as chamadas only grows until Reiniciar, every sleep after the first post returns at
// once. With avancar a sleep of 500 moves Now() by exactly 500 ms; without it time stands still
// and the thread only yields.
void RelogioFalso::Sleep(int64_t ms) {
  ++sonos;
  if (esperar_envio) ControleHttp().EsperarEntrada(1);
  if (avancar) {
    ms_ += ms;
  } else {
    std::this_thread::yield();
  }
}

}  // namespace vorn::testing
