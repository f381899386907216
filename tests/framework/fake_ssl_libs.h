#ifndef VORN_TESTS_FRAMEWORK_FAKE_SSL_LIBS_H_
#define VORN_TESTS_FRAMEWORK_FAKE_SSL_LIBS_H_

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "framework/vorn_dfe_ssl.h"
#include "platform/base/datetime.h"
#include "tests/support/scoped_globals.h"

namespace vorn::testing {

// Cryptographic library: a certificate whose subject the test chooses, and
// real digests through OpenSSL.
class FakeCrypt : public TDFeSSLCryptClass {
 public:
  using TDFeSSLCryptClass::TDFeSSLCryptClass;
  const char* ClassName() const override { return "FakeCrypt"; }
  Bytes CalcHash(std::istream& AStream, TSSLDgst Digest, bool Assina) override;
  bool ValidarHash(std::istream& AStream, TSSLDgst Digest, const Bytes& Hash,
                   bool Assinado) override;
  void CarregarCertificado() override;
  // Chooses `escolha` (empty: the user cancelled).
  std::string SelecionarCertificado() override;

  static inline std::string escolha;
  static inline std::string subject = "CN=EMPRESA TESTE LTDA:11222333000181, O=ICP-Brasil, C=BR";
  static inline std::atomic<int> cargas{0};
};

// HTTP library whose post answers, fails or blocks as the test says.
class FakeHttp : public TDFeSSLHttpClass {
 public:
  explicit FakeHttp(TDFeSSL* ADFeSSL);
  ~FakeHttp() override;
  const char* ClassName() const override { return "FakeHttp"; }
  int HTTPResultCode() const override { return 200; }
  std::string Enviar(const std::string& ConteudoXML, const std::string& AURL,
                     const std::string& ASoapAction, const std::string& AMimeType) override;
  void Abortar() override;

  TSSLHttpLib lib_na_criacao;
};

// Shared control of every FakeHttp.
struct FakeHttpControle {
  std::mutex mutex;
  std::condition_variable cv;
  std::string resposta = "resposta";
  std::string erro;         // raised when not empty
  bool erro_vazio = false;  // raise with an empty message
  bool bloquear = false;    // wait in Enviar until liberado or aborted
  bool abortar_libera = true;
  bool liberado = false;
  bool abortado = false;
  int chamadas = 0;    // Enviar entered
  int concluidas = 0;  // Enviar left
  int instancias = 0;  // objects alive
  // What the last call saw.
  std::string xml, url, soap_action, mime_type, proxy_host;
  const TDFeSSL* dono = nullptr;
  bool dono_com_certificado = false;

  void Reiniciar();
  void Liberar();
  // Blocks until `n` calls have left Enviar and at most `vivas` FakeHttp
  // objects are alive (the send threads' objects are gone).
  void EsperarFim(int n, int vivas);
  // Blocks until `n` calls have entered Enviar.
  void EsperarEntrada(int n);
};
FakeHttpControle& ControleHttp();

// Signature library that returns a text the test chooses.
class FakeXmlSign : public TDFeSSLXmlSignClass {
 public:
  using TDFeSSLXmlSignClass::TDFeSSLXmlSignClass;
  const char* ClassName() const override { return "FakeXmlSign"; }
  std::string Assinar(const std::string& ConteudoXML, const std::string& docElement,
                      const std::string& infElement, const std::string& SignatureNode,
                      const std::string& SelectionNamespaces, const std::string& IdSignature,
                      const std::string& IdAttr) override;
  bool Validar(const std::string& ConteudoXML, const std::string& ArqSchema,
               std::string& MsgErro) override;

  static inline std::string resultado;
  static inline int chamadas = 0;
};

// Registers the fakes for cryOpenSSL, httpWinINet, httpWinHttp and
// xsLibXml2 while alive, and restores what was there.
class RegistroFakes {
 public:
  RegistroFakes();
  ~RegistroFakes();

 private:
  TDFeSSLCryptClassOf crypt_;
  TDFeSSLHttpClassOf inet_, winhttp_;
  TDFeSSLXmlSignClassOf xml_;
};

// Clock that moves only when slept on (when `avancar`), counting the sleeps.
class RelogioFalso : public Clock, public Sleeper {
 public:
  RelogioFalso();
  ~RelogioFalso() override;
  TDateTime Now() const override { return TDateTime::FromMs(ms_.load()); }
  void Sleep(int64_t ms) override;

  std::atomic<bool> avancar{true};
  // Before the first advance, wait until a post is in flight.
  std::atomic<bool> esperar_envio{false};
  std::atomic<int> sonos{0};

 private:
  std::atomic<int64_t> ms_;
  ScopedClock clock_;
  ScopedSleeper sleeper_;
};

}  // namespace vorn::testing

#endif  // VORN_TESTS_FRAMEWORK_FAKE_SSL_LIBS_H_
