#ifndef VORN_TESTS_SUPPORT_UNBOUND_SECRET_H_
#define VORN_TESTS_SUPPORT_UNBOUND_SECRET_H_

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <string>

#include "platform/base/text.h"

namespace vorn::testing {

// A value sealed the way settings files were written before each value was
// bound to its setting: kind byte 1, nonce, cipher text, tag, with only the
// kind byte authenticated; `key` is the 32 bytes of an installation key file.
inline std::string SealUnbound(const std::string& key, const std::string& plain) {
  std::string out(1, '\x01');
  std::string nonce(12, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), 12);
  out += nonce;
  std::string cipher(plain.size(), '\0');
  std::string tag(16, '\0');
  unsigned char fin[16];
  int len = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                     reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(nonce.data()));
  EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(out.data()), 1);
  if (!plain.empty())
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &len,
                      reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx, fin, &len);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
  EVP_CIPHER_CTX_free(ctx);
  return EncodeBase64(out + cipher + tag);
}

}  // namespace vorn::testing

#endif  // VORN_TESTS_SUPPORT_UNBOUND_SECRET_H_
