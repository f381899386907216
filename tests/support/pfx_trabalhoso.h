#ifndef VORN_TESTS_SUPPORT_PFX_TRABALHOSO_H_
#define VORN_TESTS_SUPPORT_PFX_TRABALHOSO_H_

// A PFX that asks a chosen number of key-derivation rounds for its MAC, its
// key or its certificates, made from a whole one without running any of
// them: the counts are written into its structure, and the MAC is made again
// (with its own, small count) where a part changed. A file that asks 2^31 - 1
// rounds cannot be made by the openssl command in a test's time: it would
// run them. So too a key nested in a bag of bags, which no tool makes. Nothing of its content is
// encrypted again, so a part whose count changed no longer opens; it is never meant to.

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace vorn::test {

enum class ParteDoPfx { kMac, kChave, kCertificados };
enum class CifraDoPfx {
  kAes256Sha256,   // PBES2 with PBKDF2, as OpenSSL 3 makes them
  kTripleDesSha1,  // PKCS#12 PBE, as older tools make them
  kScrypt,         // PBES2 with scrypt: `contagem` is p, with N 2^14 and r 8
};

struct PedidoDoPfx {
  ParteDoPfx parte;
  uint64_t contagem;
  CifraDoPfx cifra = CifraDoPfx::kAes256Sha256;
};

namespace pfx_trabalhoso_detalhe {

struct Liberar {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
  void operator()(X509_ALGOR* a) const { X509_ALGOR_free(a); }
  void operator()(STACK_OF(PKCS7) * s) const { sk_PKCS7_pop_free(s, PKCS7_free); }
  void operator()(STACK_OF(PKCS12_SAFEBAG) * s) const {
    sk_PKCS12_SAFEBAG_pop_free(s, PKCS12_SAFEBAG_free);
  }
};

inline void Exigir(bool ok, const char* o_que = "montagem") {
  if (!ok) throw std::runtime_error(std::string("pfx_trabalhoso: ") + o_que);
}

inline std::unique_ptr<X509_ALGOR, Liberar> Algoritmo(const PedidoDoPfx& p) {
  X509_ALGOR* a = nullptr;
  switch (p.cifra) {
    case CifraDoPfx::kAes256Sha256:
      a = PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), static_cast<int>(p.contagem), nullptr, 0, nullptr,
                            NID_hmacWithSHA256);
      break;
    case CifraDoPfx::kTripleDesSha1:
      a = PKCS5_pbe_set(NID_pbe_WithSHA1And3_Key_TripleDES_CBC, static_cast<int>(p.contagem),
                        nullptr, 0);
      break;
    case CifraDoPfx::kScrypt:
      a = PKCS5_pbe2_set_scrypt(EVP_aes_256_cbc(), nullptr, 0, nullptr, 16384, 8, p.contagem);
      break;
  }
  Exigir(a != nullptr, "algoritmo");
  return std::unique_ptr<X509_ALGOR, Liberar>(a);
}

}  // namespace pfx_trabalhoso_detalhe

// `der` (a whole PFX whose MAC `senha` opens) asking what `pedidos` say.
inline std::string PfxPedindo(const std::string& der, std::initializer_list<PedidoDoPfx> pedidos,
                              const std::string& senha) {
  using namespace pfx_trabalhoso_detalhe;
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<PKCS12, Liberar> original(d2i_PKCS12(nullptr, &p, static_cast<long>(der.size())));
  Exigir(original != nullptr, "PFX");
  std::unique_ptr<STACK_OF(PKCS7), Liberar> partes(PKCS12_unpack_authsafes(original.get()));
  Exigir(partes != nullptr, "partes");
  for (const PedidoDoPfx& pedido : pedidos) {
    if (pedido.parte == ParteDoPfx::kMac) continue;
    const auto novo = Algoritmo(pedido);
    for (int i = 0; i < sk_PKCS7_num(partes.get()); ++i) {
      PKCS7* p7 = sk_PKCS7_value(partes.get(), i);
      const int tipo = OBJ_obj2nid(p7->type);
      if (pedido.parte == ParteDoPfx::kCertificados && tipo == NID_pkcs7_encrypted) {
        Exigir(X509_ALGOR_copy(p7->d.encrypted->enc_data->algorithm, novo.get()) == 1, "copia");
      } else if (pedido.parte == ParteDoPfx::kChave && tipo == NID_pkcs7_data) {
        std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), Liberar> bolsas(PKCS12_unpack_p7data(p7));
        Exigir(bolsas != nullptr, "bolsas");
        for (int j = 0; j < sk_PKCS12_SAFEBAG_num(bolsas.get()); ++j) {
          PKCS12_SAFEBAG* b = sk_PKCS12_SAFEBAG_value(bolsas.get(), j);
          if (PKCS12_SAFEBAG_get_nid(b) != NID_pkcs8ShroudedKeyBag) continue;
          X509_ALGOR* alg = nullptr;
          X509_SIG_getm(const_cast<X509_SIG*>(PKCS12_SAFEBAG_get0_pkcs8(b)), &alg, nullptr);
          Exigir(X509_ALGOR_copy(alg, novo.get()) == 1, "copia");
        }
        PKCS7* refeita = PKCS12_pack_p7data(bolsas.get());
        Exigir(refeita != nullptr, "parte");
        sk_PKCS7_set(partes.get(), i, refeita);
        PKCS7_free(p7);
      }
    }
  }
  std::unique_ptr<PKCS12, Liberar> novo(PKCS12_init(NID_pkcs7_data));
  Exigir(novo != nullptr && PKCS12_pack_authsafes(novo.get(), partes.get()) == 1, "empacotar");
  Exigir(PKCS12_set_mac(novo.get(), senha.c_str(), -1, nullptr, 0, 2048, EVP_sha256()) == 1, "MAC");
  for (const PedidoDoPfx& pedido : pedidos) {
    if (pedido.parte != ParteDoPfx::kMac) continue;
    const ASN1_INTEGER* iter = nullptr;
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &iter, novo.get());
    Exigir(iter != nullptr &&
               ASN1_INTEGER_set_uint64(const_cast<ASN1_INTEGER*>(iter), pedido.contagem) == 1,
           "contagem do MAC");
  }
  unsigned char* saida = nullptr;
  const int n = i2d_PKCS12(novo.get(), &saida);
  Exigir(n > 0, "DER");
  std::string bytes(reinterpret_cast<char*>(saida), static_cast<size_t>(n));
  OPENSSL_free(saida);
  return bytes;
}

namespace pfx_trabalhoso_detalhe {

inline std::string Der(const PKCS12_SAFEBAG* b) {
  unsigned char* out = nullptr;
  const int n = i2d_PKCS12_SAFEBAG(b, &out);
  Exigir(n > 0);
  std::string der(reinterpret_cast<char*>(out), static_cast<size_t>(n));
  OPENSSL_free(out);
  return der;
}

// A DER header for `tag` over `n` bytes.
inline std::string Cabeca(unsigned char tag, size_t n) {
  std::string h(1, static_cast<char>(tag));
  if (n < 0x80) return h + static_cast<char>(n);
  std::string len;
  for (size_t v = n; v > 0; v >>= 8) len.insert(len.begin(), static_cast<char>(v & 0xFF));
  return h + static_cast<char>(0x80 | len.size()) + len;
}

// A safeContentsBag that holds `dentro`: the library makes none.
inline PKCS12_SAFEBAG* BolsaDeBolsas(const PKCS12_SAFEBAG* dentro) {
  const std::string oid("\x06\x0B\x2A\x86\x48\x86\xF7\x0D\x01\x0C\x0A\x01\x06", 13);
  const std::string conteudo = Der(dentro);
  const std::string seq = Cabeca(0x30, conteudo.size()) + conteudo;
  const std::string valor = Cabeca(0xA0, seq.size()) + seq;
  const std::string bolsa = Cabeca(0x30, oid.size() + valor.size()) + oid + valor;
  const auto* p = reinterpret_cast<const unsigned char*>(bolsa.data());
  PKCS12_SAFEBAG* b = d2i_PKCS12_SAFEBAG(nullptr, &p, static_cast<long>(bolsa.size()));
  Exigir(b != nullptr);
  return b;
}

// The key of `bolsa` asking `rodadas` of PKCS#12 triple DES.
inline void Reescrever(PKCS12_SAFEBAG* bolsa, uint64_t rodadas) {
  X509_ALGOR* alg = nullptr;
  X509_SIG_getm(const_cast<X509_SIG*>(PKCS12_SAFEBAG_get0_pkcs8(bolsa)), &alg, nullptr);
  X509_ALGOR* nova = PKCS5_pbe_set(NID_pbe_WithSHA1And3_Key_TripleDES_CBC, 1, nullptr, 0);
  Exigir(nova != nullptr);
  PBEPARAM* param =
      static_cast<PBEPARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), nova->parameter));
  Exigir(param != nullptr && ASN1_INTEGER_set_uint64(param->iter, rodadas) == 1);
  Exigir(ASN1_TYPE_pack_sequence(ASN1_ITEM_rptr(PBEPARAM), param, &nova->parameter) != nullptr);
  PBEPARAM_free(param);
  Exigir(X509_ALGOR_copy(alg, nova) == 1);
  X509_ALGOR_free(nova);
}

}  // namespace pfx_trabalhoso_detalhe

// The key and certificate of `pfx` (which `senha` opens) made again with the
// key in a bag of bags (safeContentsBag), asking `rodadas` for the key (past
// 2,048 written into it, never run: that key no longer decrypts); the key
// goes in a part in clear, or inside the part encrypted with the
// certificate, where only its decryption shows it.
inline std::string PfxComChaveAninhada(const std::string& pfx, const std::string& senha,
                                       uint64_t rodadas, bool cifrada) {
  using namespace pfx_trabalhoso_detalhe;
  EVP_PKEY* chave = nullptr;
  X509* cert = nullptr;
  const auto* p = reinterpret_cast<const unsigned char*>(pfx.data());
  PKCS12* original = d2i_PKCS12(nullptr, &p, static_cast<long>(pfx.size()));
  Exigir(original != nullptr && PKCS12_parse(original, senha.c_str(), &chave, &cert, nullptr) == 1);
  PKCS12_free(original);
  PKCS8_PRIV_KEY_INFO* p8 = EVP_PKEY2PKCS8(chave);
  const bool escrita = rodadas > 2048;
  PKCS12_SAFEBAG* bolsa_chave =
      PKCS12_SAFEBAG_create_pkcs8_encrypt(NID_pbe_WithSHA1And3_Key_TripleDES_CBC, senha.c_str(), -1,
                                          nullptr, 0, escrita ? 1 : static_cast<int>(rodadas), p8);
  Exigir(bolsa_chave != nullptr);
  // A count past what a test may run is written, not run: that key no
  // longer decrypts.
  if (escrita) Reescrever(bolsa_chave, rodadas);
  PKCS12_SAFEBAG* aninhada = BolsaDeBolsas(bolsa_chave);
  PKCS12_SAFEBAG_free(bolsa_chave);
  PKCS12_SAFEBAG* bolsa_cert = PKCS12_SAFEBAG_create_cert(cert);
  Exigir(bolsa_cert != nullptr);

  STACK_OF(PKCS7)* partes = sk_PKCS7_new_null();
  STACK_OF(PKCS12_SAFEBAG)* certs = sk_PKCS12_SAFEBAG_new_null();
  STACK_OF(PKCS12_SAFEBAG)* chaves = sk_PKCS12_SAFEBAG_new_null();
  sk_PKCS12_SAFEBAG_push(certs, bolsa_cert);
  sk_PKCS12_SAFEBAG_push(cifrada ? certs : chaves, aninhada);
  sk_PKCS7_push(partes, PKCS12_pack_p7encdata(NID_pbe_WithSHA1And3_Key_TripleDES_CBC, senha.c_str(),
                                              -1, nullptr, 0, 2048, certs));
  if (!cifrada) sk_PKCS7_push(partes, PKCS12_pack_p7data(chaves));
  PKCS12* novo = PKCS12_init(NID_pkcs7_data);
  Exigir(novo != nullptr && PKCS12_pack_authsafes(novo, partes) == 1 &&
         PKCS12_set_mac(novo, senha.c_str(), -1, nullptr, 0, 2048, EVP_sha256()) == 1);
  unsigned char* out = nullptr;
  const int n = i2d_PKCS12(novo, &out);
  Exigir(n > 0);
  std::string der(reinterpret_cast<char*>(out), static_cast<size_t>(n));
  OPENSSL_free(out);
  PKCS12_free(novo);
  sk_PKCS7_pop_free(partes, PKCS7_free);
  sk_PKCS12_SAFEBAG_pop_free(certs, PKCS12_SAFEBAG_free);
  sk_PKCS12_SAFEBAG_pop_free(chaves, PKCS12_SAFEBAG_free);
  PKCS8_PRIV_KEY_INFO_free(p8);
  EVP_PKEY_free(chave);
  X509_free(cert);
  return der;
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_PFX_TRABALHOSO_H_
