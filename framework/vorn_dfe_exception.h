#ifndef VORN_FRAMEWORK_VORN_DFE_EXCEPTION_H_
#define VORN_FRAMEWORK_VORN_DFE_EXCEPTION_H_

#include <string>

#include "platform/base/exception.h"

namespace vorn {

// Every failure the document framework raises is one of these.
class EVornDFeException : public Exception {
 public:
  explicit EVornDFeException(const std::string& msg) : Exception(msg) {}
  static EVornDFeException CreateDef(const std::string& msg) { return EVornDFeException(msg); }
  const char* ClassName() const override { return "EVornDFeException"; }
};

// A send that failed after the request went out, with no complete answer
// back (a time-out, a reset or closed connection, an answer cut short or
// over the size limit): the server may have received it and acted on it.
// The text is the transport's failure, as for any other. An operation that
// changes something at the municipality raises it too for an answer that
// came but is not the provider's readable answer, or whose handling failed,
// unless the answer refused the request (a SOAP Client or Sender fault).
class EVornDFeEnvioIncerto : public EVornDFeException {
 public:
  using EVornDFeException::EVornDFeException;
  const char* ClassName() const override { return "EVornDFeEnvioIncerto"; }
};

// A cancellation the municipality accepted whose confirmation failed or
// did not show the invoice cancelled: no failure of the cancellation, which
// must be checked at the municipality before it is asked for again.
class EVornDFeCancelamentoAceito : public EVornDFeException {
 public:
  using EVornDFeException::EVornDFeException;
  const char* ClassName() const override { return "EVornDFeCancelamentoAceito"; }
};

// A cancellation the municipality refused because the invoice was already
// cancelled: this request cancelled nothing, but the invoice is cancelled.
class EVornDFeNotaJaCancelada : public EVornDFeException {
 public:
  using EVornDFeException::EVornDFeException;
  const char* ClassName() const override { return "EVornDFeNotaJaCancelada"; }
};

// A certificate whose private key may not be exported.
class EVornDFeExceptionNoPrivateKey : public EVornDFeException {
 public:
  using EVornDFeException::EVornDFeException;
  const char* ClassName() const override { return "EVornDFeExceptionNoPrivateKey"; }
};

}  // namespace vorn

#endif  // VORN_FRAMEWORK_VORN_DFE_EXCEPTION_H_
