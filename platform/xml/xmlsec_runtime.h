#ifndef VORN_PLATFORM_XML_XMLSEC_RUNTIME_H_
#define VORN_PLATFORM_XML_XMLSEC_RUNTIME_H_

#include <string>

#include "platform/base/exception.h"

namespace vorn {

// Starts xmlsec once per process on its OpenSSL engine (and libxml2 before
// it). "mscrypto" is taken as "openssl", the only engine there is; any other
// name fails as an engine that cannot be loaded. Raises EXmlSecRuntime;
// the framework turns it into its own exception with the same message.
class EXmlSecRuntime : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EXmlSecRuntime"; }
};

void InicializarLibXmlSec(std::string motor);

// Shuts xmlsec, then libxml2, down when xmlsec was started. Runs at program
// end by itself.
void FinalizarLibXmlSec();

// The engine xmlsec was started with; empty when not started.
const std::string& MotorLibXmlSec();

}  // namespace vorn

#endif  // VORN_PLATFORM_XML_XMLSEC_RUNTIME_H_
