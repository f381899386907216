#ifndef VORN_PLATFORM_SOAP_SOAP_HTTP_REQUEST_H_
#define VORN_PLATFORM_SOAP_SOAP_HTTP_REQUEST_H_

#include <atomic>
#include <functional>
#include <string>

#include "platform/base/exception.h"
#include "platform/http/http_client.h"

namespace vorn::platform {

// Failure of a SOAP post: no answer, a refused status or a refused content
// type.
class ESoapHttpError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "ESoapHttpError"; }
};

// The request about to go out, as the before-post hook may change it. Each
// setter returns false when the value cannot be used; last_error() then
// holds the code (12153 for a header that is not one "Name: value" line).
class SoapPostRequest {
 public:
  explicit SoapPostRequest(HttpRequest& request) : request_(request) {}

  // Replaces the line of the same name, or adds it.
  bool ReplaceHeader(const std::string& line);
  // PKCS#12 bytes and their password; empty bytes send no certificate.
  bool SetClientCertificate(const std::string& pfx, const std::string& password);
  // Credentials for the proxy only; the target server never sees them.
  bool SetProxyUserName(const std::string& user);
  bool SetProxyPassword(const std::string& password);

  int last_error() const { return last_error_; }

 private:
  HttpRequest& request_;
  int last_error_ = 0;
};

// A SOAP request object: one POST of an envelope per Execute, on the HTTP
// engine. It sends its own SOAPAction and Content-Type lines, calls
// on_before_post just before the post, refuses an answer whose status is
// above 299 (500, a SOAP fault as a rule, passes) and an answer of type
// text/plain or text/html. Settings hold until changed; the answer's status
// and content type are those of the last exchange only.
class SoapHttpRequest {
 public:
  SoapHttpRequest() = default;
  SoapHttpRequest(const SoapHttpRequest&) = delete;
  SoapHttpRequest& operator=(const SoapHttpRequest&) = delete;

  std::string url;
  std::string soap_action;
  // "host:port" (or "host" or "host:", port 80); empty for a direct
  // connection.
  std::string proxy;
  // Proxy credentials.
  std::string user_name;
  std::string password;
  // Milliseconds; 0 or less sets none.
  int connect_timeout = 0;
  int send_timeout = 0;
  int receive_timeout = 0;
  // Adds "; charset=utf-8" to the object's own Content-Type line.
  bool use_utf8_in_header = false;
  // Extra trusted CAs (PEM) for the server's certificate, besides the
  // system's.
  std::string ca_file;
  std::function<void(SoapHttpRequest&, SoapPostRequest&)> on_before_post;

  // Posts `envelope`, which holds UTF-8 already and goes out unchanged, and
  // returns the answer body. Raises ESoapHttpError on failure; exceptions of
  // on_before_post pass through.
  std::string Execute(const std::string& envelope);

  // Status of the last answer (0 when none was read) and the engine's error
  // code of the last exchange (0 when none).
  int status() const { return status_; }
  int error_code() const { return error_code_; }
  // The last exchange failed after its request went out, with no complete
  // answer back: the server may have received it.
  bool may_have_arrived() const { return may_have_arrived_; }
  const std::string& content_type() const { return content_type_; }

  // Gives up the running exchange (from any thread).
  void Abort();

 private:
  HttpClient client_;
  std::atomic<int> status_{0};
  std::atomic<int> error_code_{0};
  std::atomic<bool> may_have_arrived_{false};
  std::atomic<bool> aborted_{false};
  std::string content_type_;
};

}  // namespace vorn::platform

#endif  // VORN_PLATFORM_SOAP_SOAP_HTTP_REQUEST_H_
