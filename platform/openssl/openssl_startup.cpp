#include "platform/openssl/openssl_startup.h"

#include <openssl/crypto.h>
#include <openssl/provider.h>

#include <mutex>

namespace vorn {

bool IniciarOpenSSL() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    // Loading any provider explicitly switches off the implicit default one,
    // so both are loaded here. They stay loaded for the life of the process.
    OSSL_PROVIDER* def = OSSL_PROVIDER_load(nullptr, "default");
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    ok = def != nullptr && legacy != nullptr;
  });
  return ok;
}

}  // namespace vorn
