#ifndef VORN_FRAMEWORK_SECURITY_VORN_DFE_CAPICOM_H_
#define VORN_FRAMEWORK_SECURITY_VORN_DFE_CAPICOM_H_

#include <memory>
#include <string>

#include "framework/security/vorn_dfe_win_crypt.h"
#include "platform/capicom/capicom.h"

namespace vorn {

// The cryptographic library of the CAPICOM combination (cryCapicom): loads
// the certificate as TDFeWinCrypt does, then again as a CAPICOM certificate
// kept in a memory store, which the MSXML signer with CAPICOM signs with.
// Takes the certificate from the store by serial number or from a PFX file;
// PFX bytes alone are refused.
class TDFeCapicom : public TDFeWinCrypt {
 public:
  explicit TDFeCapicom(TDFeSSL* ADFeSSL);
  ~TDFeCapicom() override;

  const char* ClassName() const override { return "TDFeCapicom"; }

  void CarregarCertificado() override;
  void DescarregarCertificado() override;
  std::string SelecionarCertificado() override;

  // The CAPICOM objects of the loaded certificate; null when none. The
  // store context stays available as CertContextWinApi.
  const platform::capicom::CertificatePtr& Certificado() const { return FCertificado; }
  const std::shared_ptr<platform::capicom::Store>& Store() const { return FCertStoreMem; }

 protected:
  // The holder's CNPJ: every digit of the value of the first
  // "2.16.76.1.3.3" entry of the formatted extensions.
  std::string CNPJDasExtensoesCapicom() const;

 private:
  platform::capicom::CertificatePtr FCertificado;
  std::shared_ptr<platform::capicom::Store> FCertStoreMem;
};

// Makes the facade create a TDFeCapicom for cryCapicom.
void RegistrarDFeCapicom();

}  // namespace vorn

#endif  // VORN_FRAMEWORK_SECURITY_VORN_DFE_CAPICOM_H_
