#ifndef VORN_FRAMEWORK_SECURITY_REGISTRO_OPENSSL_H_
#define VORN_FRAMEWORK_SECURITY_REGISTRO_OPENSSL_H_

namespace vorn {

// Makes every facade create TDFeOpenSSL for cryOpenSSL and TDFeHttpOpenSSL
// for httpOpenSSL. Call once at start-up, before a facade selects them;
// calling again does no harm.
void RegistrarBibliotecasOpenSSL();

}  // namespace vorn

#endif  // VORN_FRAMEWORK_SECURITY_REGISTRO_OPENSSL_H_
