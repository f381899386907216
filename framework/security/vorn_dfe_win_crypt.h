#ifndef VORN_FRAMEWORK_SECURITY_VORN_DFE_WIN_CRYPT_H_
#define VORN_FRAMEWORK_SECURITY_VORN_DFE_WIN_CRYPT_H_

#include <istream>
#include <string>

#include "framework/vorn_dfe_ssl_classes.h"
#include "platform/certstore/cert_store.h"

namespace vorn {

// The cryptographic library on the system certificate stores: loads the
// certificate from PFX data, a PFX file or the store by serial number, lists
// and chooses from the store, digests and signs through the stores' key
// providers, and hands out the certificate as a store context and as PFX
// bytes.
class TDFeWinCrypt : public TDFeSSLCryptClass {
 public:
  explicit TDFeWinCrypt(TDFeSSL* ADFeSSL);
  ~TDFeWinCrypt() override;

  const char* ClassName() const override { return "TDFeWinCrypt"; }

  const platform::CertContext* CertContextWinApi() override;
  Bytes CertPFXData() override;
  Bytes CalcHash(std::istream& AStream, TSSLDgst Digest, bool Assina) override;
  bool ValidarHash(std::istream& AStream, TSSLDgst Digest, const Bytes& Hash,
                   bool Assinado) override;
  void CarregarCertificado() override;
  void DescarregarCertificado() override;
  std::string SelecionarCertificado() override;
  void LerCertificadosStore() override;
  bool CarregarCertificadoPublico(const Bytes& DadosX509Base64) override;

  const platform::CertContext* Certificado() const { return FpCertContext.get(); }

 protected:
  void AbrirStore();
  void LerDadosCertificado(TDadosCertificado& ADadosCertificado,
                           const platform::CertContext* ACertContext, bool ComTipo);

  platform::CertContextPtr FpCertContext;
  platform::CertStorePtr FpStore;
  Bytes FpPFXData;
};

// Serial numbers of the smart-card certificates whose password was presented
// in this process, each followed by ",". Shared with the CAPICOM library;
// used from the thread that owns the facades.
std::string& NumerosSerieComPIN();

// Makes the facade create a TDFeWinCrypt for cryWinCrypt.
void RegistrarDFeWinCrypt();

}  // namespace vorn

#endif  // VORN_FRAMEWORK_SECURITY_VORN_DFE_WIN_CRYPT_H_
