#ifndef VORN_NFSE_SERVICES_VORN_NFSE_EXCEPTION_H_
#define VORN_NFSE_SERVICES_VORN_NFSE_EXCEPTION_H_

#include "framework/vorn_dfe_exception.h"

namespace vorn {

// Failures of the invoice component and its notes.
class EVornNFSeException : public EVornDFeException {
 public:
  using EVornDFeException::EVornDFeException;
  const char* ClassName() const override { return "EVornNFSeException"; }
};

}  // namespace vorn

#endif  // VORN_NFSE_SERVICES_VORN_NFSE_EXCEPTION_H_
