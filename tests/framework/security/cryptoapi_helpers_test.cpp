/*
 * Tests the certificate helper functions: hex error texts and provider error messages, fields read
 * from a certificate context, the CNPJ or CPF found in the alternative name, PIN error handling,
 * PFX import and export, and hardware detection. Kit builds a bare context from a test-kit file.
 * MessageOf turns whatever the helper raised into a string, so that each table row compares one
 * expected text. The fixture tests install certificates and keys into the current user's "My"
 * store and then read them back.
 */
#include "framework/security/cryptoapi_helpers.h"

#include <gtest/gtest.h>

#include <functional>

#include "framework/vorn_dfe_exception.h"
#include "platform/base/files.h"
#include "platform/certstore/last_error.h"
#include "tests/platform/certstore/store_fixture.h"

namespace vorn {
namespace {

using platform::CertContext;
using platform::CertContextPtr;
using testing::TestCertKit;
using HelpersTest = testing::StoreTest;

// The context comes only from the kit's DER bytes and has no key attached. Provider lookups on it
// therefore fail, as the tests at 145 and 175 expect.
CertContextPtr Kit(const std::string& crt) {
  return CertContext::Create(testing::StoreTest::KitDer(crt));
}

// Returns the text of an EVornDFeException thrown by f, or the fixed marker when f returns
// normally. Exceptions of any other type propagate and fail the test.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVornDFeException& e) {
    return e.what();
  }
  return "(nothing raised)";
}

TEST(CryptoApiHelpers, ErrorTexts) {
  EXPECT_EQ(ErroWinApiEmHexa(5), "00000005");
  // Code 0 makes ErroWinApiEmHexa read the platform last error instead. The last row of the table
  // below also depends on this value staying set.
  platform::SetLastError(0x80090016);
  EXPECT_EQ(ErroWinApiEmHexa(0), "80090016");
  struct Case {
    uint32_t code;
    std::string expected;
  } cases[] = {
      {0x80090019,
       "Provedor de Criptografia não encontrado. Verifique a configuração do Certificado"},
      {0x80090016, "O recipiente da chave não pôde ser aberto"},
      {0x8009001A, "Estrutura de Chave obtida no Provedor de Criptografia está corrompida"},
      {0x80090008, "Falha em obter Provedor de Criptografia do Certificado. Erro: 80090008"},
      {0, "O recipiente da chave não pôde ser aberto"},  // the last error, set above
  };
  // A code that has no message of its own gets the generic text with its eight hex digits
  // appended, as in the row for 0x80090008.
  for (const auto& c : cases) EXPECT_EQ(MensagemErroProvedorCripto(c.code), c.expected) << c.code;
}

TEST(CryptoApiHelpers, FieldsOfAContext) {
  // The expected text keeps the leading 00 byte of the serial instead of trimming it.
  EXPECT_EQ(NumeroSerieDoContexto(Kit("zero_serial.crt").get()), "008F01");
  // A null context gives empty strings and a zero date rather than raising.
  EXPECT_EQ(NumeroSerieDoContexto(nullptr), "");
  EXPECT_EQ(GetSubjectName(nullptr), "");
  EXPECT_EQ(GetHashSHA1(nullptr), "");
  EXPECT_EQ(DERBase64DoContexto(nullptr), "");
  EXPECT_TRUE(DataVencimentoDoContexto(nullptr).IsZero());
  // The subject length is counted in UTF-8 characters, not bytes.
  EXPECT_EQ(Utf8Length(GetSubjectName(Kit("long_subject.crt").get())), 1023u);
  auto cnpj = Kit("cnpj.crt");
  EXPECT_EQ(GetIssuerName(cnpj.get()), "C=BR, O=Vorn Teste, CN=AC Vorn Teste RFB v5");
  // The Base64 of the DER decodes back to exactly the certificate's encoded bytes.
  EXPECT_TRUE(DecodeBase64(DERBase64DoContexto(cnpj.get())) == cnpj->Encoded());
  // A SHA-1 digest is 20 bytes, so its hex text is 40 characters.
  EXPECT_EQ(GetHashSHA1(cnpj.get()).size(), 40u);
}

TEST(CryptoApiHelpers, CnpjFromTheAlternativeName) {
  struct Case {
    const char* name;
    std::string crt;
    std::string expected;
  } cases[] = {
      {"CNPJ as OCTET STRING", "san_cnpj.crt", "11222333000181"},
      {"CNPJ as PrintableString: its header is trimmed away", "san_printable.crt",
       "11222333000181"},
      {"CPF inside the holder's data", "san_cpf.crt", "52998224725"},
      {"alternative name without either entry", "san_none.crt", ""},
      {"no alternative name", "cnpj.crt", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CNPJDasExtensoes(Kit(c.crt).get()), c.expected) << c.name;
  EXPECT_EQ(CNPJDasExtensoes(nullptr), "");
}

TEST(CryptoApiHelpers, PinErrors) {
  struct Case {
    uint32_t code;
    bool gerar;
    std::string expected;
  } cases[] = {
      {0, true, "(nothing raised)"},
      {1008, true, "(nothing raised)"},
      {0x8010006B, false, "O cartão não pode ser acessado porque o PIN errado foi apresentado."},
      {0x8010006C, false,
       "O cartão não pode ser acessado porque o número máximo de tentativas de entrada de PIN foi "
       "atingido"},
      {0x80090016, false, "(nothing raised)"},
      {0x80090016, true, "Falha ao Definir PIN do Certificado. Erro: 80090016"},
  };
  for (const auto& c : cases) {
    // Codes 0 and 1008 never raise. The two PIN codes raise their own text even with gerar false.
    // Any other code raises the generic text with its hex only when gerar is true.
    EXPECT_EQ(MessageOf([&] { VerificarErroPIN(c.code, c.gerar); }), c.expected) << c.code;
  }
}

TEST_F(HelpersTest, PfxImport) {
  platform::CertStorePtr store;
  CertContextPtr ctx;
  struct Case {
    const char* name;
    Bytes data;
    Bytes pass;
    std::string expected;
  } cases[] = {
      {"not a PFX", "lixo", "1234",
       "PFXDataToCertContextWinApi: DadosPFX informado não são válidos"},
      {"wrong password", TestCertKit().Read("cnpj.pfx"), "errada",
       "PFXDataToCertContextWinApi: Senha informada está errada"},
      {"good", TestCertKit().Read("cnpj.pfx"), "1234", "(nothing raised)"},
      {"legacy encryption", TestCertKit().Read("cnpj_legacy.pfx"), "1234", "(nothing raised)"},
  };
  // store and ctx are shared by every row. After the loop they hold what the last successful row,
  // the legacy PFX, left in them.
  for (const auto& c : cases) {
    EXPECT_EQ(MessageOf([&] { PFXDataToCertContextWinApi(c.data, c.pass, store, ctx); }),
              c.expected)
        << c.name;
  }
  const std::string tmp = VORN_TEST_TMP;
  // Builds a PFX holding the chain certificates without any private key, so the import finds no
  // certificate with a key.
  testing::RunCommand("openssl pkcs12 -export -nokeys -in '" + TestCertKit().Path("chain.pem") +
                      "' -passout pass:1234 -out '" + tmp + "/sem_chave.pfx' 2>/dev/null");
  platform::CertStorePtr no_key_store;
  CertContextPtr no_key;
  EXPECT_EQ(MessageOf([&] {
              PFXDataToCertContextWinApi(ReadFileBytes(tmp + "/sem_chave.pfx"), "1234",
                                         no_key_store, no_key);
            }),
            "PFXDataToCertContextWinApi: Falha ao localizar o Certificado com a Chave Privada.");
  // The store is assigned before the key search, so it is set even though the call raised.
  EXPECT_TRUE(no_key_store);  // handed out before the search
  EXPECT_FALSE(no_key);
  ASSERT_TRUE(ctx);
  EXPECT_EQ(GetSubjectName(ctx.get()),
            "C=BR, O=ICP-Brasil, OU=Certificado PJ A1, CN=EMPRESA TESTE LTDA:11222333000181");
  uint32_t type = 0;
  std::string provider, container;
  // A key imported from the PFX has the RSA-AES provider type and a named container. Its software
  // provider means it is not counted as hardware.
  GetProviderInfo(ctx.get(), type, provider, container);
  EXPECT_EQ(type, platform::kProvRsaAes);
  EXPECT_FALSE(container.empty());
  EXPECT_FALSE(CertificadoEmHardware(ctx.get()));
  // The bare kit context has no key-provider property, so the call fails already when asking for
  // the buffer size.
  EXPECT_EQ(MessageOf([&] { GetProviderInfo(Kit("cnpj.crt").get(), type, provider, container); }),
            "GetProviderInfo: Erro obtendo BufferSize de \"CERT_KEY_PROV_INFO_PROP_ID\"");
}

// Installs two certificates: one with a CNG key whose implementation type cannot be read, and one
// with a key marked as hardware that is guarded by the PIN "4321".
TEST_F(HelpersTest, HardwareTestsAndPin) {
  platform::KeyProperties cng;
  cng.kind = platform::KeyKind::kCng;
  cng.provider_type = 0;
  cng.impl_type_readable = false;
  cng.container = "cng-sem-impl";
  Install("My", "cnpj.crt", "client.key", cng);
  platform::KeyProperties card;
  card.hardware = true;
  card.container = "cartao-helpers";
  card.pin_sha256 = PinHash("4321");
  Install("My", "san_cnpj.crt", "client.key", card);
  auto certs = platform::CertStore::OpenSystem(platform::StoreLocation::kCurrentUser, "My", true)
                   ->Certificates();
  ASSERT_EQ(certs.size(), 2u);
  for (const auto& c : certs) {
    // Neither key's "Impl Type" says software: both count as hardware.
    EXPECT_TRUE(CertificadoEmHardware(c.get()));
    platform::KeyProperties p;
    c->KeyProviderInfo(&p);
    // Only the card key is given PINs; the CNG key is skipped.
    if (p.kind == platform::KeyKind::kCng) continue;
    // A wrong PIN raises even with the flag false. The right PIN and an empty PIN raise nothing.
    EXPECT_EQ(MessageOf([&] { DefinirPINCertificado(c.get(), "0000", false); }),
              "O cartão não pode ser acessado porque o PIN errado foi apresentado.");
    EXPECT_EQ(MessageOf([&] { DefinirPINCertificado(c.get(), "4321", true); }), "(nothing raised)");
    EXPECT_EQ(MessageOf([&] { DefinirPINCertificado(c.get(), "", true); }), "(nothing raised)");
  }
  EXPECT_EQ(MessageOf([] { CertificadoEmHardware(Kit("cnpj.crt").get()); }),
            "Falha em obter Provedor de Criptografia do Certificado. Erro: 8009200B");
}

// The key is installed with default properties except for its container. Export must raise the
// no-private-key subtype, and FAIL is reached only if it returns instead.
TEST_F(HelpersTest, PfxExportNeedsAnExportableKey) {
  platform::KeyProperties locked;
  locked.container = "travada";
  Install("My", "cnpj.crt", "client.key", locked);
  auto cert = platform::CertStore::OpenSystem(platform::StoreLocation::kCurrentUser, "My", true)
                  ->Certificates()
                  .at(0);
  Bytes pfx;
  try {
    ExportCertStoreToPFXData(cert.get(), "1234", pfx);
    FAIL() << "exported a key that may not leave";
  } catch (const EVornDFeExceptionNoPrivateKey& e) {
    EXPECT_STREQ(e.what(), "Certificado não permite Exportar Chave Privada.");
  }
}

}  // namespace
}  // namespace vorn
