#ifndef VORN_FRAMEWORK_SECURITY_VORN_WIN_REQ_RESP_H_
#define VORN_FRAMEWORK_SECURITY_VORN_WIN_REQ_RESP_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "framework/security/certificado_http.h"
#include "framework/vorn_dfe_ssl_types.h"
#include "platform/base/exception.h"
#include "platform/http/http_client.h"
#include "platform/http/url_parts.h"

namespace vorn {

// The Host line's value: the host, with ":" and the port when the port is
// not the scheme's default.
std::string ValorCabecalhoHost(const platform::UrlParts& AUrl, bool ASeguro);

// Failure of an exchange of the request classes below.
class EVornWinReqResp : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EVornWinReqResp"; }
};

// A complete HTTP client for one POST of an XML text per Execute, in the
// manner of the Windows HTTP interfaces: the failure texts carry WinINet
// error codes, and HTTPResultCode/InternalErrorCode describe the last
// exchange. The subclasses differ in the steps they take and the texts they
// raise. The server's certificate chain and host name are always verified
// (system store plus ArquivoCA).
class TVornWinReqResp {
 public:
  TVornWinReqResp();
  virtual ~TVornWinReqResp();
  TVornWinReqResp(const TVornWinReqResp&) = delete;
  TVornWinReqResp& operator=(const TVornWinReqResp&) = delete;

  virtual const char* ClassName() const { return "TVornWinReqResp"; }

  // Data becomes DataMsg (UTF-8 bytes go out as they are), then one exchange.
  void Execute(const std::string& DataMsg, std::string& Resp);
  // One exchange: Resp is emptied and receives the answer body. Raises
  // EVornWinReqResp on failure.
  virtual void Execute(std::string& Resp);
  // Gives up the exchange under way; safe from another thread.
  virtual void Abortar() {}
  // "Erro: <code>" and, for a code of the known table, " - <description>".
  virtual std::string GetWinInetError(int32_t ACode) const;
  // Records the last error code and, from the answer when one is given,
  // the status.
  virtual void UpdateErrorCodes(const platform::HttpResponse* ARequest);

  const TCertificadoHttp& CertContext() const { return FCertContext; }
  void SetCertContext(const TCertificadoHttp& v) { FCertContext = v; }
  const std::string& SOAPAction() const { return FSOAPAction; }
  void SetSOAPAction(const std::string& v) { FSOAPAction = v; }
  const std::string& MimeType() const { return FMimeType; }
  void SetMimeType(const std::string& v) { FMimeType = v; }
  const std::string& Method() const { return FMethod; }
  void SetMethod(const std::string& v) { FMethod = v; }
  const std::string& Charsets() const { return FCharsets; }
  void SetCharsets(const std::string& v) { FCharsets = v; }
  const std::string& Url() const { return FUrl; }
  void SetUrl(const std::string& v) { FUrl = v; }
  const Bytes& Data() const { return FData; }
  void SetData(const Bytes& v) { FData = v; }
  const std::string& ProxyHost() const { return FProxyHost; }
  void SetProxyHost(const std::string& v) { FProxyHost = v; }
  const std::string& ProxyPort() const { return FProxyPort; }
  void SetProxyPort(const std::string& v) { FProxyPort = v; }
  const std::string& ProxyUser() const { return FProxyUser; }
  void SetProxyUser(const std::string& v) { FProxyUser = v; }
  const std::string& ProxyPass() const { return FProxyPass; }
  void SetProxyPass(const std::string& v) { FProxyPass = v; }
  // The body holds UTF-8 already, so this changes nothing on the wire.
  bool EncodeDataToUTF8() const { return FEncodeDataToUTF8; }
  void SetEncodeDataToUTF8(bool v) { FEncodeDataToUTF8 = v; }
  // Milliseconds; 0 or less sets none.
  int32_t TimeOut() const { return FTimeOut; }
  void SetTimeOut(int32_t v) { FTimeOut = v; }
  TSSLType SSLType() const { return FSSLType; }
  void SetSSLType(TSSLType v) { FSSLType = v; }
  // Trusted CAs (PEM) besides the system's, for the server's certificate.
  const std::string& ArquivoCA() const { return FArquivoCA; }
  void SetArquivoCA(const std::string& v) { FArquivoCA = v; }

  int32_t HTTPResultCode() const { return FpHTTPResultCode; }
  int32_t InternalErrorCode() const { return FpInternalErrorCode; }
  // The last exchange failed after its request went out, with no complete
  // answer back: the server may have received it.
  bool PodeTerChegado() const { return FPodeTerChegado; }
  // The status of the last exchange's answer as the server sent it; 0 when
  // none came.
  int32_t StatusRecebido() const { return FStatusRecebido; }

 protected:
  // The request every exchange starts from: the URL rebuilt from its parts,
  // the header lines, the proxy and its credentials, the time-out and the
  // server check.
  platform::HttpRequest RequisicaoBase(const platform::UrlParts& AUrl, bool ASeguro) const;
  // "Content-Type" value: MimeType plus "; charset=" and Charsets, unless
  // MimeType names its charset already.
  std::string ValorContentType() const;
  // Header lines that would split into more lines, or hold no name, are
  // refused rather than sent.
  static bool CabecalhosValidos(const platform::HttpRequest& ARequest);

  // The session stands for the three handles of an exchange: opened by
  // AbrirConexao, closed once by CloseConnection (at the end of Execute or
  // by Abortar from another thread).
  void AbrirConexao();
  void CloseConnection();
  // Raises "Conexão foi abortada" once the session was closed.
  void CheckNotAborted();
  // Runs the request on the engine; CloseConnection interrupts it.
  platform::HttpResponse Enviar(const platform::HttpRequest& ARequest);
  // The code the last emulated call left, as the thread's last error.
  void DefinirUltimoErro(int32_t ACode) { FUltimoErro = ACode; }

  TCertificadoHttp FCertContext;
  bool FEncodeDataToUTF8 = false;
  std::string FSOAPAction;
  std::string FMimeType = "application/soap+xml";
  std::string FMethod = "POST";
  std::string FCharsets = "utf-8";
  Bytes FData;
  std::string FProxyHost, FProxyPass, FProxyPort, FProxyUser;
  TSSLType FSSLType = TSSLType::LT_all;
  int32_t FTimeOut = 0;
  std::string FUrl;
  std::string FArquivoCA;
  std::atomic<int32_t> FpInternalErrorCode{0};
  std::atomic<int32_t> FpHTTPResultCode{0};
  std::atomic<int32_t> FUltimoErro{0};
  std::atomic<bool> FPodeTerChegado{false};
  std::atomic<int32_t> FStatusRecebido{0};

 private:
  std::unique_ptr<platform::HttpClient> FHttp;
  std::mutex FTrava;
  bool FSessaoAberta = false;
  bool FEnviando = false;
};

// The WinHTTP request class: takes Method as the verb, offers the TLS
// versions SSLType chooses, reports each failure at its step.
class TVornWinHTTPReqResp : public TVornWinReqResp {
 public:
  ~TVornWinHTTPReqResp() override;
  const char* ClassName() const override { return "TVornWinHTTPReqResp"; }
  void Execute(std::string& Resp) override;
  using TVornWinReqResp::Execute;
  void Abortar() override { CloseConnection(); }
  void UpdateErrorCodes(const platform::HttpResponse* ARequest) override;
};

// The WinINet request class: always posts, leaves the TLS versions to the
// library, and reports a failed post as "Erro: Requisição não enviada.".
// An answer with an empty body counts as a failed post.
class TVornWinINetReqResp : public TVornWinReqResp {
 public:
  ~TVornWinINetReqResp() override;
  const char* ClassName() const override { return "TVornWinINetReqResp"; }
  void Execute(std::string& Resp) override;
  using TVornWinReqResp::Execute;
  void Abortar() override { CloseConnection(); }
  void UpdateErrorCodes(const platform::HttpResponse* ARequest) override;
};

}  // namespace vorn

#endif  // VORN_FRAMEWORK_SECURITY_VORN_WIN_REQ_RESP_H_
