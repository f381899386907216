/*
 * Posts SOAP XML through the platform HTTP client, with OpenSSL underneath. Enviar first rebuilds
 * the whole request in ConfigurarHTTP from the facade's settings, checking the chosen protocol
 * against what this OpenSSL build offers. It then performs the post and turns the answer into
 * UTF-8. The result code, internal error, received status and any SOAP refusal are kept in members
 * that the accessors read after the call, and a failure becomes one formatted exception.
 */
#include "framework/security/vorn_dfe_http_openssl.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include "framework/security/recusa_soap.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "platform/base/xml_encoding.h"

namespace vorn {

namespace {

// Name of the protocol for the unsupported-protocol message; a value outside the enum gives an
// empty name.
const char* NomeTipoSSL(TSSLType tipo) {
  switch (tipo) {
    case TSSLType::LT_all:
      return "LT_all";
    case TSSLType::LT_SSLv2:
      return "LT_SSLv2";
    case TSSLType::LT_SSLv3:
      return "LT_SSLv3";
    case TSSLType::LT_TLSv1:
      return "LT_TLSv1";
    case TSSLType::LT_TLSv1_1:
      return "LT_TLSv1_1";
    case TSSLType::LT_TLSv1_2:
      return "LT_TLSv1_2";
    case TSSLType::LT_SSHv2:
      return "LT_SSHv2";
  }
  return "";
}

// Whether this OpenSSL build offers the protocol: SSL 2 is gone from it,
// SSL 3 and the TLS 1.0/1.1 methods depend on how it was built.
bool OpenSSLOferece(TSSLType tipo) {
  switch (tipo) {
    case TSSLType::LT_all:
    case TSSLType::LT_TLSv1_2:
      return true;
    case TSSLType::LT_SSLv3:
#ifndef OPENSSL_NO_SSL3_METHOD
      return true;
#else
      return false;
#endif
    case TSSLType::LT_TLSv1:
    case TSSLType::LT_TLSv1_1:
#ifndef OPENSSL_NO_TLS1_METHOD
      return true;
#else
      return false;
#endif
    case TSSLType::LT_SSLv2:
    case TSSLType::LT_SSHv2:
      return false;
  }
  return false;
}

// Joins the failure's parts with CRLF: (0, 500, "U", "m") gives "Erro Interno: 0\r\nErro HTTP:
// 500\r\nURL: U\r\nm".
std::string FormatarFalha(int interno, int http, const std::string& url,
                          const std::string& motivo) {
  return "Erro Interno: " + std::to_string(interno) + "\r\nErro HTTP: " + std::to_string(http) +
         "\r\nURL: " + url + "\r\n" + motivo;
}

}  // namespace

TDFeHttpOpenSSL::TDFeHttpOpenSSL(TDFeSSL* ADFeSSL)
    : TDFeSSLHttpClass(ADFeSSL), FHTTP(std::make_unique<platform::HttpClient>()) {}

TDFeHttpOpenSSL::~TDFeHttpOpenSSL() = default;

void TDFeHttpOpenSSL::VerificarTipoSSL(TSSLType tipo) const {
  if (!OpenSSLOferece(tipo)) {
    throw EVornDFeException(std::string(OpenSSL_version(OPENSSL_VERSION)) + ", não suporta " +
                            NomeTipoSSL(tipo));
  }
}

void TDFeHttpOpenSSL::ConfigurarHTTP(const std::string& AURL, const std::string& ASoapAction,
                                     const std::string& AMimeType) {
  platform::HttpRequest& r = FRequisicao;
  // The request is reset to defaults on every call, so no body, certificate or proxy from an
  // earlier exchange carries over.
  r = platform::HttpRequest();
  r.url = AURL;

  // The client certificate is sent only when the facade asks for it and has a cryptographic
  // library; otherwise the request carries none.
  if (FpDFeSSL->UseCertificateHTTP() && FpDFeSSL->SSLCryptClass() != nullptr) {
    r.client_pfx = FpDFeSSL->SSLCryptClass()->CertPFXData();
    r.client_pfx_password = FpDFeSSL->Senha();
  }

  const TSSLType tipo = FpDFeSSL->SSLType();
  // Checked before the TLS range is set, so an unsupported type raises before anything is sent.
  VerificarTipoSSL(tipo);
  // TLS 1.0, 1.1 and 1.2 pin both ends of the range to one version, the first two also allowing
  // legacy TLS; every other type keeps the client's default range.
  switch (tipo) {
    case TSSLType::LT_TLSv1:
      r.tls_min = r.tls_max = platform::TlsVersion::kTls1_0;
      r.allow_legacy_tls = true;
      break;
    case TSSLType::LT_TLSv1_1:
      r.tls_min = r.tls_max = platform::TlsVersion::kTls1_1;
      r.allow_legacy_tls = true;
      break;
    case TSSLType::LT_TLSv1_2:
      r.tls_min = r.tls_max = platform::TlsVersion::kTls1_2;
      break;
    default:
      break;
  }

  r.timeout_ms = FpDFeSSL->TimeOut();
  r.proxy_host = FpDFeSSL->ProxyHost();
  r.proxy_port = FpDFeSSL->ProxyPort();
  r.proxy_user = FpDFeSSL->ProxyUser();
  r.proxy_pass = FpDFeSSL->ProxyPass();
  r.mime_type = AMimeType;
  r.user_agent = "Synapse OpenSSL Vorn/1.0";
  r.host_without_port = true;
  r.soap_action = ASoapAction;
  r.verify_server = true;
  r.ca_file = FpDFeSSL->ArquivoCA();
}

std::string TDFeHttpOpenSSL::Enviar(const std::string& ConteudoXML, const std::string& AURL,
                                    const std::string& ASoapAction, const std::string& AMimeType) {
  ConfigurarHTTP(AURL, ASoapAction, AMimeType);
  FRequisicao.body = ConteudoXML;
  // Preset to 500, so a post that yields no status reports 500: a transport failure with status 0
  // leaves HTTPResultCode at 500 while StatusRecebido is 0.
  FHTTPResultCode = 500;
  FInternalErrorCode = 0;
  FStatusRecebido = 0;
  FRecusaRecebida.clear();

  platform::HttpResponse resp = FHTTP->Perform(FRequisicao);
  FRequisicao.body.clear();
  // Answers are read as text from here on, whatever encoding they came in.
  resp.body = XmlToUtf8(resp.body, resp.content_type);
  if (resp.status != 0) FHTTPResultCode = resp.status;
  FStatusRecebido = resp.status;
  FInternalErrorCode = resp.error_code;

  const int status = FHTTPResultCode;
  // Only 200, 201 and 202 over a working transport count as success; a 203 or a 500 fault both
  // raise.
  if (!resp.transport_ok || status < 200 || status > 202) {
    // A fault's own text says more than its status, refusal or not.
    const std::string motivo =
        resp.transport_ok ? TextoDaFalhaSoap(resp.body, FRecusaRecebida) : resp.error_text;
    const std::string falha = FormatarFalha(FInternalErrorCode, status, AURL, motivo);
    // When the client cannot rule out that the server got the request, the failure is raised as
    // EVornDFeEnvioIncerto instead of the plain exception.
    if (resp.may_have_arrived) throw EVornDFeEnvioIncerto(falha);
    throw EVornDFeException(falha);
  }
  return resp.body;
}

void TDFeHttpOpenSSL::Abortar() { FHTTP->Abort(); }

}  // namespace vorn
