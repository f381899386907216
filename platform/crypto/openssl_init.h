#ifndef VORN_PLATFORM_CRYPTO_OPENSSL_INIT_H_
#define VORN_PLATFORM_CRYPTO_OPENSSL_INIT_H_

#include <string>

namespace vorn::platform {

// Starts OpenSSL once per process with the "default" and "legacy" providers,
// so that older PKCS#12 files (RC2-40) and MD4 keep working. Safe to call
// from any thread, any number of times.
void EnsureOpenSslStarted();

// True when the legacy provider could be loaded by EnsureOpenSslStarted.
bool OpenSslLegacyAvailable();

// Text of the library's error queue (oldest first, "; " between entries),
// and empties the queue. Empty when the library reported nothing.
std::string TakeOpenSslErrors();

}  // namespace vorn::platform

#endif  // VORN_PLATFORM_CRYPTO_OPENSSL_INIT_H_
