#ifndef VORN_PLATFORM_OPENSSL_PKCS12_TRABALHO_H_
#define VORN_PLATFORM_OPENSSL_PKCS12_TRABALHO_H_

#include <openssl/pkcs12.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::platform {

// Opening a PKCS#12 derives keys from the password as many rounds as the
// file asks: for its MAC and for each of its encrypted parts. Nothing but
// the file sets those counts, and nothing checks them before the work is
// done, so they are read from its structure first, before any derivation.
//
// The work is counted in hash rounds: a round of a derivation times the
// hash blocks it yields (a key longer than the hash takes more blocks, an
// HMAC two hashes, a hash of 128-byte blocks counts twice); scrypt counts
// N * r * p. Common tools ask a few thousand rounds per part (OpenSSL 2,048,
// other tools 2,000 to 10,000) and the most eager a few hundred thousand:
// 300,000 on the MAC and both parts, with AES-256 and SHA-256, is 1,500,000.
// The bound lets that through with room, and keeps the worst file it lets
// through to about two seconds of one busy core.
inline constexpr uint64_t kMaximoRodadasPkcs12 = 2'000'000;

// What a PKCS#12 asks, read before any derivation.
struct TrabalhoPkcs12 {
  // Hash rounds of the whole file; saturates instead of wrapping.
  uint64_t rodadas = 0;
  // Each part that derives a key, in the file's order, in the office's
  // words ("a verificação de integridade (MAC)", "a chave privada", "os
  // certificados"), with the count the file gives for it (its iterations,
  // or scrypt's N * r * p).
  struct Parte {
    std::string nome;
    uint64_t contagem = 0;
  };
  std::vector<Parte> partes;
};

TrabalhoPkcs12 MedirTrabalhoPkcs12(const PKCS12* p12);

// What opening `p12` asks when that is more than kMaximoRodadasPkcs12, in
// the office's words ("2147483647 rodadas de derivação da chave para a
// verificação de integridade (MAC), 2048 para a chave privada e 2048 para
// os certificados"); empty when it is within.
std::string TrabalhoExcessivoPkcs12(const PKCS12* p12);

}  // namespace vorn::platform

#endif  // VORN_PLATFORM_OPENSSL_PKCS12_TRABALHO_H_
