#ifndef VORN_PLATFORM_OPENSSL_OPENSSL_STARTUP_H_
#define VORN_PLATFORM_OPENSSL_OPENSSL_STARTUP_H_

namespace vorn {

// Loads OpenSSL's "default" and "legacy" providers once per process. The
// legacy one is what opens older PFX files (RC2, 3DES) and computes MD4.
// Safe to call from any thread, any number of times. Returns whether both
// providers are available; without "legacy" only those old algorithms fail,
// each with its own message where it is used.
bool IniciarOpenSSL();

}  // namespace vorn

#endif  // VORN_PLATFORM_OPENSSL_OPENSSL_STARTUP_H_
