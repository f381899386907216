#ifndef VORN_PLATFORM_HTTP_WININET_ERRORS_H_
#define VORN_PLATFORM_HTTP_WININET_ERRORS_H_

#include "platform/http/http_client.h"

namespace vorn::platform {

// The step of an exchange, as the Windows HTTP interfaces see it, in which
// the engine's failure happened.
enum class FailureStep {
  kNone,               // the exchange went through
  kSetup,              // the request could not be set up (URL, settings)
  kConnect,            // name resolution or TCP connection
  kClientCertificate,  // our certificate could not be used
  kSecureChannel,      // TLS handshake or the server's certificate
  kSend,               // sending the request
  kReceive,            // waiting for the answer (time-outs included)
  kRead,               // reading the answer's body
  kAborted,            // given up by Abort()
};

// An engine failure in the terms those interfaces report: the step and the
// WinINet error code (12002 time-out, 12007 name not resolved, 12029 no
// connection, 12030/12031 connection closed or reset, 12157 secure channel,
// 12175 server certificate, 12186 client certificate, 12017 cancelled).
struct WinInetFailure {
  FailureStep step = FailureStep::kNone;
  int code = 0;
};

WinInetFailure WinInetFailureOf(const HttpResponse& response);

}  // namespace vorn::platform

#endif  // VORN_PLATFORM_HTTP_WININET_ERRORS_H_
