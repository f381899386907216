#include "framework/security/certificado_http.h"

#include <openssl/rand.h>

#include <mutex>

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

// The context's bytes made once for all its requests: made anew (with a
// fresh password) for each, the TLS layer would open each anew.
struct Exportado {
  Bytes der;
  const platform::KeySlot* chave = nullptr;
  TCertificadoHttp cert;
};

std::mutex g_exportado_mutex;
Exportado g_exportado;

}  // namespace

TCertificadoHttp CertificadoClienteHttp(TDFeSSL& ADFeSSL) {
  TCertificadoHttp cert;
  if (!ADFeSSL.UseCertificateHTTP()) return cert;
  if (const platform::CertContext* ctx = ADFeSSL.CertContextWinApi()) {
    std::lock_guard<std::mutex> trava(g_exportado_mutex);
    if (!g_exportado.cert.PFX.empty() && g_exportado.der == ctx->Encoded() &&
        g_exportado.chave == ctx->key().get())
      return g_exportado.cert;
    cert.Senha = SenhaDescartavel();
    if (!platform::ContextToTlsPkcs12(*ctx, cert.Senha, &cert.PFX)) {
      throw EVornDFeException(
          "Falha ao obter a Chave Privada do Certificado para comunicação segura. Erro: " +
          ErroWinApiEmHexa(0));
    }
    g_exportado = {ctx->Encoded(), ctx->key().get(), cert};
    return cert;
  }
  // A library without certificate context hands over its PKCS#12 bytes.
  cert.PFX = ADFeSSL.SSLCryptClass()->CertPFXData();
  cert.Senha = ADFeSSL.Senha();
  return cert;
}

}  // namespace vorn
