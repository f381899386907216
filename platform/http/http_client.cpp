#include "platform/http/http_client.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/http/arquivo_ca.h"
#include "platform/openssl/openssl_startup.h"
#include "platform/openssl/pkcs12_abertura.h"

namespace vorn::platform {

namespace {

std::once_flag g_curl_once;

void EnsureCurlStarted() {
  std::call_once(g_curl_once, [] {
    IniciarOpenSSL();
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

long MinVersionFlag(TlsVersion v) {
  switch (v) {
    case TlsVersion::kTls1_0:
      return CURL_SSLVERSION_TLSv1_0;
    case TlsVersion::kTls1_1:
      return CURL_SSLVERSION_TLSv1_1;
    case TlsVersion::kTls1_2:
      return CURL_SSLVERSION_TLSv1_2;
    case TlsVersion::kTls1_3:
      return CURL_SSLVERSION_TLSv1_3;
    case TlsVersion::kDefault:
      break;
  }
  return CURL_SSLVERSION_DEFAULT;
}

long MaxVersionFlag(TlsVersion v) {
  switch (v) {
    case TlsVersion::kTls1_0:
      return CURL_SSLVERSION_MAX_TLSv1_0;
    case TlsVersion::kTls1_1:
      return CURL_SSLVERSION_MAX_TLSv1_1;
    case TlsVersion::kTls1_2:
      return CURL_SSLVERSION_MAX_TLSv1_2;
    case TlsVersion::kTls1_3:
      return CURL_SSLVERSION_MAX_TLSv1_3;
    case TlsVersion::kDefault:
      break;
  }
  return CURL_SSLVERSION_MAX_DEFAULT;
}

// Lead-in of the error text, in the system's words, for the failures a user
// meets; the library's own detail follows it.
std::string DescribeError(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return "TimeOut de Requisição";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "O nome do servidor não pode ser resolvido";
    case CURLE_COULDNT_CONNECT:
      return "Conexão com o Servidor falhou";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "Certificado do servidor não confiável";
    case CURLE_SSL_CONNECT_ERROR:
      return "Erro relacionado ao Canal Seguro";
    case CURLE_SSL_CERTPROBLEM:
      return "Erro ao usar o Certificado do cliente";
    case CURLE_ABORTED_BY_CALLBACK:
      return "Conexão foi abortada";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return "A conexão com o servidor foi redefinida ou encerrada";
    default:
      break;
  }
  return curl_easy_strerror(code);
}

// The answer's body as it arrives. Reading stops at the first piece that
// would take it past the limit, so an endless answer is never held whole.
struct BodySink {
  std::string body;
  bool too_large = false;
};

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  BodySink& sink = *static_cast<BodySink*>(user);
  const size_t n = size * count;
  if (n > kMaxResponseBytes - sink.body.size()) {
    sink.too_large = true;
    return 0;  // anything but n ends the transfer
  }
  sink.body.append(data, n);
  return n;
}

// What one exchange did on the wire.
struct Wire {
  // Bytes of the request written to the connection (a proxy's tunnel
  // request aside): from the first one on, the server may have the request.
  size_t request_bytes = 0;
  // The server ended the TLS handshake with an alert about it.
  bool handshake_refused = false;
};

// The transfer library reports each piece of the request once it was
// written to the connection.
int TraceWire(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  if ((type != CURLINFO_HEADER_OUT && type != CURLINFO_DATA_OUT) || size == 0 || user == nullptr)
    return 0;
  // The tunnel request goes to the proxy before the server's TLS handshake.
  if (type == CURLINFO_HEADER_OUT && std::string_view(data, size).starts_with("CONNECT ")) return 0;
  static_cast<Wire*>(user)->request_bytes += size;
  return 0;
}

int WireIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// Alerts a server sends when it refuses the handshake, our certificate
// above all. With TLS 1.3 the client sends its request right after its own
// Finished, so such a refusal arrives after the request went out: the
// server refused the connection and never read it.
bool HandshakeAlert(int description) {
  switch (description) {
    case 40:   // handshake_failure
    case 42:   // bad_certificate
    case 43:   // unsupported_certificate
    case 44:   // certificate_revoked
    case 45:   // certificate_expired
    case 46:   // certificate_unknown
    case 48:   // unknown_ca
    case 49:   // access_denied
    case 51:   // decrypt_error
    case 70:   // protocol_version
    case 71:   // insufficient_security
    case 116:  // certificate_required
      return true;
    default:
      return false;
  }
}

void NoteAlert(const SSL* ssl, int where, int value) {
  if ((where & SSL_CB_READ_ALERT) == 0 || (value >> 8) != SSL3_AL_FATAL) return;
  auto* wire = static_cast<Wire*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), WireIndex()));
  if (wire != nullptr && HandshakeAlert(value & 0xFF)) wire->handshake_refused = true;
}

// What a connection's TLS context takes: the exchange's record, the
// client's opened certificate and the trusted certificates, each opened or
// read once for many requests.
struct Tls {
  Wire* wire = nullptr;
  std::shared_ptr<const AberturaPkcs12> cliente;
  std::shared_ptr<X509_STORE> confiaveis;
};

// Each connection has a TLS context of its own; it points at the exchange's
// record, and gets the client certificate and the trusted ones.
CURLcode WatchTls(CURL*, void* ctx, void* user) {
  SSL_CTX* context = static_cast<SSL_CTX*>(ctx);
  const Tls* tls = static_cast<const Tls*>(user);
  if (tls == nullptr || WireIndex() < 0 ||
      SSL_CTX_set_ex_data(context, WireIndex(), tls->wire) != 1) {
    return CURLE_OUT_OF_MEMORY;
  }
  SSL_CTX_set_info_callback(context, &NoteAlert);
  if (const AberturaPkcs12* c = tls->cliente.get()) {
    if (c->certificado && (SSL_CTX_use_certificate(context, c->certificado.get()) != 1 ||
                           (c->chave && SSL_CTX_use_PrivateKey(context, c->chave.get()) != 1)))
      return CURLE_SSL_CERTPROBLEM;
    for (int i = 0; c->outros && i < sk_X509_num(c->outros.get()); ++i)
      if (SSL_CTX_add1_chain_cert(context, sk_X509_value(c->outros.get(), i)) != 1)
        return CURLE_SSL_CERTPROBLEM;
  }
  if (tls->confiaveis) {
    if (X509_STORE_up_ref(tls->confiaveis.get()) != 1) return CURLE_OUT_OF_MEMORY;
    SSL_CTX_set_cert_store(context, tls->confiaveis.get());
  }
  return CURLE_OK;
}

// Through the walk; `why` tells another user's link on the way, else is
// left empty.
bool ReadWholeFile(const std::string& path, std::string& out, std::string& why) {
  try {
    out = ReadFileBytes(path);
    return true;
  } catch (const EForeignLink& e) {
    why = FileErrorReason(e);
  } catch (const EFileError&) {
  }
  return false;
}

// The trusted certificates of the system's bundle (and its folder), plus a
// file of the settings: read and parsed once, and again only when what
// stands at one of those paths changed (another file, size or time).
class Confiaveis {
 public:
  // Null, with `why` (empty unless another user's link), when the file of
  // the settings cannot be read or holds nothing; with `alheio` why it is
  // not trusted (LerArquivoCa), when it is not.
  std::shared_ptr<X509_STORE> Obter(const std::string& bundle, const std::string& pasta,
                                    const std::string& arquivo, std::string& why,
                                    std::string& alheio) {
    std::lock_guard<std::mutex> trava(mu_);
    Chave agora{bundle, pasta, arquivo, Identidade(bundle), Identidade(arquivo)};
    if (loja_ && agora == chave_) return loja_;
    std::string pem, extra;
    if (!bundle.empty()) {
      std::string ignorado;
      if (ReadWholeFile(bundle, pem, ignorado)) pem += "\n";
    }
    if (!arquivo.empty()) {
      // Read again whenever it changed, and trusted only as read: another
      // user's file renamed over it while the run goes is never taken.
      try {
        extra = LerArquivoCa(arquivo, alheio);
      } catch (const EForeignLink& e) {
        why = FileErrorReason(e);
        return nullptr;
      } catch (const EFileError&) {
        return nullptr;
      }
      if (!alheio.empty() || extra.empty()) return nullptr;
      pem += extra;
    }
    std::shared_ptr<X509_STORE> loja(X509_STORE_new(), X509_STORE_free);
    if (!loja || !Carregar(loja.get(), pem)) return nullptr;
    // As the library sets its own: a trusted intermediate is an anchor.
    X509_STORE_set_flags(loja.get(), X509_V_FLAG_PARTIAL_CHAIN);
    // The folder is looked up by hash as each chain asks, as the library
    // would.
    if (!pasta.empty()) {
      X509_LOOKUP* l = X509_STORE_add_lookup(loja.get(), X509_LOOKUP_hash_dir());
      if (l != nullptr) X509_LOOKUP_add_dir(l, pasta.c_str(), X509_FILETYPE_PEM);
    }
    ERR_clear_error();
    chave_ = std::move(agora);
    loja_ = loja;
    return loja;
  }

 private:
  struct Chave {
    std::string bundle, pasta, arquivo;
    FileIdentity do_bundle, do_arquivo;
    bool operator==(const Chave&) const = default;
  };

  static FileIdentity Identidade(const std::string& caminho) {
    FileIdentity id;
    if (caminho.empty() || FileIdentityError(caminho, id, Links::kFollowed) != 0) return {};
    return id;
  }

  static bool Carregar(X509_STORE* loja, const std::string& pem) {
    if (pem.empty()) return true;
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return false;
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr);
    if (infos == nullptr) return false;
    int postos = 0;
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
      const X509_INFO* info = sk_X509_INFO_value(infos, i);
      if (info->x509 != nullptr && X509_STORE_add_cert(loja, info->x509) == 1) ++postos;
      if (info->crl != nullptr && X509_STORE_add_crl(loja, info->crl) == 1) ++postos;
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    return postos > 0;
  }

  std::mutex mu_;
  Chave chave_;
  std::shared_ptr<X509_STORE> loja_;
};

Confiaveis& ConfiaveisDoProcesso() {
  static Confiaveis c;
  return c;
}

// Host part of the URL, as the Host line wants it (IPv6 keeps brackets).
std::string UrlHost(const std::string& url) {
  std::string host;
  CURLU* u = curl_url();
  if (u == nullptr) return host;
  char* part = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK && part != nullptr) {
    host = part;
  }
  curl_free(part);
  curl_url_cleanup(u);
  return host;
}

}  // namespace

struct HttpClient::Impl {
  std::mutex mu;
  CURLM* multi = nullptr;  // runs the transfer so that Abort can wake it
  CURL* easy = nullptr;
  Wire wire;  // of the running request
  Tls tls;    // of the running request
  bool running = false;
  bool aborted = false;

  ~Impl() {
    if (multi != nullptr) curl_multi_cleanup(multi);
    if (easy != nullptr) curl_easy_cleanup(easy);
  }

  CURLcode Setup(const HttpRequest& req, curl_slist*& headers, BodySink& body, char* errbuf);
  HttpResponse Run(char* errbuf);
};

// Sets every option anew; the handle was reset, so nothing of an earlier
// request is sent again.
CURLcode HttpClient::Impl::Setup(const HttpRequest& req, curl_slist*& headers, BodySink& body,
                                 char* errbuf) {
  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption opt, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy, opt, value);
  };
  auto add_header = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(headers, line.c_str());
    if (next == nullptr) {
      if (rc == CURLE_OK) rc = CURLE_OUT_OF_MEMORY;
      return;
    }
    headers = next;
  };

  set(CURLOPT_ERRORBUFFER, errbuf);
  set(CURLOPT_NOSIGNAL, 1L);
  // A connection of its own, closed after the exchange: a request is never
  // sent again by the library on another connection.
  set(CURLOPT_FRESH_CONNECT, 1L);
  set(CURLOPT_FORBID_REUSE, 1L);
  // The trace tells whether any of the request went out; the TLS context
  // hook tells a refused handshake.
  set(CURLOPT_DEBUGFUNCTION, &TraceWire);
  set(CURLOPT_DEBUGDATA, &wire);
  set(CURLOPT_VERBOSE, 1L);
  tls = Tls();
  tls.wire = &wire;
  // The client certificate is the context's, which the library does not
  // compare: a session resumed would present the one it was made with.
  set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
  set(CURLOPT_SSL_CTX_FUNCTION, &WatchTls);
  set(CURLOPT_SSL_CTX_DATA, &tls);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_URL, req.url.c_str());
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_WRITEFUNCTION, &AppendBody);
  set(CURLOPT_WRITEDATA, &body);
  // An announced length over the limit is refused before the body is read.
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxResponseBytes));
  if (!req.user_agent.empty()) set(CURLOPT_USERAGENT, req.user_agent.c_str());
  if (req.timeout_ms > 0) {
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout_ms));
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.timeout_ms));
  }

  if (req.method == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else {
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    set(CURLOPT_POSTFIELDS, req.body.data());
    if (req.method != "POST") set(CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }

  // Only an explicitly configured proxy is used; "" also shuts out the
  // environment's proxy variables.
  if (!req.proxy_host.empty()) {
    std::string proxy = req.proxy_host;
    if (!req.proxy_port.empty() && req.proxy_port != "0") proxy += ":" + req.proxy_port;
    set(CURLOPT_PROXY, proxy.c_str());
    if (!Trim(req.proxy_user).empty()) {
      set(CURLOPT_PROXYUSERNAME, req.proxy_user.c_str());
      if (!Trim(req.proxy_pass).empty()) set(CURLOPT_PROXYPASSWORD, req.proxy_pass.c_str());
    }
  } else {
    set(CURLOPT_PROXY, "");
  }

  set(CURLOPT_SSLVERSION, MinVersionFlag(req.tls_min) | MaxVersionFlag(req.tls_max));
  if (req.allow_legacy_tls) set(CURLOPT_SSL_CIPHER_LIST, "DEFAULT:@SECLEVEL=0");

  // The client's certificate opened once for all its requests (a stop ends
  // a first opening), handed to each connection's TLS context.
  if (!req.client_pfx.empty() && rc == CURLE_OK) {
    try {
      tls.cliente = AbrirPkcs12(req.client_pfx, req.client_pfx_password);
    } catch (const EAberturaInterrompida&) {
      rc = CURLE_ABORTED_BY_CALLBACK;
    }
    if (rc == CURLE_OK && tls.cliente->estado != AberturaPkcs12::Estado::kAberta) {
      snprintf(errbuf, CURL_ERROR_SIZE, "%s",
               tls.cliente->estado == AberturaPkcs12::Estado::kSenha
                   ? "a senha não abre o certificado do cliente"
               : tls.cliente->estado == AberturaPkcs12::Estado::kSemMac
                   ? "o certificado do cliente não tem verificação de integridade (MAC), e sem "
                     "ela a senha não o prova"
                   : "o certificado do cliente não pode ser aberto");
      rc = CURLE_SSL_CERTPROBLEM;
    }
  }

  set(CURLOPT_SSL_VERIFYPEER, req.verify_server ? 1L : 0L);
  set(CURLOPT_SSL_VERIFYHOST, req.verify_server ? 2L : 0L);
  if (req.verify_server && rc == CURLE_OK) {
    // The system's bundle and folder, as the library would take them, plus
    // the configured file: parsed once, not at each connection.
    char* system_bundle = nullptr;
    char* system_folder = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CAINFO, &system_bundle);
    curl_easy_getinfo(easy, CURLINFO_CAPATH, &system_folder);
    std::string why, alheio;
    tls.confiaveis = ConfiaveisDoProcesso().Obter(system_bundle != nullptr ? system_bundle : "",
                                                  system_folder != nullptr ? system_folder : "",
                                                  req.ca_file, why, alheio);
    if (!tls.confiaveis && !alheio.empty()) {
      snprintf(errbuf, CURL_ERROR_SIZE, "O arquivo de certificados CA %s %s, e não é usado",
               req.ca_file.c_str(), alheio.c_str());
      rc = CURLE_SSL_CACERT_BADFILE;
    } else if (!tls.confiaveis) {
      // Another user's link is said as the walk says it, the link named.
      snprintf(errbuf, CURL_ERROR_SIZE, "Arquivo de certificados CA não pode ser lido: %s",
               why.empty() ? req.ca_file.c_str() : why.c_str());
      rc = CURLE_SSL_CACERT_BADFILE;
    }
    // The library reads nothing of its own, and keeps no store of its own
    // between connections (it would keep the one of the first request).
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
  }

  for (const std::string& line : req.headers) add_header(line);
  if (req.host_without_port) {
    std::string host = UrlHost(req.url);
    if (!host.empty()) add_header("Host: " + host);
  }
  add_header(req.mime_type.empty() ? "Content-Type:" : "Content-Type: " + req.mime_type);
  if (!req.soap_action.empty()) add_header("SOAPAction: \"" + req.soap_action + "\"");
  add_header("Expect:");
  set(CURLOPT_HTTPHEADER, headers);
  return rc;
}

HttpResponse HttpClient::Impl::Run(char* errbuf) {
  HttpResponse resp;
  CURLcode result = CURLE_OK;
  bool was_aborted = false;
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
    result = CURLE_FAILED_INIT;
  } else {
    for (;;) {
      int still = 0;
      if (curl_multi_perform(multi, &still) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      if (still == 0) {
        int left = 0;
        result = CURLE_FAILED_INIT;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
          if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) result = msg->data.result;
        }
        break;
      }
      {
        std::lock_guard<std::mutex> lock(mu);
        if (aborted) {
          was_aborted = true;
          break;
        }
      }
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Removing an unfinished transfer closes its connection.
    curl_multi_remove_handle(multi, easy);
  }
  if (was_aborted) result = CURLE_ABORTED_BY_CALLBACK;

  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  resp.status = static_cast<int>(status);
  char* ctype = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &ctype) == CURLE_OK && ctype != nullptr) {
    resp.content_type = ctype;
  }
  resp.transport_ok = result == CURLE_OK;
  if (!resp.transport_ok) {
    resp.error_code = static_cast<int>(result);
    resp.error_text = DescribeError(result);
    std::string detail = was_aborted ? std::string() : std::string(errbuf);
    if (!detail.empty() && detail != resp.error_text) resp.error_text += ": " + detail;
  }
  return resp;
}

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) { EnsureCurlStarted(); }

HttpClient::~HttpClient() = default;

HttpResponse HttpClient::Perform(const HttpRequest& request) {
  HttpResponse fail;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    if (impl_->multi == nullptr) impl_->multi = curl_multi_init();
    if (impl_->easy == nullptr) impl_->easy = curl_easy_init();
    if (impl_->multi == nullptr || impl_->easy == nullptr) {
      fail.error_code = CURLE_FAILED_INIT;
      fail.error_text = curl_easy_strerror(CURLE_FAILED_INIT);
      return fail;
    }
    impl_->running = true;
    impl_->aborted = false;
  }

  curl_easy_reset(impl_->easy);
  impl_->wire = Wire();
  char errbuf[CURL_ERROR_SIZE] = {0};
  BodySink sink;
  curl_slist* headers = nullptr;
  HttpResponse resp;
  CURLcode rc = impl_->Setup(request, headers, sink, errbuf);
  if (rc != CURLE_OK) {
    resp.error_code = static_cast<int>(rc);
    resp.error_text = DescribeError(rc);
    if (errbuf[0] != '\0') resp.error_text += std::string(": ") + errbuf;
  } else {
    resp = impl_->Run(errbuf);
    if (sink.too_large || resp.error_code == CURLE_FILESIZE_EXCEEDED) {
      resp.transport_ok = false;
      resp.error_code = CURLE_FILESIZE_EXCEEDED;
      resp.error_text = "Resposta do servidor maior que o limite de " +
                        std::to_string(kMaxResponseBytes / (1024 * 1024)) + " MB: " + request.url;
      // The server answered: it had the request.
      resp.may_have_arrived = true;
    } else {
      resp.body = std::move(sink.body);
      const Wire& wire = impl_->wire;
      resp.may_have_arrived = !resp.transport_ok && wire.request_bytes > 0 &&
                              !(wire.handshake_refused && resp.status == 0);
    }
  }
  // The handle must not point at this call's buffers once it returns.
  curl_easy_setopt(impl_->easy, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(impl_->easy, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(impl_->easy, CURLOPT_DEBUGDATA, nullptr);
  curl_easy_setopt(impl_->easy, CURLOPT_SSL_CTX_DATA, nullptr);
  curl_slist_free_all(headers);

  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->running = false;
  impl_->aborted = false;
  return resp;
}

void HttpClient::Abort() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->running) {
    impl_->aborted = true;
    if (impl_->multi != nullptr) curl_multi_wakeup(impl_->multi);
  }
}

}  // namespace vorn::platform
