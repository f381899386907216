#include "platform/openssl/pkcs12_trabalho.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <limits>

#include "platform/base/owned_handle.h"
#include "platform/openssl/openssl_handles.h"
#include "platform/openssl/openssl_startup.h"

namespace vorn::platform {

namespace {

constexpr uint64_t kSaturado = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kPesoMaximo = 10;

uint64_t Vezes(uint64_t a, uint64_t b) {
  if (a != 0 && b > kSaturado / a) return kSaturado;
  return a * b;
}

uint64_t Mais(uint64_t a, uint64_t b) { return b > kSaturado - a ? kSaturado : a + b; }

// What one unit of scrypt's N * r * p costs, in hashes of SHA-256: two
// Salsa20/8 mixes of 64 bytes each way through its table. Measured with
// OpenSSL 3 on one core (bench_platform's BM_Scrypt), it is 2 where the
// table fits the cache and up to 4 at the largest table the library allows
// with other work on the memory: weighed as the dearest.
constexpr uint64_t kPesoScrypt = 4;

// A count as the file gives it: absent is the default 1; negative or past
// 64 bits asks more than any bound.
uint64_t Contagem(const ASN1_INTEGER* n) {
  if (n == nullptr) return 1;
  uint64_t v = 0;
  if (ASN1_INTEGER_get_uint64(&v, n) != 1) {
    ERR_clear_error();
    return kSaturado;
  }
  return v;
}

// What one hash of a derivation round costs, in hashes of SHA-256 (SHA-1
// alike), as measured with OpenSSL 3 on one core: a 128-byte block costs
// more, and some hashes a file may name cost many times as much. A hash not
// in the table counts as the dearest.
uint64_t PesoDoHash(const EVP_MD* md) {
  static constexpr struct {
    int nid;
    uint64_t peso;
  } kPesos[] = {
      {NID_sha1, 1},       {NID_sha224, 1},     {NID_sha256, 1},     {NID_md5, 2},
      {NID_md4, 2},        {NID_sha384, 3},     {NID_sha512, 3},     {NID_sha512_224, 3},
      {NID_sha512_256, 3}, {NID_blake2s256, 2}, {NID_blake2b512, 3}, {NID_ripemd160, 3},
      {NID_sm3, 5},        {NID_sha3_224, 6},   {NID_sha3_256, 6},   {NID_sha3_384, 6},
      {NID_sha3_512, 6},   {NID_shake128, 6},   {NID_shake256, 6},   {NID_whirlpool, 10},
  };
  const int nid = EVP_MD_get_type(md);
  for (const auto& p : kPesos)
    if (p.nid == nid) return p.peso;
  return kPesoMaximo;
}

// Hash blocks that `bytes` of output take with `md`.
uint64_t Blocos(int bytes, const EVP_MD* md) {
  const int tamanho = EVP_MD_get_size(md);
  if (bytes <= 0 || tamanho <= 0) return 0;
  return static_cast<uint64_t>((bytes + tamanho - 1) / tamanho);
}

// PBES2: PBKDF2 (an HMAC per round and block) or scrypt.
DerivacaoPkcs12 PBES2(const X509_ALGOR* alg) {
  OwnedHandle<PBE2PARAM, PBE2PARAM_free> pbe2(static_cast<PBE2PARAM*>(
      ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), alg->parameter)));
  // What the library cannot decode it refuses before deriving anything.
  if (!pbe2 || pbe2->keyfunc == nullptr || pbe2->encryption == nullptr) return {};
  const EVP_CIPHER* cifra = EVP_get_cipherbyobj(pbe2->encryption->algorithm);
  const int chave = cifra != nullptr ? EVP_CIPHER_get_key_length(cifra) : 32;
  const int kdf = OBJ_obj2nid(pbe2->keyfunc->algorithm);
  if (kdf == NID_id_scrypt) {
    OwnedHandle<SCRYPT_PARAMS, SCRYPT_PARAMS_free> s(static_cast<SCRYPT_PARAMS*>(
        ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(SCRYPT_PARAMS), pbe2->keyfunc->parameter)));
    if (!s) return {};
    const uint64_t custo = Vezes(Vezes(Contagem(s->costParameter), Contagem(s->blockSize)),
                                 Contagem(s->parallelizationParameter));
    return {custo, Vezes(custo, kPesoScrypt)};
  }
  if (kdf != NID_id_pbkdf2) return {};
  OwnedHandle<PBKDF2PARAM, PBKDF2PARAM_free> p(static_cast<PBKDF2PARAM*>(
      ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbe2->keyfunc->parameter)));
  if (!p) return {};
  const int prf = p->prf != nullptr ? OBJ_obj2nid(p->prf->algorithm) : NID_hmacWithSHA1;
  int md_nid = NID_undef;
  if (EVP_PBE_find(EVP_PBE_TYPE_PRF, prf, nullptr, &md_nid, nullptr) != 1) return {};
  const EVP_MD* md = EVP_get_digestbynid(md_nid);
  if (md == nullptr) return {};
  const uint64_t n = Contagem(p->iter);
  // Two hashes a round: the HMAC's inner and outer.
  return {n, Vezes(n, Blocos(chave, md) * 2 * PesoDoHash(md))};
}

// PKCS#12 and PKCS#5 v1 PBE: one derivation for the key and one for the IV.
DerivacaoPkcs12 PBE(int nid, const X509_ALGOR* alg) {
  int cifra_nid = NID_undef, md_nid = NID_undef;
  if (EVP_PBE_find(EVP_PBE_TYPE_OUTER, nid, &cifra_nid, &md_nid, nullptr) != 1) return {};
  const EVP_MD* md = EVP_get_digestbynid(md_nid);
  if (md == nullptr) return {};
  OwnedHandle<PBEPARAM, PBEPARAM_free> p(
      static_cast<PBEPARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), alg->parameter)));
  if (!p) return {};
  const EVP_CIPHER* cifra = EVP_get_cipherbynid(cifra_nid);
  const uint64_t blocos = cifra != nullptr ? Blocos(EVP_CIPHER_get_key_length(cifra), md) +
                                                 Blocos(EVP_CIPHER_get_iv_length(cifra), md)
                                           : 2;
  const uint64_t n = Contagem(p->iter);
  return {n, Vezes(n, blocos * PesoDoHash(md))};
}

}  // namespace

DerivacaoPkcs12 DerivacaoDaCifra(const X509_ALGOR* alg) {
  if (alg == nullptr || alg->algorithm == nullptr) return {};
  const int nid = OBJ_obj2nid(alg->algorithm);
  return nid == NID_pbes2 ? PBES2(alg) : PBE(nid, alg);
}

DerivacaoPkcs12 DerivacaoDoMac(const PKCS12* p12) {
  if (p12 == nullptr || !PKCS12_mac_present(p12)) return {};
  const X509_ALGOR* alg = nullptr;
  const ASN1_INTEGER* iter = nullptr;
  PKCS12_get0_mac(nullptr, &alg, nullptr, &iter, p12);
  const ASN1_OBJECT* obj = nullptr;
  if (alg != nullptr) X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
  const EVP_MD* md = obj != nullptr ? EVP_get_digestbyobj(obj) : nullptr;
  // A MAC of a hash the library lacks fails before any derivation.
  if (md == nullptr) return {};
  const uint64_t n = Contagem(iter);
  return {n, Vezes(n, PesoDoHash(md))};
}

const char kParteMac[] = "a verificação de integridade (MAC)";
const char kParteChave[] = "a chave privada";
const char kParteCertificados[] = "os certificados";

void SomarParte(TrabalhoPkcs12& t, const char* parte, const DerivacaoPkcs12& d) {
  if (d.contagem == 0) return;
  t.rodadas = Mais(t.rodadas, d.rodadas);
  t.partes.push_back({parte, d.contagem});
}

namespace {

// The keys of `bolsas`, nested bags of bags included.
void MedirBolsas(const STACK_OF(PKCS12_SAFEBAG) * bolsas, TrabalhoPkcs12& t) {
  for (int i = 0; bolsas != nullptr && i < sk_PKCS12_SAFEBAG_num(bolsas); ++i) {
    const PKCS12_SAFEBAG* bolsa = sk_PKCS12_SAFEBAG_value(bolsas, i);
    switch (PKCS12_SAFEBAG_get_nid(bolsa)) {
      case NID_pkcs8ShroudedKeyBag: {
        const X509_ALGOR* alg = nullptr;
        if (const X509_SIG* sig = PKCS12_SAFEBAG_get0_pkcs8(bolsa)) {
          X509_SIG_get0(sig, &alg, nullptr);
          SomarParte(t, kParteChave, DerivacaoDaCifra(alg));
        }
        break;
      }
      case NID_safeContentsBag:
        MedirBolsas(PKCS12_SAFEBAG_get0_safes(bolsa), t);
        break;
      default:
        break;
    }
  }
}

}  // namespace

TrabalhoPkcs12 MedirTrabalhoPkcs12(const PKCS12* p12) {
  IniciarOpenSSL();
  TrabalhoPkcs12 t;
  if (p12 == nullptr) return t;
  SomarParte(t, kParteMac, DerivacaoDoMac(p12));
  // The parts as the file holds them: nothing decrypted.
  Pkcs7StackPtr partes(PKCS12_unpack_authsafes(p12));
  for (int i = 0; partes && i < sk_PKCS7_num(partes.get()); ++i) {
    PKCS7* p7 = sk_PKCS7_value(partes.get(), i);
    switch (OBJ_obj2nid(p7->type)) {
      case NID_pkcs7_data: {
        SafeBagStackPtr bolsas(PKCS12_unpack_p7data(p7));
        MedirBolsas(bolsas.get(), t);
        break;
      }
      case NID_pkcs7_encrypted:
        if (p7->d.encrypted != nullptr && p7->d.encrypted->enc_data != nullptr)
          SomarParte(t, kParteCertificados, DerivacaoDaCifra(p7->d.encrypted->enc_data->algorithm));
        break;
      default:
        break;
    }
  }
  ERR_clear_error();
  return t;
}

std::string DescreverTrabalho(const TrabalhoPkcs12& t) {
  std::string texto;
  for (size_t i = 0; i < t.partes.size(); ++i) {
    if (i > 0) texto += i + 1 == t.partes.size() ? " e " : ", ";
    texto += std::to_string(t.partes[i].contagem) +
             (i == 0 ? " rodadas de derivação da chave para " : " para ") + t.partes[i].nome;
  }
  return texto;
}

std::string TrabalhoExcessivoPkcs12(const PKCS12* p12) {
  const TrabalhoPkcs12 t = MedirTrabalhoPkcs12(p12);
  return t.rodadas <= kMaximoRodadasPkcs12 ? std::string() : DescreverTrabalho(t);
}

}  // namespace vorn::platform
