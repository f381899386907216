/*
 * Wraps a WinHTTP or WinINet request object chosen once at construction. Each Enviar copies the
 * facade's certificate, protocol, proxy, time-out, CA file and target into it, executes the post,
 * and maps a refused status or a thrown error to one failure exception. Status and error codes are
 * read back from the request object itself.
 */
#include "framework/security/vorn_dfe_http_win_http.h"

#include "framework/security/certificado_http.h"
#include "framework/security/falha_http.h"
#include "framework/security/recusa_soap.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"

namespace vorn {

TDFeHttpWinHttp::TDFeHttpWinHttp(TDFeSSL* ADFeSSL) : TDFeSSLHttpClass(ADFeSSL) {
  // Only httpWinINet selects WinINet; any other library, and a null facade, gets WinHTTP.
  if (ADFeSSL != nullptr && ADFeSSL->SSLHttpLib() == TSSLHttpLib::httpWinINet) {
    FWinHTTPReqResp = std::make_unique<TVornWinINetReqResp>();
  } else {
    FWinHTTPReqResp = std::make_unique<TVornWinHTTPReqResp>();
  }
}

TDFeHttpWinHttp::~TDFeHttpWinHttp() = default;

void TDFeHttpWinHttp::ConfigurarHTTP(const std::string& AURL, const std::string& ASoapAction,
                                     const std::string& AMimeType) {
  TVornWinReqResp& r = *FWinHTTPReqResp;
  r.SetCertContext(CertificadoClienteHttp(*FpDFeSSL));
  r.SetSSLType(FpDFeSSL->SSLType());
  r.SetProxyHost(FpDFeSSL->ProxyHost());
  r.SetProxyPort(FpDFeSSL->ProxyPort());
  r.SetProxyUser(FpDFeSSL->ProxyUser());
  r.SetProxyPass(FpDFeSSL->ProxyPass());
  r.SetTimeOut(FpDFeSSL->TimeOut());
  r.SetArquivoCA(FpDFeSSL->ArquivoCA());
  r.SetUrl(AURL);
  r.SetSOAPAction(ASoapAction);
  r.SetMimeType(AMimeType);
}

std::string TDFeHttpWinHttp::Enviar(const std::string& ConteudoXML, const std::string& AURL,
                                    const std::string& ASoapAction, const std::string& AMimeType) {
  ConfigurarHTTP(AURL, ASoapAction, AMimeType);
  std::string resposta;
  std::string motivo;
  // Cleared first so a refusal from an earlier call is never reported for this one.
  FRecusaRecebida.clear();
  try {
    FWinHTTPReqResp->Execute(ConteudoXML, resposta);
    if (StatusHttpAceito(HTTPResultCode())) return resposta;
    // A fault's own text says more than its status, refusal or not.
    motivo = TextoDaFalhaSoap(resposta, FRecusaRecebida);
  } catch (const std::exception& e) {
    motivo = e.what();
  }
  // The codes are read after the failure, so they are whatever the request object holds at that
  // point, also after a thrown error.
  const std::string falha = MensagemFalhaHttp(InternalErrorCode(), HTTPResultCode(), AURL, motivo);
  if (FWinHTTPReqResp->PodeTerChegado()) throw EVornDFeEnvioIncerto(falha);
  throw EVornDFeException(falha);
}

}  // namespace vorn
