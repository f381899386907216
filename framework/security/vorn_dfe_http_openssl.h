#ifndef VORN_FRAMEWORK_SECURITY_VORN_DFE_HTTP_OPENSSL_H_
#define VORN_FRAMEWORK_SECURITY_VORN_DFE_HTTP_OPENSSL_H_

#include <atomic>
#include <memory>
#include <string>

#include "framework/vorn_dfe_ssl_classes.h"
#include "platform/http/http_client.h"

namespace vorn {

// HTTP library that posts through the platform's HTTP client over OpenSSL,
// with the client certificate handed over as the PKCS#12 bytes and password.
// The server's certificate chain and host name are verified against the
// system store plus the facade's CA file.
class TDFeHttpOpenSSL : public TDFeSSLHttpClass {
 public:
  explicit TDFeHttpOpenSSL(TDFeSSL* ADFeSSL);
  ~TDFeHttpOpenSSL() override;

  const char* ClassName() const override { return "TDFeHttpOpenSSL"; }

  // Status of the last answer; 500 from the start of an exchange until a
  // status is read.
  int HTTPResultCode() const override { return FHTTPResultCode; }
  // The HTTP client's error code of the last exchange (0 when none).
  int InternalErrorCode() const override { return FInternalErrorCode; }
  int StatusRecebido() const override { return FStatusRecebido; }
  std::string RecusaRecebida() const override { return FRecusaRecebida; }
  // Status 200 to 202 is success; anything else, and a transport failure,
  // raises "Erro Interno: ..\r\nErro HTTP: ..\r\nURL: ..\r\n" + the reason
  // (none for a refused status, but a SOAP refusal's text).
  std::string Enviar(const std::string& ConteudoXML, const std::string& AURL,
                     const std::string& ASoapAction, const std::string& AMimeType) override;
  void Abortar() override;

 protected:
  void ConfigurarHTTP(const std::string& AURL, const std::string& ASoapAction,
                      const std::string& AMimeType) override;

 private:
  // Raises "%s, não suporta %s" when this OpenSSL lacks the protocol.
  void VerificarTipoSSL(TSSLType tipo) const;

  std::unique_ptr<platform::HttpClient> FHTTP;
  platform::HttpRequest FRequisicao;
  std::atomic<int> FHTTPResultCode{0};
  std::atomic<int> FInternalErrorCode{0};
  std::atomic<int> FStatusRecebido{0};
  std::string FRecusaRecebida;
};

}  // namespace vorn

#endif  // VORN_FRAMEWORK_SECURITY_VORN_DFE_HTTP_OPENSSL_H_
