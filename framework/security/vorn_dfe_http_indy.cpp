/*
 * Sends SOAP posts through a platform::SoapHttpRequest held in FIndyReqResp and guarded by FTrava.
 * Each send takes a reference to the current request, configures it from the TDFeSSL settings and
 * executes it. The before-post hook then sets the client certificate, proxy credentials and
 * Content-Type on the outgoing request. Abortar swaps in a fresh request and aborts the old one,
 * so a send in progress keeps its own object and fails while later sends use the new one.
 */
#include "framework/security/vorn_dfe_http_indy.h"

#include <utility>

#include "framework/security/certificado_http.h"
#include "framework/security/falha_http.h"
#include "framework/security/recusa_soap.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "platform/base/text.h"

namespace vorn {

TDFeHttpIndy::TDFeHttpIndy(TDFeSSL* ADFeSSL)
    : TDFeSSLHttpClass(ADFeSSL), FIndyReqResp(std::make_shared<platform::SoapHttpRequest>()) {}

TDFeHttpIndy::~TDFeHttpIndy() = default;

std::shared_ptr<platform::SoapHttpRequest> TDFeHttpIndy::ObjetoAtual() {
  // The lock covers only reading the pointer. The returned shared_ptr keeps the object alive even
  // after Abortar replaces it.
  std::lock_guard<std::mutex> trava(FTrava);
  return FIndyReqResp;
}

void TDFeHttpIndy::ConfigurarHTTP(const std::string& AURL, const std::string& ASoapAction,
                                  const std::string& AMimeType) {
  Configurar(*ObjetoAtual(), AURL, ASoapAction, AMimeType);
}

void TDFeHttpIndy::Configurar(platform::SoapHttpRequest& AReq, const std::string& AURL,
                              const std::string& ASoapAction, const std::string& AMimeType) {
  // Set on every exchange, so that a proxy cleared in the settings is no
  // longer used, nor its credentials.
  if (!FpDFeSSL->ProxyHost().empty()) {
    AReq.proxy = FpDFeSSL->ProxyHost() + ":" + FpDFeSSL->ProxyPort();
    AReq.user_name = FpDFeSSL->ProxyUser();
    AReq.password = FpDFeSSL->ProxyPass();
  } else {
    AReq.proxy.clear();
    AReq.user_name.clear();
    AReq.password.clear();
  }
  // A single TimeOut value serves for connect, send and receive.
  AReq.connect_timeout = AReq.send_timeout = AReq.receive_timeout = FpDFeSSL->TimeOut();
  // Kept in a member because the hook reads it later, at post time.
  FMimeType = AMimeType;
  AReq.on_before_post = [this](platform::SoapHttpRequest&, platform::SoapPostRequest& post) {
    ConfigurarRequisicao(post);
  };
  AReq.use_utf8_in_header = true;
  AReq.ca_file = FpDFeSSL->ArquivoCA();
  AReq.soap_action = ASoapAction;
  AReq.url = AURL;
}

void TDFeHttpIndy::ConfigurarRequisicao(platform::SoapPostRequest& APost) {
  if (FpDFeSSL->UseCertificateHTTP()) {
    const TCertificadoHttp cert = CertificadoClienteHttp(*FpDFeSSL);
    // The PFX and password come from CertificadoClienteHttp. A failure reports the request's
    // last_error code.
    if (!APost.SetClientCertificate(cert.PFX, cert.Senha)) {
      throw EVornDFeException("Erro ao ajustar INTERNET_OPTION_CLIENT_CERT_CONTEXT: " +
                              std::to_string(APost.last_error()));
    }
  }
  // A user name made only of blanks is not set.
  if (!Trim(FpDFeSSL->ProxyUser()).empty() && !APost.SetProxyUserName(FpDFeSSL->ProxyUser())) {
    throw EVornDFeException("Erro ao ajustar INTERNET_OPTION_PROXY_USERNAME: " +
                            std::to_string(APost.last_error()));
  }
  if (!Trim(FpDFeSSL->ProxyPass()).empty() && !APost.SetProxyPassword(FpDFeSSL->ProxyPass())) {
    throw EVornDFeException("Erro ao ajustar INTERNET_OPTION_PROXY_PASSWORD: " +
                            std::to_string(APost.last_error()));
  }
  // The request must not go out with a Content-Type other than the one asked.
  if (!APost.ReplaceHeader("Content-Type: " + FMimeType)) {
    throw EVornDFeException("Erro ao ajustar o cabeçalho Content-Type: " +
                            std::to_string(APost.last_error()));
  }
}

std::string TDFeHttpIndy::Enviar(const std::string& ConteudoXML, const std::string& AURL,
                                 const std::string& ASoapAction, const std::string& AMimeType) {
  std::shared_ptr<platform::SoapHttpRequest> req = ObjetoAtual();
  Configurar(*req, AURL, ASoapAction, AMimeType);
  std::string motivo;
  // Cleared before each send, so a refusal from an earlier post cannot outlive it.
  FRecusaRecebida.clear();
  try {
    std::string resposta = req->Execute(ConteudoXML);
    FHTTPResultCode = req->status();
    FInternalErrorCode = req->error_code();
    std::string texto;
    // A refusal is recorded only for a status of 300 or more whose body is a SOAP Fault blaming
    // the request. The answer is returned even for error statuses; the status and error code are
    // left for the caller to judge.
    if (FHTTPResultCode >= 300 && LerRecusaSoap(resposta, texto)) FRecusaRecebida = texto;
    return resposta;
  } catch (const std::exception& e) {
    motivo = e.what();
  }
  // Status and error code are read again here, so they hold the values at the point of failure.
  FHTTPResultCode = req->status();
  FInternalErrorCode = req->error_code();
  const std::string falha = MensagemFalhaHttp(FInternalErrorCode, FHTTPResultCode, AURL, motivo);
  // EVornDFeEnvioIncerto when the request may have reached the server, so the caller can tell that
  // case from a post that surely failed.
  if (req->may_have_arrived()) throw EVornDFeEnvioIncerto(falha);
  throw EVornDFeException(falha);
}

void TDFeHttpIndy::Abortar() {
  std::shared_ptr<platform::SoapHttpRequest> antigo;
  {
    std::lock_guard<std::mutex> trava(FTrava);
    antigo = std::exchange(FIndyReqResp, std::make_shared<platform::SoapHttpRequest>());
  }
  // Abort is called outside the lock, so a slow abort does not block ObjetoAtual for other
  // callers.
  antigo->Abort();
}

}  // namespace vorn
