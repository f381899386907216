#ifndef VORN_FRAMEWORK_SECURITY_VORN_DFE_HTTP_INDY_H_
#define VORN_FRAMEWORK_SECURITY_VORN_DFE_HTTP_INDY_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "framework/vorn_dfe_ssl_classes.h"
#include "platform/soap/soap_http_request.h"

namespace vorn {

// HTTP library for httpIndy: posts through the SOAP request object, adding
// the client certificate, the proxy credentials and the exact Content-Type
// just before the post. An answer with status 500 (a SOAP fault) is
// returned, not refused.
class TDFeHttpIndy : public TDFeSSLHttpClass {
 public:
  explicit TDFeHttpIndy(TDFeSSL* ADFeSSL);
  ~TDFeHttpIndy() override;

  const char* ClassName() const override { return "TDFeHttpIndy"; }

  // Status of the last answer (0 when none was read).
  int HTTPResultCode() const override { return FHTTPResultCode; }
  // The engine's error code of the last exchange (0 when none).
  int InternalErrorCode() const override { return FInternalErrorCode; }
  int StatusRecebido() const override { return FHTTPResultCode; }
  // Told of a 500 too, though its body is returned.
  std::string RecusaRecebida() const override { return FRecusaRecebida; }
  std::string Enviar(const std::string& ConteudoXML, const std::string& AURL,
                     const std::string& ASoapAction, const std::string& AMimeType) override;
  // Gives up the exchange under way and puts a new request object in place;
  // the old one lives on until that exchange has ended.
  void Abortar() override;

 protected:
  void ConfigurarHTTP(const std::string& AURL, const std::string& ASoapAction,
                      const std::string& AMimeType) override;

 private:
  std::shared_ptr<platform::SoapHttpRequest> ObjetoAtual();
  void Configurar(platform::SoapHttpRequest& AReq, const std::string& AURL,
                  const std::string& ASoapAction, const std::string& AMimeType);
  // The before-post hook.
  void ConfigurarRequisicao(platform::SoapPostRequest& APost);

  std::mutex FTrava;
  std::shared_ptr<platform::SoapHttpRequest> FIndyReqResp;
  std::string FMimeType;
  std::atomic<int> FHTTPResultCode{0};
  std::atomic<int> FInternalErrorCode{0};
  std::string FRecusaRecebida;
};

}  // namespace vorn

#endif  // VORN_FRAMEWORK_SECURITY_VORN_DFE_HTTP_INDY_H_
