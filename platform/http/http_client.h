#ifndef VORN_PLATFORM_HTTP_HTTP_CLIENT_H_
#define VORN_PLATFORM_HTTP_HTTP_CLIENT_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vorn::platform {

// TLS protocol versions a request may be bounded to.
enum class TlsVersion { kDefault, kTls1_0, kTls1_1, kTls1_2, kTls1_3 };

// One HTTP/1.1 request. Byte data (body, PFX) travels in std::string.
struct HttpRequest {
  std::string url;
  std::string method = "POST";
  // Further header lines, "Name: value" each.
  std::vector<std::string> headers;
  std::string body;
  // Content-Type sent unchanged; empty sends none.
  std::string mime_type;
  // Sent as a SOAPAction line with the action between double quotes; empty
  // sends no such line.
  std::string soap_action;
  std::string user_agent;
  // Whole exchange, milliseconds; 0 or less leaves it unbounded.
  int timeout_ms = 0;
  // When true the Host line carries the host name alone, whatever the port.
  bool host_without_port = false;

  // Used only when proxy_host is set; no proxy is taken from the environment.
  std::string proxy_host;
  std::string proxy_port;  // empty or "0": the host alone
  std::string proxy_user;
  std::string proxy_pass;

  // Version bounds; kDefault leaves that bound to the library.
  TlsVersion tls_min = TlsVersion::kDefault;
  TlsVersion tls_max = TlsVersion::kDefault;
  // Lowers the library's security level for this connection only, so that
  // TLS 1.0 and 1.1 servers can be reached when the settings choose them.
  bool allow_legacy_tls = false;

  // Client certificate as PKCS#12 bytes with their password; empty sends none.
  std::string client_pfx;
  std::string client_pfx_password;

  // The server's chain and host name are checked against the system store
  // plus ca_file (PEM, optional).
  bool verify_server = true;
  std::string ca_file;
};

// The largest answer body a request takes, far over any real answer; a
// larger one fails the request rather than fill the memory (the server did
// answer, so the request may have been acted on).
inline constexpr size_t kMaxResponseBytes = 32 * 1024 * 1024;

// Outcome of one request. transport_ok is false when no complete answer was
// read; error_code (the transfer library's code) and error_text then say why.
struct HttpResponse {
  bool transport_ok = false;
  int status = 0;  // 0 when no status line was read
  std::string body;
  std::string content_type;
  int error_code = 0;
  std::string error_text;
  // A failure after bytes of the request went out to the server (past its
  // TLS handshake) with no complete answer back: a time-out, a reset or
  // closed connection, an answer cut short or over the size limit, an
  // abort. The server may have read the request and acted on it. False for
  // every failure where nothing can have reached it: no connection, a name
  // not resolved, a handshake refused either way, a setup error. A complete
  // answer is no failure here, whatever its status.
  bool may_have_arrived = false;
};

// An HTTP client that opens a connection of its own for every request and
// closes it after the exchange. Nothing is reused, so the transfer library
// never sends a request again by itself (as it would after a kept
// connection died unanswered), and a request reaches the server at most
// once. One request at a time; Abort() may come from any thread.
class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpResponse Perform(const HttpRequest& request);

  // Makes a running Perform fail at once ("Conexão foi abortada"); does
  // nothing while idle.
  void Abort();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn::platform

#endif  // VORN_PLATFORM_HTTP_HTTP_CLIENT_H_
