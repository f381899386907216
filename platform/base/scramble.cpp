/*
 * XORs each byte with the repeating key, leaving a byte as it is where it equals its key byte.
 */
#include "platform/base/scramble.h"

namespace vorn {

std::string EmbaralharComChave(std::string_view texto, std::string_view chave) {
  std::string out(texto);
  if (chave.empty()) return out;
  for (size_t i = 0; i < out.size(); ++i) {
    const char k = chave[i % chave.size()];
    if (out[i] != k) out[i] = static_cast<char>(out[i] ^ k);
  }
  return out;
}

}  // namespace vorn
