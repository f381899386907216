#include "framework/security/certificado_http.h"

#include <openssl/rand.h>

#include "framework/security/cryptoapi_helpers.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "platform/certstore/tls_identity.h"

namespace vorn {

namespace {

// The bytes live only in memory between here and the TLS layer; a fresh
// password keeps the user's out of them.
Bytes SenhaDescartavel() {
  unsigned char bruto[16];
  if (RAND_bytes(bruto, sizeof bruto) != 1) {
    throw EVornDFeException("Falha ao gerar senha temporária do certificado");
  }
  return BytesToHex(std::string(reinterpret_cast<char*>(bruto), sizeof bruto));
}

}  // namespace

TCertificadoHttp CertificadoClienteHttp(TDFeSSL& ADFeSSL) {
  TCertificadoHttp cert;
  if (!ADFeSSL.UseCertificateHTTP()) return cert;
  if (const platform::CertContext* ctx = ADFeSSL.CertContextWinApi()) {
    cert.Senha = SenhaDescartavel();
    if (!platform::ContextToTlsPkcs12(*ctx, cert.Senha, &cert.PFX)) {
      throw EVornDFeException(
          "Falha ao obter a Chave Privada do Certificado para comunicação segura. Erro: " +
          ErroWinApiEmHexa(0));
    }
    return cert;
  }
  // A library without certificate context hands over its PKCS#12 bytes.
  cert.PFX = ADFeSSL.SSLCryptClass()->CertPFXData();
  cert.Senha = ADFeSSL.Senha();
  return cert;
}

}  // namespace vorn
