#ifndef VORN_FRAMEWORK_SECURITY_CRYPTOAPI_HELPERS_H_
#define VORN_FRAMEWORK_SECURITY_CRYPTOAPI_HELPERS_H_

// Free functions over the certificate contexts of the certificate-store
// layer, shared by the cryptographic libraries and the signers: error texts,
// the certificate fields of TDadosCertificado, the hardware test of a key,
// PFX import and export, and the PIN of a smart-card key. Failures raise
// EVornDFeException (EVornDFeExceptionNoPrivateKey for a key that may not be
// exported). A null context gives empty values where noted.

#include <cstdint>
#include <string>

#include "platform/base/datetime.h"
#include "platform/base/text.h"
#include "platform/certstore/cert_store.h"
#include "platform/certstore/crypt_api.h"

namespace vorn {

// A code of 0 stands for the thread's last error.
std::string ErroWinApiEmHexa(uint32_t code);
std::string MensagemErroProvedorCripto(uint32_t code);

// Null context: empty text (or 0 for the date).
std::string NumeroSerieDoContexto(const platform::CertContext* ctx);
std::string GetHashSHA1(const platform::CertContext* ctx);
std::string GetSubjectName(const platform::CertContext* ctx);
std::string GetIssuerName(const platform::CertContext* ctx);
TDateTime DataVencimentoDoContexto(const platform::CertContext* ctx);
// The holder's CNPJ from the subject alternative name, or the CPF inside the
// holder's personal data.
std::string CNPJDasExtensoes(const platform::CertContext* ctx);
std::string DERBase64DoContexto(const platform::CertContext* ctx);

bool CertificadoEmHardware(const platform::CertContext* ctx);
bool ProvedorCSPEmHardware(const platform::CryptProvider& provider);
bool ProvedorCNGEmHardware(const platform::NCryptKey& key);
uint32_t GetCSPProviderParamDWord(const platform::CryptProvider& provider, uint32_t param);
uint32_t GetCNGProviderParamDWord(const platform::NCryptKey& key, const std::string& property);
void GetProviderInfo(const platform::CertContext* ctx, uint32_t& ProviderType,
                     std::string& ProviderName, std::string& ContainerName);

// The store is handed out before the certificate is searched, so it is the
// caller's also when the search fails.
void PFXDataToCertContextWinApi(const Bytes& AData, const Bytes& APass,
                                platform::CertStorePtr& AStore,
                                platform::CertContextPtr& ACertContext);
// The certificate, its chain and its key as PFX bytes under the password.
void ExportCertStoreToPFXData(const platform::CertContext* ctx, const Bytes& APass, Bytes& PFXData);

// Presents (or, with an empty PIN, clears) the PIN of a hardware key.
void DefinirPINCertificado(const platform::CertContext* ctx, const Bytes& Pin, bool GerarExcecao);
void VerificarErroPIN(uint32_t code, bool GerarExcecao);

}  // namespace vorn

#endif  // VORN_FRAMEWORK_SECURITY_CRYPTOAPI_HELPERS_H_
