#ifndef VORN_TESTS_FRAMEWORK_SECURITY_FACADE_DO_KIT_H_
#define VORN_TESTS_FRAMEWORK_SECURITY_FACADE_DO_KIT_H_

// The facade the signing tests start from: the OpenSSL cryptographic library,
// the kit's company certificate and the given signature library and digest.

#include <memory>

#include "framework/security/dfe_ssl_xml_sign_libxml2.h"
#include "framework/security/dfe_ssl_xml_sign_msxml.h"
#include "framework/security/registro_openssl.h"
#include "framework/vorn_dfe_ssl.h"
#include "tests/support/cert_kit.h"

namespace vorn::testing {

inline std::unique_ptr<TDFeSSL> FacadeDoKit(TSSLXmlSignLib lib,
                                            TSSLDgst dgst = TSSLDgst::dgstSHA1) {
  RegistrarBibliotecasOpenSSL();
  RegistrarAssinadoresXml();
  RegistrarAssinadoresMsXml();
  auto ssl = std::make_unique<TDFeSSL>();
  ssl->SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  ssl->SetSSLXmlSignLib(lib);
  ssl->SetSSLDgst(dgst);
  ssl->SetArquivoPFX(TestCertKit().Path("cnpj.pfx"));
  ssl->SetSenha(CertKit::kPassword);
  return ssl;
}

}  // namespace vorn::testing

#endif  // VORN_TESTS_FRAMEWORK_SECURITY_FACADE_DO_KIT_H_
