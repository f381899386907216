#ifndef VORN_FRAMEWORK_SECURITY_VORN_DFE_HTTP_WIN_HTTP_H_
#define VORN_FRAMEWORK_SECURITY_VORN_DFE_HTTP_WIN_HTTP_H_

#include <memory>
#include <string>

#include "framework/security/vorn_win_req_resp.h"
#include "framework/vorn_dfe_ssl_classes.h"

namespace vorn {

// HTTP library for httpWinHttp and httpWinINet: posts through the WinHTTP
// request class, or the WinINet one when the facade chose httpWinINet.
class TDFeHttpWinHttp : public TDFeSSLHttpClass {
 public:
  explicit TDFeHttpWinHttp(TDFeSSL* ADFeSSL);
  ~TDFeHttpWinHttp() override;

  const char* ClassName() const override { return "TDFeHttpWinHttp"; }

  int HTTPResultCode() const override { return FWinHTTPReqResp->HTTPResultCode(); }
  int InternalErrorCode() const override { return FWinHTTPReqResp->InternalErrorCode(); }
  int StatusRecebido() const override { return FWinHTTPReqResp->StatusRecebido(); }
  std::string RecusaRecebida() const override { return FRecusaRecebida; }
  // Status 200 to 202 is success; anything else, and every failure of the
  // exchange, raises "Erro Interno: ..\r\nErro HTTP: ..\r\nURL: ..\r\n" and
  // the reason (empty for a refused status, but a SOAP refusal's text).
  std::string Enviar(const std::string& ConteudoXML, const std::string& AURL,
                     const std::string& ASoapAction, const std::string& AMimeType) override;
  void Abortar() override { FWinHTTPReqResp->Abortar(); }

  TVornWinReqResp& ReqResp() const { return *FWinHTTPReqResp; }

 protected:
  void ConfigurarHTTP(const std::string& AURL, const std::string& ASoapAction,
                      const std::string& AMimeType) override;

 private:
  std::unique_ptr<TVornWinReqResp> FWinHTTPReqResp;
  std::string FRecusaRecebida;
};

}  // namespace vorn

#endif  // VORN_FRAMEWORK_SECURITY_VORN_DFE_HTTP_WIN_HTTP_H_
