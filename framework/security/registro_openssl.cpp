/*
 * Binds the OpenSSL crypt selector and the OpenSSL HTTP selector to factories that create
 * TDFeOpenSSL and TDFeHttpOpenSSL.
 */
#include "framework/security/registro_openssl.h"

#include "framework/security/vorn_dfe_http_openssl.h"
#include "framework/security/vorn_dfe_openssl.h"
#include "framework/vorn_dfe_ssl_classes.h"

namespace vorn {

void RegistrarBibliotecasOpenSSL() {
  RegistrarClasseCrypt(TSSLCryptLib::cryOpenSSL, &CriarInstancia<TDFeSSLCryptClass, TDFeOpenSSL>);
  RegistrarClasseHttp(TSSLHttpLib::httpOpenSSL, &CriarInstancia<TDFeSSLHttpClass, TDFeHttpOpenSSL>);
}

}  // namespace vorn
