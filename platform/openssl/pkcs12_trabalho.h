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
// The work is counted in hash rounds of SHA-256: a round of a derivation
// times the hash blocks it yields (a key longer than the hash takes more
// blocks, an HMAC two hashes), each weighed by what its hash costs beside
// SHA-256 (Whirlpool ten times as much); scrypt counts N * r * p, each weighed as four. Common
// tools ask a few thousand rounds per part (OpenSSL 2,048, other tools 2,000
// to 10,000); `openssl pkcs12 -export` writes any count it is given, and
// with 5,000,000 on the MAC and both parts its dearest choices (a Whirlpool
// MAC, PBE-SHA1-3DES parts) ask 80,000,000. The bound lets every such file
// through; the worst one takes about fifteen seconds of a core, a wait that
// a stop cuts short (pkcs12_abertura.h).
inline constexpr uint64_t kMaximoRodadasPkcs12 = 100'000'000;

// One derivation a PKCS#12 asks: the count the file gives for it (its
// iterations, or scrypt's N * r * p) and its cost in hash rounds.
struct DerivacaoPkcs12 {
  uint64_t contagem = 0, rodadas = 0;
};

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

// What the whole file asks as its structure shows it: the MAC, the
// encrypted parts and the keys of the parts in clear. A key inside an
// encrypted part is seen only once that part is decrypted.
TrabalhoPkcs12 MedirTrabalhoPkcs12(const PKCS12* p12);

// The MAC's derivation; nothing when the file has none or names a hash the
// library lacks (which fails before deriving).
DerivacaoPkcs12 DerivacaoDoMac(const PKCS12* p12);
// The derivation of a part or key encrypted with `alg`; nothing for what
// the library cannot decode (which fails before deriving).
DerivacaoPkcs12 DerivacaoDaCifra(const X509_ALGOR* alg);
// The parts' names, in the office's words.
extern const char kParteMac[];
extern const char kParteChave[];
extern const char kParteCertificados[];
// Adds `d`, of the part `parte`, to `t`.
void SomarParte(TrabalhoPkcs12& t, const char* parte, const DerivacaoPkcs12& d);
// `t` in the office's words ("2147483647 rodadas de derivação da chave para
// a verificação de integridade (MAC), 2048 para a chave privada e 2048 para
// os certificados").
std::string DescreverTrabalho(const TrabalhoPkcs12& t);

// What opening `p12` asks (DescreverTrabalho) when its structure shows more
// than kMaximoRodadasPkcs12; empty when it is within.
std::string TrabalhoExcessivoPkcs12(const PKCS12* p12);

}  // namespace vorn::platform

#endif  // VORN_PLATFORM_OPENSSL_PKCS12_TRABALHO_H_
