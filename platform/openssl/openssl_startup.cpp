#include "platform/openssl/openssl_startup.h"

#include <openssl/crypto.h>
#include <openssl/provider.h>

#include <cstdlib>
#include <mutex>

namespace vorn {

namespace {

OSSL_PROVIDER* g_default = nullptr;
OSSL_PROVIDER* g_legacy = nullptr;

// Registered after OpenSSL's own clean-up, so it runs before it.
void DescarregarProvedores() {
  if (g_legacy != nullptr) OSSL_PROVIDER_unload(g_legacy);
  if (g_default != nullptr) OSSL_PROVIDER_unload(g_default);
  g_legacy = g_default = nullptr;
}

}  // namespace

bool IniciarOpenSSL() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    // Loading any provider explicitly switches off the implicit default one,
    // so both are loaded here. They stay loaded until the process exits.
    g_default = OSSL_PROVIDER_load(nullptr, "default");
    g_legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    ok = g_default != nullptr && g_legacy != nullptr;
    std::atexit(DescarregarProvedores);
  });
  return ok;
}

}  // namespace vorn
