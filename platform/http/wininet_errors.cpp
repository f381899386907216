/*
 * Maps a failed request's transfer-library code onto the step and WinINet error code that the
 * Windows HTTP interfaces would report. A response with a complete answer maps to an empty failure
 * (step kNone, code 0), whatever its HTTP status. Codes not listed fall to a send-step internal
 * error.
 */
#include "platform/http/wininet_errors.h"

#include <curl/curl.h>

namespace vorn::platform {

namespace {

// WinINet error codes matched to the library codes in the switch below; several library codes may
// share one.
constexpr int kTimeout = 12002;
constexpr int kInternalError = 12004;
constexpr int kInvalidUrl = 12005;
constexpr int kUnrecognizedScheme = 12006;
constexpr int kNameNotResolved = 12007;
constexpr int kOperationCancelled = 12017;
constexpr int kCannotConnect = 12029;
constexpr int kConnectionAborted = 12030;
constexpr int kConnectionReset = 12031;
constexpr int kInvalidServerResponse = 12152;
constexpr int kSecureChannelError = 12157;
constexpr int kSecureCertErrors = 12175;
constexpr int kClientCertNoPrivateKey = 12186;

}  // namespace

WinInetFailure WinInetFailureOf(const HttpResponse& response) {
  if (response.transport_ok) return {};
  // error_code holds the library's CURLcode as an int, so the cast restores the enum for the
  // switch.
  switch (static_cast<CURLcode>(response.error_code)) {
    case CURLE_ABORTED_BY_CALLBACK:
      return {FailureStep::kAborted, kOperationCancelled};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return {FailureStep::kConnect, kNameNotResolved};
    case CURLE_COULDNT_CONNECT:
      return {FailureStep::kConnect, kCannotConnect};
    case CURLE_OPERATION_TIMEDOUT:
      // Every time-out is reported as the receive step, whatever phase ran out of time.
      return {FailureStep::kReceive, kTimeout};
    case CURLE_SSL_CERTPROBLEM:
      return {FailureStep::kClientCertificate, kClientCertNoPrivateKey};
    case CURLE_PEER_FAILED_VERIFICATION:
      return {FailureStep::kSecureChannel, kSecureCertErrors};
    case CURLE_SSL_CONNECT_ERROR:
      return {FailureStep::kSecureChannel, kSecureChannelError};
    case CURLE_SEND_ERROR:
      return {FailureStep::kSend, kConnectionAborted};
    case CURLE_RECV_ERROR:
      // Before the status line the server dropped us (a refused client
      // certificate shows up here with TLS 1.3); after it, the body broke.
      if (response.status == 0) return {FailureStep::kReceive, kConnectionReset};
      return {FailureStep::kRead, kConnectionAborted};
    case CURLE_GOT_NOTHING:
      return {FailureStep::kReceive, kConnectionAborted};
    case CURLE_WEIRD_SERVER_REPLY:
      return {FailureStep::kReceive, kInvalidServerResponse};
    case CURLE_PARTIAL_FILE:
      return {FailureStep::kRead, kConnectionAborted};
    case CURLE_URL_MALFORMAT:
      return {FailureStep::kSetup, kInvalidUrl};
    case CURLE_UNSUPPORTED_PROTOCOL:
      return {FailureStep::kSetup, kUnrecognizedScheme};
    // Failures of the request's own setup, a CA file the library cannot load among them, count as
    // an internal error rather than a network one.
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_BAD_FUNCTION_ARGUMENT:
      return {FailureStep::kSetup, kInternalError};
    default:
      break;
  }
  // Any other code, such as a proxy or TLS code not listed above, ends here as a send-step
  // internal error.
  return {FailureStep::kSend, kInternalError};
}

}  // namespace vorn::platform
