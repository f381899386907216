/*
 * Runs one HTTP exchange per Execute on a platform HttpClient, in the manner of the Windows HTTP
 * interfaces. RequisicaoBase turns the object's properties into a request, CabecalhosValidos
 * refuses malformed header lines, and Enviar runs the request inside a mutex-guarded session that
 * AbrirConexao opens and CloseConnection ends, possibly from another thread through Abortar. Each
 * subclass Execute opens the session, closes it on every exit through a scope guard, and maps the
 * engine's failure step to a text. Codes flow from DefinirUltimoErro into FUltimoErro, then
 * through UpdateErrorCodes into InternalErrorCode and HTTPResultCode, and GetWinInetError formats
 * them.
 */
#include "framework/security/vorn_win_req_resp.h"

#include <openssl/crypto.h>

#include <utility>

#include "platform/base/text.h"
#include "platform/base/xml_encoding.h"
#include "platform/http/wininet_errors.h"

namespace vorn {

namespace {

using platform::FailureStep;

// Recorded as the last error when CabecalhosValidos refuses a request.
constexpr int32_t kCabecalhoInvalido = 12153;
// Recorded by Enviar when the session was closed while the request was being sent.
constexpr int32_t kOperacaoCancelada = 12017;

// The descriptions the system shows for the WinINet codes a user meets.
struct DescricaoErro {
  int32_t codigo;
  const char* texto;
};
// GetWinInetError searches this table linearly; a code not listed yields only "Erro: <code>".
constexpr DescricaoErro kDescricoes[] = {
    {12002, "TimeOut de Requisição"},
    {12007, "O nome do servidor não pode ser resolvido"},
    {12029, "Conexão com o Servidor falhou"},
    {12030,
     "A conexão com o servidor foi redefinida ou encerrada, ou um protocolo SSL "
     "incompatível foi encontrado"},
    {12031, "A conexão com o servidor foi redefinida"},
    {12045, "Certificado raiz não é confiável pelo provedor de confiança"},
    {12057,
     "Revogação do Certificado não pode ser verificada porque o servidor de revogação "
     "está offline"},
    {12157, "Erro relacionado ao Canal Seguro"},
    {12175,
     "Um ou mais erros foram encontrados no certificado Secure Sockets Layer (SSL) "
     "enviado pelo servidor"},
    {12185,
     "O contexto para o certificado de cliente SSL não tem uma chave privada associada a "
     "ele. O certificado de cliente pode ter sido importado para o computador sem a chave "
     "privada"},
    {12186, "Falha ao obter a Chave Privada do Certificado para comunicação segura"},
};

// Names the TLS choice for the refusal text; a value outside the enum yields an empty string.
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

// TLS versions of a secure WinHTTP exchange. The set that once meant "all"
// (SSL 2.0, SSL 3.0, TLS 1.0) is now the library's default; TLS 1.0 and 1.1
// only when chosen, with the security level lowered for that connection;
// SSL 2.0 and 3.0 are gone from the library and refused.
void AjustarProtocolo(TSSLType tipo, platform::HttpRequest& req) {
  using platform::TlsVersion;
  // Setting min and max to the same version offers exactly that version. LT_all and LT_SSHv2 leave
  // the engine's defaults.
  switch (tipo) {
    case TSSLType::LT_SSLv2:
    case TSSLType::LT_SSLv3:
      throw EVornWinReqResp(std::string(OpenSSL_version(OPENSSL_VERSION)) + ", não suporta " +
                            NomeTipoSSL(tipo));
    case TSSLType::LT_TLSv1:
      req.tls_min = req.tls_max = TlsVersion::kTls1_0;
      req.allow_legacy_tls = true;
      break;
    case TSSLType::LT_TLSv1_1:
      req.tls_min = req.tls_max = TlsVersion::kTls1_1;
      req.allow_legacy_tls = true;
      break;
    case TSSLType::LT_TLSv1_2:
      req.tls_min = req.tls_max = TlsVersion::kTls1_2;
      break;
    case TSSLType::LT_all:
    case TSSLType::LT_SSHv2:
      break;
  }
}

bool LinhaValida(const std::string& linha) {
  // The three-character constructor is needed because a plain literal would stop at the NUL. CR or
  // LF would split the line, and NUL would cut it short. A colon at position 0 means an empty
  // name: ": x" fails, while "Host: a" passes with the colon at 4.
  if (linha.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
  const size_t dois_pontos = linha.find(':');
  return dois_pontos != std::string::npos && dois_pontos > 0;
}

}  // namespace

std::string ValorCabecalhoHost(const platform::UrlParts& AUrl, bool ASeguro) {
  const std::string porta_padrao = ASeguro ? "443" : "80";
  // The comparison is on strings: host "srv" with port "443" over https gives "srv", and port
  // "8443" gives "srv:8443". Over http, port "443" gives "srv:443".
  return AUrl.port == porta_padrao ? AUrl.host : AUrl.host + ":" + AUrl.port;
}

// ---------------------------------------------------------------------------
// TVornWinReqResp

TVornWinReqResp::TVornWinReqResp() : FHttp(std::make_unique<platform::HttpClient>()) {}

// Closing here aborts a Perform still running on another thread, so the engine never outlives this
// object.
TVornWinReqResp::~TVornWinReqResp() { CloseConnection(); }

void TVornWinReqResp::Execute(const std::string& DataMsg, std::string& Resp) {
  FData = DataMsg;
  Execute(Resp);
}

// Only the subclasses exchange anything; calling the base version always raises.
void TVornWinReqResp::Execute(std::string& /*Resp*/) {
  throw EVornWinReqResp(std::string("Metodo \"Execute\" não implementado em ") + ClassName());
}

std::string TVornWinReqResp::GetWinInetError(int32_t ACode) const {
  std::string texto = "Erro: " + std::to_string(ACode);
  for (const DescricaoErro& d : kDescricoes) {
    if (d.codigo == ACode) return texto + " - " + d.texto;
  }
  return texto;
}

void TVornWinReqResp::UpdateErrorCodes(const platform::HttpResponse* /*ARequest*/) {
  // The base class records only the code and leaves HTTPResultCode as it was.
  FpInternalErrorCode = FUltimoErro.load();
}

std::string TVornWinReqResp::ValorContentType() const {
  const size_t parametros = FMimeType.find(';');
  // Only the text after the first ';' is searched, without regard to case. "text/xml; Charset=iso"
  // is kept as it is, while "application/soap+xml" with Charsets "utf-8" becomes
  // "application/soap+xml; charset=utf-8".
  if (parametros != std::string::npos &&
      UpperCase(FMimeType.substr(parametros)).find("CHARSET=") != std::string::npos) {
    return FMimeType;
  }
  return FMimeType + "; charset=" + FCharsets;
}

platform::HttpRequest TVornWinReqResp::RequisicaoBase(const platform::UrlParts& AUrl,
                                                      bool ASeguro) const {
  platform::HttpRequest req;
  // The port is always written into the URL, even the scheme's default; the Host line is built
  // separately so that it omits it.
  req.url = AUrl.protocol + "://" + AUrl.host + ":" + AUrl.port + AUrl.path;
  req.body = FData;
  req.headers.push_back("Host: " + ValorCabecalhoHost(AUrl, ASeguro));
  req.headers.push_back("Accept-Charset: " + FCharsets);
  req.mime_type = ValorContentType();
  req.soap_action = FSOAPAction;
  // A value of 0 or less keeps the engine's own time-out.
  if (FTimeOut > 0) req.timeout_ms = FTimeOut;
  // Only a configured proxy is used; its credentials go to it alone.
  if (!FProxyHost.empty()) {
    req.proxy_host = FProxyHost;
    // A proxy named without port listens on 80, as the system's settings
    // have it (the engine's own default would be another).
    req.proxy_port = FProxyPort.empty() || FProxyPort == "0" ? "80" : FProxyPort;
    // Trim only decides emptiness; the untrimmed user and password are the ones sent. A password
    // is passed only together with a user.
    if (!Trim(FProxyUser).empty()) {
      req.proxy_user = FProxyUser;
      if (!Trim(FProxyPass).empty()) req.proxy_pass = FProxyPass;
    }
  }
  req.verify_server = true;
  req.ca_file = FArquivoCA;
  // A client certificate is offered only over https, and only when one was set.
  if (ASeguro && !FCertContext.Vazio()) {
    req.client_pfx = FCertContext.PFX;
    req.client_pfx_password = FCertContext.Senha;
  }
  return req;
}

bool TVornWinReqResp::CabecalhosValidos(const platform::HttpRequest& ARequest) {
  for (const std::string& linha : ARequest.headers) {
    if (!LinhaValida(linha)) return false;
  }
  return LinhaValida("Content-Type: " + ARequest.mime_type) &&
         LinhaValida("SOAPAction: " + ARequest.soap_action);
}

void TVornWinReqResp::AbrirConexao() {
  // Clears the previous exchange's code, status and "may have arrived" flag, so that a new
  // exchange never reports stale values.
  std::lock_guard<std::mutex> trava(FTrava);
  FSessaoAberta = true;
  FUltimoErro = 0;
  FPodeTerChegado = false;
  FStatusRecebido = 0;
}

void TVornWinReqResp::CloseConnection() {
  std::lock_guard<std::mutex> trava(FTrava);
  if (!FSessaoAberta) return;
  FSessaoAberta = false;
  // Abort is called only while Perform runs. Closing before or after it is caught by the session
  // checks in Enviar and CheckNotAborted.
  if (FEnviando) FHttp->Abort();
}

void TVornWinReqResp::CheckNotAborted() {
  std::lock_guard<std::mutex> trava(FTrava);
  if (!FSessaoAberta) throw EVornWinReqResp("Conexão foi abortada");
}

// FEnviando is set under the lock, so that CloseConnection knows to abort. The lock is then
// released during Perform so that another thread can take it and abort.
platform::HttpResponse TVornWinReqResp::Enviar(const platform::HttpRequest& ARequest) {
  {
    std::lock_guard<std::mutex> trava(FTrava);
    if (!FSessaoAberta) throw EVornWinReqResp("Conexão foi abortada");
    FEnviando = true;
  }
  platform::HttpResponse resp = FHttp->Perform(ARequest);
  // Answers are read as text from here on, whatever encoding they came in.
  resp.body = XmlToUtf8(resp.body, resp.content_type);
  FPodeTerChegado = resp.may_have_arrived;
  FStatusRecebido = resp.status;
  std::lock_guard<std::mutex> trava(FTrava);
  FEnviando = false;
  // Closed while the engine had not yet started: the answer is given up too.
  if (!FSessaoAberta) {
    // Both codes are set here, so InternalErrorCode shows the cancellation without a later
    // UpdateErrorCodes call.
    FUltimoErro = kOperacaoCancelada;
    FpInternalErrorCode = kOperacaoCancelada;
    throw EVornWinReqResp("Conexão foi abortada");
  }
  return resp;
}

// ---------------------------------------------------------------------------
// TVornWinHTTPReqResp

TVornWinHTTPReqResp::~TVornWinHTTPReqResp() { CloseConnection(); }

// Passing nullptr resets the status to 0, meaning no HTTP status is known for this failure.
void TVornWinHTTPReqResp::UpdateErrorCodes(const platform::HttpResponse* ARequest) {
  FpInternalErrorCode = FUltimoErro.load();
  FpHTTPResultCode = 0;
  if (ARequest != nullptr) FpHTTPResultCode = ARequest->status;
}

void TVornWinHTTPReqResp::Execute(std::string& Resp) {
  const platform::UrlParts url = platform::SplitUrl(FUrl);
  const bool seguro = UpperCase(url.protocol) == "HTTPS";
  AbrirConexao();
  // The guard's destructor runs CloseConnection on every exit, whether by return or by throw, so
  // the session never stays open.
  struct Fechar {
    TVornWinHTTPReqResp* self;
    ~Fechar() { self->CloseConnection(); }
  } fechar{this};

  platform::HttpRequest req = RequisicaoBase(url, seguro);
  req.user_agent = "WinHTTP Vorn/1.0";
  req.method = FMethod;
  // Checks between the steps stop the exchange early once Abortar has closed the session from
  // another thread.
  CheckNotAborted();
  UpdateErrorCodes(nullptr);
  // The TLS version is pinned only for https; a refused SSL version raises before anything is
  // sent.
  if (seguro) AjustarProtocolo(FSSLType, req);
  Resp.clear();

  CheckNotAborted();
  if (!CabecalhosValidos(req)) {
    DefinirUltimoErro(kCabecalhoInvalido);
    UpdateErrorCodes(nullptr);
    throw EVornWinReqResp("Falha no Envio da Requisição.\r\n" +
                          GetWinInetError(InternalErrorCode()));
  }
  platform::HttpResponse resp = Enviar(req);
  const platform::WinInetFailure falha = platform::WinInetFailureOf(resp);
  // The code is stored before the switch, so each branch's text reads it through UpdateErrorCodes
  // and InternalErrorCode.
  DefinirUltimoErro(falha.code);
  std::string texto;
  const platform::HttpResponse* requisicao = &resp;
  switch (falha.step) {
    case FailureStep::kNone:
      break;
    case FailureStep::kAborted:
      UpdateErrorCodes(&resp);
      throw EVornWinReqResp("Conexão foi abortada");
    case FailureStep::kSetup:
      UpdateErrorCodes(nullptr);
      throw EVornWinReqResp("Falha abrindo HTTP ou Proxy. Erro:" +
                            GetWinInetError(InternalErrorCode()) + "\r\n" + resp.error_text);
    case FailureStep::kConnect:
      texto = "Falha ao conectar no Host. Erro:";
      // A connect failure reports no HTTP status: a null pointer makes HTTPResultCode 0.
      requisicao = nullptr;
      break;
    case FailureStep::kClientCertificate:
      texto = "Falha ajustando WINHTTP_OPTION_CLIENT_CERT_CONTEXT. Erro:";
      break;
    case FailureStep::kSecureChannel:
      // This text has no "Erro:" prefix; the formatted code follows the line break instead.
      texto = "Falha no Envio da Requisição.\r\n";
      break;
    case FailureStep::kSend:
      texto = "Falha Enviando Dados. Erro:";
      break;
    case FailureStep::kReceive:
      texto = "Falha Recebendo Dados. Erro:";
      break;
    case FailureStep::kRead:
      texto = "Falha Lendo dados. Erro:";
      break;
  }
  if (falha.step != FailureStep::kNone) {
    UpdateErrorCodes(requisicao);
    throw EVornWinReqResp(texto + GetWinInetError(InternalErrorCode()));
  }
  Resp = std::move(resp.body);
  // Only the status is read from resp here, so moving the body out first does not matter.
  UpdateErrorCodes(&resp);
}

// ---------------------------------------------------------------------------
// TVornWinINetReqResp

TVornWinINetReqResp::~TVornWinINetReqResp() { CloseConnection(); }

// Same rule as the WinHTTP class: without an answer, the status reads 0.
void TVornWinINetReqResp::UpdateErrorCodes(const platform::HttpResponse* ARequest) {
  FpInternalErrorCode = FUltimoErro.load();
  FpHTTPResultCode = 0;
  if (ARequest != nullptr) FpHTTPResultCode = ARequest->status;
}

void TVornWinINetReqResp::Execute(std::string& Resp) {
  const platform::UrlParts url = platform::SplitUrl(FUrl);
  const bool seguro = UpperCase(url.protocol) == "HTTPS";
  AbrirConexao();
  struct Fechar {
    TVornWinINetReqResp* self;
    ~Fechar() { self->CloseConnection(); }
  } fechar{this};

  CheckNotAborted();
  platform::HttpRequest req = RequisicaoBase(url, seguro);
  req.user_agent = "WinINet Vorn/1.0";
  // The verb is always POST whatever Method holds, and AjustarProtocolo is never called, so
  // SSLType has no effect here.
  req.method = "POST";
  CheckNotAborted();
  UpdateErrorCodes(nullptr);

  // A request that would go out without its header lines is not sent.
  if (!CabecalhosValidos(req)) {
    DefinirUltimoErro(kCabecalhoInvalido);
    UpdateErrorCodes(nullptr);
    throw EVornWinReqResp("Erro: Requisição não enviada.\r\n" +
                          GetWinInetError(InternalErrorCode()));
  }
  Resp.clear();

  CheckNotAborted();
  platform::HttpResponse resp = Enviar(req);
  const platform::WinInetFailure falha = platform::WinInetFailureOf(resp);
  DefinirUltimoErro(falha.code);
  // Called before the switch, so every failure, a connect failure included, reports the answer's
  // status.
  UpdateErrorCodes(&resp);
  switch (falha.step) {
    case FailureStep::kNone:
      break;
    case FailureStep::kAborted:
      throw EVornWinReqResp("Conexão foi abortada");
    case FailureStep::kClientCertificate:
      throw EVornWinReqResp("Erro: Problema ao inserir o certificado");
    // A body cut short is a failure, not a shorter answer.
    case FailureStep::kRead:
      throw EVornWinReqResp("Falha Lendo dados. Erro:" + GetWinInetError(InternalErrorCode()));
    // Covers the setup, connect, secure channel, send and receive steps.
    default:
      throw EVornWinReqResp("Erro: Requisição não enviada.\r\n" +
                            GetWinInetError(InternalErrorCode()));
  }
  // An exchange that succeeded but returned an empty body is raised as a post that was not sent.
  if (resp.body.empty()) {
    throw EVornWinReqResp("Erro: Requisição não enviada.\r\n" +
                          GetWinInetError(InternalErrorCode()));
  }
  Resp = std::move(resp.body);
}

}  // namespace vorn
