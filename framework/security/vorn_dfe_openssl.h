#ifndef VORN_FRAMEWORK_SECURITY_VORN_DFE_OPENSSL_H_
#define VORN_FRAMEWORK_SECURITY_VORN_DFE_OPENSSL_H_

#include <openssl/types.h>

#include <istream>
#include <string>

#include "framework/vorn_dfe_ssl_classes.h"
#include "platform/certstore/cert_store.h"
#include "platform/openssl/openssl_handles.h"

namespace vorn {

// Cryptographic library on OpenSSL: the certificate comes only from PKCS#12
// bytes or a PFX file opened with the facade's password; digests and RSA
// PKCS#1 v1.5 signatures are OpenSSL's. It has no certificate store.
class TDFeOpenSSL : public TDFeSSLCryptClass {
 public:
  explicit TDFeOpenSSL(TDFeSSL* ADFeSSL);
  ~TDFeOpenSSL() override;

  const char* ClassName() const override { return "TDFeOpenSSL"; }

  // The PFX imported into the certificate-store layer, once per load, for
  // the transports and signers that take a store context.
  const platform::CertContext* CertContextWinApi() override;
  Bytes CalcHash(std::istream& AStream, TSSLDgst Digest, bool Assina) override;
  bool ValidarHash(std::istream& AStream, TSSLDgst Digest, const Bytes& Hash,
                   bool Assinado) override;
  // A file named by ArquivoPFX wins over DadosPFX: its bytes replace them.
  void CarregarCertificado() override;
  void DescarregarCertificado() override;
  // Loads a certificate without private key; false when the text is not one.
  bool CarregarCertificadoPublico(const Bytes& DadosX509Base64) override;

  // The loaded (or public) certificate; null when none.
  X509* Certificado() const { return FCert.get(); }

 private:
  bool LerPFX(const Bytes& DadosPFX);
  void LerDadosCertificado(X509* cert);
  void LiberarChave();
  void LiberarCertificado();

  platform::CertStorePtr FStoreWinApi;
  platform::CertContextPtr FCertContextWinApi;
  EvpPkeyPtr FPrivKey;
  X509Ptr FCert;
};

}  // namespace vorn

#endif  // VORN_FRAMEWORK_SECURITY_VORN_DFE_OPENSSL_H_
