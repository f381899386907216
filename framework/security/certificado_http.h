#ifndef VORN_FRAMEWORK_SECURITY_CERTIFICADO_HTTP_H_
#define VORN_FRAMEWORK_SECURITY_CERTIFICADO_HTTP_H_

#include "platform/base/text.h"

namespace vorn {

class TDFeSSL;

// The TLS client certificate of a post, as the HTTP engine takes it: the
// PKCS#12 bytes and their password. Empty bytes mean no certificate.
struct TCertificadoHttp {
  Bytes PFX;
  Bytes Senha;
  bool Vazio() const { return PFX.empty(); }
};

// The certificate the facade's posts present: none when UseCertificateHTTP
// is off; otherwise the facade's certificate (loaded first when needed),
// taken from its certificate context, or from its PKCS#12 bytes when the
// cryptographic library has no context.
TCertificadoHttp CertificadoClienteHttp(TDFeSSL& ADFeSSL);

}  // namespace vorn

#endif  // VORN_FRAMEWORK_SECURITY_CERTIFICADO_HTTP_H_
