/*
 * Hashes with OpenSSL's one-shot EVP_Digest and raises Exception when the library reports a
 * failure.
 */
#include "platform/crypto/digest.h"

#include <openssl/evp.h>

#include "platform/base/exception.h"

namespace vorn {

Bytes Sha1(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), md, &len, EVP_sha1(), nullptr) != 1) {
    throw Exception("Falha ao calcular o resumo SHA-1");
  }
  // Only the len bytes that EVP_Digest filled are returned, not the whole buffer.
  return Bytes(reinterpret_cast<const char*>(md), len);
}

}  // namespace vorn
