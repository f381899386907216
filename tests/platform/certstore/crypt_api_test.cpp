/*
 * Tests the provider, hash and key objects that CryptProvider and AcquireCertificatePrivateKey
 * hand out. It covers which digests each provider type offers, signatures in a byte order compared
 * against openssl, verification with a public key taken from a certificate, the export rule for
 * keys, and the PIN counter of a hardware key. Keys come from kit PFX files imported into memory
 * stores or installed through the store fixture. A hash is fed with HashData and then finished by
 * GetHashValue or SignHash, and openssl on the command line serves as the outside reference.
 */
#include <gtest/gtest.h>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/certstore/crypt_api.h"
#include "platform/certstore/last_error.h"
#include "store_fixture.h"

namespace vorn::platform {
namespace {

using testing::RunCommand;
using testing::TestCertKit;
using CryptTest = testing::StoreTest;

TEST_F(CryptTest, DigestsByProviderType) {
  struct Case {
    const char* name;
    uint32_t provider;
    uint32_t alg;
    std::string expected_hex;  // empty: the provider lacks it
  } cases[] = {
      {"md5", kProvRsaFull, kCalgMd5, "900150983CD24FB0D6963F7D28E17F72"},
      {"sha1", kProvRsaFull, kCalgSha1, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {"sha256 without SHA-2", kProvRsaFull, kCalgSha256, ""},
      {"sha256", kProvRsaAes, kCalgSha256,
       "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {"md4", kProvRsaAes, kCalgMd4, "A448017AAF21D8525FC10AE87AA6729D"},
      {"unknown", kProvRsaAes, 0x1234, ""},
  };
  // Each case feeds "abc" in two pieces, so the expected hex is the one-shot digest of "abc". An
  // empty expectation means CreateHash must fail with kBadAlgId, as SHA-256 does under
  // kProvRsaFull.
  for (const auto& c : cases) {
    auto provider = CryptProvider::AcquireVerifyContext(c.provider);
    ASSERT_TRUE(provider) << c.name;
    SetLastError(0);
    auto hash = provider->CreateHash(c.alg);
    if (c.expected_hex.empty()) {
      EXPECT_FALSE(hash) << c.name;
      EXPECT_EQ(LastError(), err::kBadAlgId) << c.name;
      continue;
    }
    ASSERT_TRUE(hash) << c.name;
    ASSERT_TRUE(hash->HashData("a"));
    ASSERT_TRUE(hash->HashData("bc"));
    Bytes value;
    ASSERT_TRUE(hash->GetHashValue(&value));
    EXPECT_EQ(BytesToHex(value), c.expected_hex) << c.name;
    // Once its value has been read, the hash refuses more data.
    EXPECT_FALSE(hash->HashData("more")) << c.name;
  }
  // Provider type 99 is refused with kBadProvType.
  EXPECT_FALSE(CryptProvider::AcquireVerifyContext(99));
  EXPECT_EQ(LastError(), err::kBadProvType);
}

// Signs `data` with the key of the PFX's certificate; least significant first.
Bytes SignWithPfx(const std::string& pfx, const std::string& data, uint32_t alg) {
  // Imports the key as exportable and signs with the key of the store's first certificate.
  CertStorePtr mem = PfxImportCertStore(TestCertKit().Read(pfx), "1234", true);
  AcquiredKey key;
  EXPECT_TRUE(AcquireCertificatePrivateKey(*mem->Certificates().at(0), 0, &key));
  auto hash = key.csp->CreateHash(alg);
  hash->HashData(data);
  Bytes sig;
  EXPECT_TRUE(hash->SignHash(key.key_spec, &sig));
  return sig;
}

TEST_F(CryptTest, SignatureEqualsOpensslAndVerifiesWhateverItsLeadingByte) {
  const std::string tmp = VORN_TEST_TMP;
  WriteFileBytes(tmp + "/data.txt", "<SignedInfo>texto</SignedInfo>");
  Bytes sig = SignWithPfx("cnpj.pfx", "<SignedInfo>texto</SignedInfo>", kCalgSha256);
  // 256 bytes is the signature length of a 2048-bit key.
  ASSERT_EQ(sig.size(), 256u);
  Bytes expected = RunCommand("openssl dgst -sha256 -sign '" + TestCertKit().Path("client.key") +
                              "' '" + tmp + "/data.txt'");
  // openssl writes the most significant byte first, so the SignHash output is reversed before the
  // comparison.
  EXPECT_TRUE(Bytes(sig.rbegin(), sig.rend()) == expected);

  // A 3,072-bit key: many messages, so that some signatures begin (in the
  // usual order) with a zero byte; every one keeps the key's length.
  RunCommand("openssl x509 -in '" + TestCertKit().Path("rsa3072.crt") + "' -pubkey -noout > '" +
             tmp + "/pub3072.pem'");
  // The kit's key is made anew with each kit, so search long enough that
  // missing a zero-led signature (odds 255/256 per message) never happens.
  CertStorePtr mem = PfxImportCertStore(TestCertKit().Read("rsa3072.pfx"), "1234", true);
  AcquiredKey key;
  ASSERT_TRUE(AcquireCertificatePrivateKey(*mem->Certificates().at(0), 0, &key));
  int leading_zero = 0;
  // At 255/256 odds of a miss per message, all 8000 miss with probability (255/256)^8000, about
  // 2.5e-14. The loop stops at the first hit.
  for (int i = 0; i < 8000 && leading_zero == 0; ++i) {
    std::string data = "mensagem " + std::to_string(i);
    auto hash = key.csp->CreateHash(kCalgSha256);
    ASSERT_TRUE(hash->HashData(data));
    Bytes s;
    ASSERT_TRUE(hash->SignHash(key.key_spec, &s));
    // Every signature must keep 384 bytes, the length of a 3072-bit key, even when its top byte is
    // zero.
    ASSERT_EQ(s.size(), 384u) << data;
    // s.back() is the top byte in the usual order, because SignHash writes the least significant
    // byte first.
    if (s.back() != '\0') continue;
    ++leading_zero;
    WriteFileBytes(tmp + "/m.txt", data);
    WriteFileBytes(tmp + "/m.sig", Bytes(s.rbegin(), s.rend()));
    std::string out =
        RunCommand("openssl dgst -sha256 -verify '" + tmp + "/pub3072.pem' -signature '" + tmp +
                   "/m.sig' '" + tmp + "/m.txt'");
    EXPECT_NE(out.find("Verified OK"), std::string::npos) << data;
  }
  // Exactly one, because the loop condition ends at the first zero-led signature.
  EXPECT_EQ(leading_zero, 1);
}

TEST_F(CryptTest, VerifyAndExportRules) {
  CertStorePtr mem = PfxImportCertStore(TestCertKit().Read("cnpj.pfx"), "1234", false);
  auto cert = mem->Certificates().at(0);
  AcquiredKey key;
  ASSERT_TRUE(AcquireCertificatePrivateKey(*cert, 0, &key));
  auto user = key.csp->GetUserKey(key.key_spec);
  ASSERT_TRUE(user);
  Bytes blob;
  // The key was imported as not exportable, so its private blob is withheld with kBadKeyState.
  EXPECT_FALSE(user->ExportPrivateKeyBlob(&blob));
  EXPECT_EQ(LastError(), err::kBadKeyState);

  auto hash = key.csp->CreateHash(kCalgSha1);
  hash->HashData("x");
  Bytes sig;
  ASSERT_TRUE(hash->SignHash(key.key_spec, &sig));

  auto verifier = CryptProvider::AcquireVerifyContext(kProvRsaAes);
  // The public key goes from the certificate into a separate verify context, so verification uses
  // nothing from the signing provider.
  auto pub = verifier->ImportPublicKeyInfo(cert->PublicKeyInfo());
  ASSERT_TRUE(pub);
  auto check = verifier->CreateHash(kCalgSha1);
  check->HashData("x");
  EXPECT_TRUE(check->VerifySignature(sig, *pub));
  auto wrong = verifier->CreateHash(kCalgSha1);
  wrong->HashData("y");
  EXPECT_FALSE(wrong->VerifySignature(sig, *pub));
  EXPECT_EQ(LastError(), err::kBadSignature);

  // An exportable key moves into another provider.
  CertStorePtr exp = PfxImportCertStore(TestCertKit().Read("cnpj.pfx"), "1234", true);
  AcquiredKey key2;
  ASSERT_TRUE(AcquireCertificatePrivateKey(*exp->Certificates().at(0), 0, &key2));
  // The exportable copy's blob, imported into a fresh context, must sign "x" to the very same
  // bytes as the original key.
  ASSERT_TRUE(key2.csp->GetUserKey(key2.key_spec)->ExportPrivateKeyBlob(&blob));
  auto other = CryptProvider::AcquireVerifyContext(kProvRsaAes);
  ASSERT_TRUE(other->ImportKey(blob));
  auto h2 = other->CreateHash(kCalgSha1);
  h2->HashData("x");
  Bytes sig2;
  ASSERT_TRUE(h2->SignHash(kAtKeyExchange, &sig2));
  EXPECT_TRUE(sig2 == sig);
}

TEST_F(CryptTest, CardPinTriesAndSigning) {
  KeyProperties props;
  props.hardware = true;
  props.container = "cartao-pin";
  props.pin_sha256 = PinHash("4321");
  props.pin_tries = 2;
  // The installed key is marked hardware, holds the SHA-256 hex of "4321" as its PIN and allows 2
  // tries.
  Install("My", "cnpj.crt", "client.key", props);
  auto cert = CertStore::OpenSystem(StoreLocation::kCurrentUser, "My", true)->Certificates().at(0);
  AcquiredKey key;
  ASSERT_TRUE(AcquireCertificatePrivateKey(*cert, 0, &key));
  uint32_t impl = 0;
  ASSERT_TRUE(key.csp->GetParamDWord(kPpImpType, &impl));
  EXPECT_EQ(impl, kImplHardware);

  auto sign = [&]() {
    auto h = key.csp->CreateHash(kCalgSha256);
    h->HashData("x");
    Bytes sig;
    return h->SignHash(key.key_spec, &sig);
  };
  // Signing before any PIN has been set fails with kCardNotAuthenticated.
  EXPECT_FALSE(sign());
  EXPECT_EQ(LastError(), err::kCardNotAuthenticated);

  // With 2 tries: "0000" fails and leaves one, and "4321" works and refills the count, since
  // otherwise the next wrong PIN would already block. nullptr clears the PIN, "0000" leaves one,
  // and "1111" uses the last try and reports kPinBlocked. After that even "4321" is refused.
  struct Step {
    const char* pin;
    uint32_t code;
  } steps[] = {{"0000", err::kWrongPin},
               {"4321", 0},
               {nullptr, 0},
               {"0000", err::kWrongPin},
               {"1111", err::kPinBlocked},
               {"4321", err::kPinBlocked}};
  for (const auto& s : steps) {
    // 12345 is planted first, so a successful call must set the last error to 0 itself.
    SetLastError(12345);
    EXPECT_EQ(key.csp->SetPin(kPpSignaturePin, s.pin), s.code == 0) << (s.pin ? s.pin : "clear");
    EXPECT_EQ(LastError(), s.code) << (s.pin ? s.pin : "clear");
    // Signing is checked right after the correct PIN, before the PIN is cleared.
    if (s.pin != nullptr && std::string(s.pin) == "4321" && s.code == 0) {
      EXPECT_TRUE(sign());
    }
  }
}

}  // namespace
}  // namespace vorn::platform
