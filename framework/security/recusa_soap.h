#ifndef VORN_FRAMEWORK_SECURITY_RECUSA_SOAP_H_
#define VORN_FRAMEWORK_SECURITY_RECUSA_SOAP_H_

#include <string>
#include <string_view>

namespace vorn {

// Reads `Corpo` as a SOAP answer and tells whether it is a Fault that puts
// the failure on the request itself: SOAP 1.1 faultcode Client (dotted
// subcodes such as Client.Authentication included) or SOAP 1.2 Code/Value
// Sender, unprefixed or under a prefix bound to the envelope's namespace
// where the code stands. The server then refused the request as it came and
// acted on nothing. True with the fault's text (faultstring, or the first
// Reason/Text; the code when it has none) in `Texto`. False, `Texto`
// untouched, for a Server or Receiver fault, any other code, an answer that
// is no SOAP Fault, and a body that is not XML or was cut. Read without
// network access and without external entities.
bool LerRecusaSoap(std::string_view Corpo, std::string& Texto);

// The text of any SOAP Fault in `Corpo`, taken as LerRecusaSoap takes it
// (a Server or Receiver fault's too), for a failed post to say what the
// server said; empty when `Corpo` holds no Fault. When the Fault refuses
// the request its text also goes to `Recusa`.
std::string TextoDaFalhaSoap(std::string_view Corpo, std::string& Recusa);

}  // namespace vorn

#endif  // VORN_FRAMEWORK_SECURITY_RECUSA_SOAP_H_
