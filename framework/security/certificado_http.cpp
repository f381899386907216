#include "framework/security/certificado_http.h"

#include "framework/vorn_dfe_ssl.h"

namespace vorn {

TCertificadoHttp CertificadoClienteHttp(TDFeSSL& ADFeSSL) {
  TCertificadoHttp cert;
  if (!ADFeSSL.UseCertificateHTTP()) return cert;
  ADFeSSL.CarregarCertificadoSeNecessario();
  cert.PFX = ADFeSSL.SSLCryptClass()->CertPFXData();
  cert.Senha = ADFeSSL.Senha();
  return cert;
}

}  // namespace vorn
