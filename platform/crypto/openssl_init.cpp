#include "platform/crypto/openssl_init.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/provider.h>

#include <mutex>

namespace vorn::platform {

namespace {

std::once_flag g_once;
bool g_legacy = false;

void Start() {
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
  // Loading any provider by hand switches off the implicit "default" one, so
  // both are loaded. The handles stay loaded for the life of the process.
  OSSL_PROVIDER_load(nullptr, "default");
  g_legacy = OSSL_PROVIDER_load(nullptr, "legacy") != nullptr;
  ERR_clear_error();
}

}  // namespace

void EnsureOpenSslStarted() { std::call_once(g_once, Start); }

bool OpenSslLegacyAvailable() {
  EnsureOpenSslStarted();
  return g_legacy;
}

std::string TakeOpenSslErrors() {
  std::string text;
  unsigned long code;
  while ((code = ERR_get_error()) != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    if (!text.empty()) text += "; ";
    text += buf;
  }
  return text;
}

}  // namespace vorn::platform
