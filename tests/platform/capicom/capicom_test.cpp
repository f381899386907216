/*
 * Checks the capicom wrapper against the certificate-store fixture and against what openssl
 * prints. Certificates are installed into the fixture's store, or loaded from PFX files, and then
 * read back through capicom::Store and capicom::Certificate. Names, dates, serials and key
 * properties must match the store layer. Missing keys, unloaded certificates and unopened stores
 * must throw EOleException. Selection is handed to whatever CertChooser is set globally, and COM
 * initialisation is counted per thread.
 */
#include "platform/capicom/capicom.h"

#include <gtest/gtest.h>

#include "platform/base/text.h"
#include "tests/platform/certstore/store_fixture.h"

namespace vorn::platform {
namespace {

using testing::CertKit;
using testing::RunCommand;
using testing::TestCertKit;
using CapicomTest = testing::StoreTest;

// Serial number as openssl prints it, with the DER sign byte put back where
// the encoding has one.
std::string SerialDoOpenssl(const std::string& crt) {
  std::string s = RunCommand("openssl x509 -noout -serial -in '" + TestCertKit().Path(crt) + "'");
  // openssl prints "serial=<hex>", so only the trimmed text after '=' is kept.
  s = Trim(s.substr(s.find('=') + 1));
  // An odd digit count is padded to whole bytes.
  if (s.size() % 2 != 0) s = "0" + s;
  // A leading hex digit from '8' up means the top bit is set, so DER carries a 0x00 sign byte. For
  // example, "8F01" is even in length and starts with '8', so it becomes "008F01", as the last
  // check of the first test expects.
  if (s[0] >= '8') s = "00" + s;
  return s;
}

// A test chooser that records the title and text it was shown and returns the certificate at a
// fixed 0-based index.
class Escolhe : public CertChooser {
 public:
  explicit Escolhe(int index) : index_(index) {}
  CertContextPtr Choose(const std::vector<CertContextPtr>& certs, const std::string& title,
                        const std::string& text) override {
    title_ = title;
    text_ = text;
    // An index outside the list returns null, which Select turns into an empty collection. The
    // "cancelled" case uses -1 for this.
    if (index_ < 0 || index_ >= static_cast<int>(certs.size())) return nullptr;
    return certs[static_cast<size_t>(index_)];
  }
  std::string title_, text_;

 private:
  int index_;
};

TEST_F(CapicomTest, StoreCertificatesReadLikeTheStoreLayer) {
  KeyProperties props;
  props.container = "ctr-hw";
  props.hardware = true;
  props.provider_type = 1;
  props.provider_name = "Prov";
  Install("My", "zero_serial.crt", "client.key", props);
  Install("My", "san_cnpj.crt", "", props);

  auto store = capicom::Store::Create();
  store->Open(capicom::kCurrentUserStore, "My", capicom::kStoreOpenReadOnly);
  auto certs = store->GetCertificates();
  ASSERT_EQ(certs->Count(), 2);
  // Items are 1-based, so both 0 and Count()+1 throw.
  EXPECT_THROW(certs->Item(0), EOleException);
  EXPECT_THROW(certs->Item(3), EOleException);

  struct Case {
    const char* crt;
    bool has_key;
  } cases[] = {{"zero_serial.crt", true}, {"san_cnpj.crt", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crt);
    capicom::CertificatePtr cert;
    for (int i = 1; i <= certs->Count(); ++i) {
      // The certificate is matched by serial because the store's order is not fixed by this test.
      if (certs->Item(i)->SerialNumber() == SerialDoOpenssl(c.crt)) cert = certs->Item(i);
    }
    ASSERT_TRUE(cert);
    auto ctx = CertContext::Create(testing::StoreTest::KitDer(c.crt));
    std::string subject, issuer;
    ASSERT_TRUE(NameToString(ctx->SubjectNameBlob(), 100000, &subject));
    ASSERT_TRUE(NameToString(ctx->IssuerNameBlob(), 100000, &issuer));
    EXPECT_EQ(cert->SubjectName(), subject);
    EXPECT_EQ(cert->IssuerName(), issuer);
    EXPECT_EQ(cert->ValidToDate(), ctx->NotAfterLocal());
    if (c.has_key) {
      auto key = cert->GetPrivateKey();
      EXPECT_TRUE(key->IsHardwareDevice());
      EXPECT_EQ(key->ProviderType(), 1u);
      EXPECT_EQ(key->ProviderName(), "Prov");
      EXPECT_EQ(key->ContainerName(), "ctr-hw");
    } else {
      try {
        // A certificate installed without a key must throw here rather than return an empty key.
        cert->GetPrivateKey();
        ADD_FAILURE() << "no key, no error";
      } catch (const EOleException& e) {
        EXPECT_EQ(static_cast<uint32_t>(e.ErrorCode()), 0x80092004u);
        EXPECT_STREQ(e.what(), "Cannot find object or property.");
      }
    }
  }
  // Pins the helper itself: the sign byte is restored for this serial.
  EXPECT_EQ(SerialDoOpenssl("zero_serial.crt"), "008F01");
}

TEST_F(CapicomTest, OtherNamesFormatAsOidAndInnerDerBytes) {
  struct Case {
    const char* crt;
    const char* line;  // expected among the lines of the alternative-name text
  } cases[] = {
      {"san_cnpj.crt", "     2.16.76.1.3.3=04 0e 31 31 32 32 32 33 33 33 30 30 30 31 38 31"},
      {"san_printable.crt", "     2.16.76.1.3.3=13 0e 31 31 32 32 32 33 33 33 30 30 30 31 38 31"},
      {"san_cpf.crt", "RFC822 Name=fulano@example.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crt);
    // Wraps a bare context, with no store opened.
    auto cert = capicom::Certificate::FromContext(CertContext::Create(KitDer(c.crt)));
    auto exts = cert->GetExtensions();
    std::string texto;
    for (int i = 1; i <= exts->Count(); ++i) {
      if (exts->Item(i)->OID() == "2.5.29.17")
        texto = exts->Item(i)->GetEncodedData()->Format(true);
    }
    // Each expected line must end in "\r\n". Other names show their OID and then the inner value's
    // DER bytes, so tag 04 (OCTET STRING) and tag 13 (PrintableString) both show up with the same
    // content.
    EXPECT_NE(texto.find(std::string(c.line) + "\r\n"), std::string::npos) << texto;
  }
}

TEST_F(CapicomTest, LoadsPfxFileIntoMemory) {
  struct Case {
    const char* name;
    std::string file;
    const char* password;
    uint32_t error;  // 0: loads
  } cases[] = {
      {"right password", TestCertKit().Path("cnpj.pfx"), CertKit::kPassword, 0},
      {"legacy PFX", TestCertKit().Path("cnpj_legacy.pfx"), CertKit::kPassword, 0},
      {"wrong password", TestCertKit().Path("cnpj.pfx"), "errada", 0x80070056u},
      {"missing file", TestCertKit().Path("nao_existe.pfx"), CertKit::kPassword, 0x80070002u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cert = capicom::Certificate::Create();
    // Any property read before Load throws.
    EXPECT_THROW(cert->SerialNumber(), EOleException) << "not loaded yet";
    try {
      cert->Load(c.file, c.password, capicom::kKeyStorageDefault, capicom::kCurrentUserKey);
      // Reaching this line means Load succeeded, so the error cases fail here.
      EXPECT_EQ(c.error, 0u);
      EXPECT_EQ(cert->SerialNumber(), SerialDoOpenssl("cnpj.crt"));
      auto key = cert->GetPrivateKey();
      EXPECT_FALSE(key->IsHardwareDevice());
      EXPECT_EQ(key->ProviderType(), 1u);
      EXPECT_EQ(key->ProviderName(), "Microsoft Enhanced Cryptographic Provider v1.0");
      EXPECT_FALSE(key->ContainerName().empty());
    } catch (const EOleException& e) {
      EXPECT_EQ(static_cast<uint32_t>(e.ErrorCode()), c.error) << e.what();
    }
  }
  // Nothing of the key reached the stores on disk.
  EXPECT_FALSE(std::filesystem::exists(root_));
}

TEST_F(CapicomTest, MemoryStoreHoldsWhatIsAddedUntilClosed) {
  auto cert = capicom::Certificate::Create();
  cert->Load(TestCertKit().Path("cnpj.pfx"), CertKit::kPassword, 0, 0);
  auto mem = capicom::Store::Create();
  // Add before Open throws.
  EXPECT_THROW(mem->Add(cert), EOleException) << "not opened";
  // A memory store accepts Add even when opened read-only.
  mem->Open(capicom::kMemoryStore, "VornStore", capicom::kStoreOpenReadOnly);
  mem->Add(cert);
  ASSERT_EQ(mem->GetCertificates()->Count(), 1);
  EXPECT_EQ(mem->GetCertificates()->Item(1)->SerialNumber(), cert->SerialNumber());
  EXPECT_EQ(mem->GetCertificates()->Item(1)->GetPrivateKey()->ContainerName(),
            cert->GetPrivateKey()->ContainerName());
  mem->Close();
  EXPECT_THROW(mem->GetCertificates(), EOleException);

  auto outro = capicom::Store::Create();
  // Opening the smart-card user store location is refused.
  EXPECT_THROW(outro->Open(capicom::kSmartCardUserStore, "My", 0), EOleException);
}

TEST_F(CapicomTest, SelectGoesThroughTheChooser) {
  Install("My", "cnpj.crt", "client.key", KeyProperties());
  Install("My", "zero_serial.crt", "client.key", KeyProperties());
  auto store = capicom::Store::Create();
  store->Open(capicom::kCurrentUserStore, "My", 0);
  auto certs = store->GetCertificates();
  struct Case {
    const char* name;
    int pick;
    int count;
  } cases[] = {{"first", 0, 1}, {"second", 1, 1}, {"cancelled", -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Escolhe chooser(c.pick);
    // The chooser is global and points at a stack object, so it is cleared before any ASSERT can
    // leave the test.
    SetCertChooser(&chooser);
    auto escolha = certs->Select("Titulo", "Texto", false);
    SetCertChooser(nullptr);
    EXPECT_EQ(chooser.title_, "Titulo");
    EXPECT_EQ(chooser.text_, "Texto");
    ASSERT_EQ(escolha->Count(), c.count);
    if (c.count == 1) {
      // pick is 0-based, while Item is 1-based.
      EXPECT_EQ(escolha->Item(1), certs->Item(c.pick + 1));
    }
  }
  SetCertChooser(nullptr);
  // With no chooser set, Select behaves as cancelled.
  EXPECT_EQ(certs->Select("T", "X", false)->Count(), 0) << "no chooser: cancelled";
}

TEST(ComTest, InitialisationIsCountedPerThread) {
  const int antes = ComInitCount();
  // Only the first initialisation on a thread with a zero count returns S_OK; nested ones return
  // S_FALSE.
  EXPECT_EQ(CoInitialize(), antes == 0 ? S_OK : S_FALSE);
  EXPECT_EQ(CoInitialize(), S_FALSE);
  {
    ComInitializacao com;
    EXPECT_EQ(com.Resultado(), S_FALSE);
    // The two calls plus the scoped object raise the count by three.
    EXPECT_EQ(ComInitCount(), antes + 3);
  }
  CoUninitialize();
  CoUninitialize();
  // The scoped object's release on scope exit and the two uninitialise calls bring the count back
  // to where it started.
  EXPECT_EQ(ComInitCount(), antes);
}

}  // namespace
}  // namespace vorn::platform
