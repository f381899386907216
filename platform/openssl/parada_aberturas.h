#ifndef VORN_PLATFORM_OPENSSL_PARADA_ABERTURAS_H_
#define VORN_PLATFORM_OPENSSL_PARADA_ABERTURAS_H_

#include <functional>

#include "platform/base/exception.h"

namespace vorn::platform {

// A wait on the opening of a PKCS#12 (pkcs12_abertura.h) that a stop ended.
class EAberturaInterrompida : public Exception {
 public:
  EAberturaInterrompida() : Exception("A abertura do certificado foi interrompida pela parada") {}
  const char* ClassName() const override { return "EAberturaInterrompida"; }
};

// What a wait on an opening asks every few milliseconds, from the thread
// that waits; true ends it. The window passes its events there, so that its
// close is seen. None by default.
void DefinirParadaDasAberturas(std::function<bool()> parada);

// Openings that ran since the process started (a kept outcome counts none).
int AberturasFeitas();

}  // namespace vorn::platform

#endif  // VORN_PLATFORM_OPENSSL_PARADA_ABERTURAS_H_
