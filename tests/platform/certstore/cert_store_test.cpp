/*
 * Exercises the certificate store layer on a fresh store root per test. It covers opening system
 * stores by name, installing certificates with key properties, acquiring their private keys,
 * importing and exporting PFX data, building chains and choosing a certificate through a
 * replaceable chooser. The fixture's Install puts a kit certificate, with or without its key file,
 * into a named store at a chosen location, and the tests read it back through CertStore and the
 * acquire functions. Installed keys sit as key.pem files under the root, one folder per
 * thumbprint, while keys imported from a PFX stay in the memory store.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/certstore/cert_store.h"
#include "platform/certstore/crypt_api.h"
#include "platform/certstore/last_error.h"
#include "store_fixture.h"

namespace vorn::platform {
namespace {

std::string Name(std::string_view blob, size_t chars) {
  std::string text;
  EXPECT_TRUE(NameToString(blob, chars, &text));
  return text;
}

using testing::RunCommand;
using testing::TestCertKit;
using StoreLayerTest = testing::StoreTest;

// Empty names, and any name containing a slash or "..", are refused with kInvalidParameter. "My"
// and "Root" open with true even though the fresh root holds nothing yet.
TEST_F(StoreLayerTest, StoreNamesArePlainNames) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {{"My", true},  {"Root", true}, {"", false},
               {"..", false}, {"a/b", false}, {"../My", false}};
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(static_cast<bool>(CertStore::OpenSystem(StoreLocation::kCurrentUser, c.name, true)),
              c.ok)
        << c.name;
    if (!c.ok) {
      EXPECT_EQ(LastError(), err::kInvalidParameter) << c.name;
    }
  }
}

TEST_F(StoreLayerTest, EntriesKeepTheirKeyAndProperties) {
  KeyProperties props;
  props.container = "c1";
  props.exportable = true;
  Install("My", "cnpj.crt", "client.key", props);
  // "my" must land in the same current-user store as "My", and the third install goes to the local
  // machine. Opening "MY" for the current user therefore sees two certificates, only one of them
  // with a key.
  Install("my", "inter.crt", "", props);  // same store: names ignore case
  Install("My", "cnpj.crt", "client.key", props, StoreLocation::kLocalMachine);

  auto store = CertStore::OpenSystem(StoreLocation::kCurrentUser, "MY", true);
  ASSERT_TRUE(store);
  auto certs = store->Certificates();
  ASSERT_EQ(certs.size(), 2u);
  int with_key = 0;
  for (const auto& c : certs) {
    KeyProperties read;
    if (c->KeyProviderInfo(&read)) {
      ++with_key;
      EXPECT_EQ(read.container, "c1");
      EXPECT_TRUE(read.exportable);
      AcquiredKey key;
      EXPECT_TRUE(AcquireCertificatePrivateKey(*c, 0, &key));
      EXPECT_TRUE(key.csp);
      EXPECT_EQ(key.key_spec, kAtKeyExchange);
    } else {
      // A certificate installed without a key reports kCryptNotFound for its properties and
      // kNoKeyProperty when its key is asked for.
      EXPECT_EQ(LastError(), err::kCryptNotFound);
      AcquiredKey key;
      EXPECT_FALSE(AcquireCertificatePrivateKey(*c, 0, &key));
      EXPECT_EQ(LastError(), err::kNoKeyProperty);
    }
  }
  EXPECT_EQ(with_key, 1);
  EXPECT_TRUE(
      CertStore::OpenSystem(StoreLocation::kCurrentUser, "Root", true)->Certificates().empty());
}

TEST_F(StoreLayerTest, KeyFileOthersCanReadIsRefused) {
  Install("My", "cnpj.crt", "client.key", KeyProperties());
  auto certs = CertStore::OpenSystem(StoreLocation::kCurrentUser, "My", true)->Certificates();
  ASSERT_EQ(certs.size(), 1u);
  // The key file sits at root/CurrentUser/my/<thumbprint hex>/key.pem: the store folder name is in
  // lower case, and the file is written with mode 0600.
  std::string key_file = root_ + "/CurrentUser/my/" + BytesToHex(certs[0]->Sha1Hash()) + "/key.pem";
  struct stat st {};
  ASSERT_EQ(stat(key_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Once group and others may read the file, acquiring the key fails with kAccessDenied, so
  // acquisition looks at the file's mode and not just at its presence.
  chmod(key_file.c_str(), 0644);
  AcquiredKey key;
  EXPECT_FALSE(AcquireCertificatePrivateKey(*certs[0], 0, &key));
  EXPECT_EQ(LastError(), err::kAccessDenied);
}

TEST_F(StoreLayerTest, CngKeysNeedTheCallerToAcceptThem) {
  KeyProperties props;
  props.kind = KeyKind::kCng;
  props.provider_type = 0;
  props.hardware = true;
  Install("My", "cnpj.crt", "client.key", props);
  auto cert = CertStore::OpenSystem(StoreLocation::kCurrentUser, "My", true)->Certificates().at(0);
  AcquiredKey key;
  // A CNG key is handed out only when the caller passes kAcquireAllowNcryptKey; without it the
  // call fails with kBadKeyset.
  EXPECT_FALSE(AcquireCertificatePrivateKey(*cert, 0, &key));
  EXPECT_EQ(LastError(), err::kBadKeyset);
  ASSERT_TRUE(AcquireCertificatePrivateKey(*cert, kAcquireAllowNcryptKey, &key));
  ASSERT_TRUE(key.cng);
  EXPECT_EQ(key.key_spec, kNcryptKeySpec);
  uint32_t impl = 0;
  // The hardware flag shows up as the "Impl Type" property, and a return of 0 means the property
  // was read.
  EXPECT_EQ(key.cng->GetPropertyDWord("Impl Type", &impl), 0u);
  EXPECT_EQ(impl, kImplHardware);
}

TEST_F(StoreLayerTest, PfxImportKeepsKeysInMemoryOnly) {
  Bytes pfx = TestCertKit().Read("cnpj.pfx");
  EXPECT_TRUE(PfxIsPfxBlob(pfx));
  EXPECT_FALSE(PfxIsPfxBlob("not a pfx"));
  // PfxIsPfxBlob only recognises the format. A wrong password is reported separately by
  // PfxVerifyPassword with kInvalidPassword, and the legacy file is accepted too.
  EXPECT_FALSE(PfxVerifyPassword(pfx, "wrong"));
  EXPECT_EQ(LastError(), err::kInvalidPassword);
  EXPECT_TRUE(PfxVerifyPassword(pfx, "1234"));
  EXPECT_TRUE(PfxVerifyPassword(TestCertKit().Read("cnpj_legacy.pfx"), "1234"));

  CertStorePtr mem = PfxImportCertStore(pfx, "1234", true);
  ASSERT_TRUE(mem);
  auto certs = mem->Certificates();
  ASSERT_EQ(certs.size(), 3u);  // the certificate and its chain
  int with_key = 0;
  // A null output still lets KeyProviderInfo answer whether a key is attached, and only one of the
  // three certificates carries one.
  for (const auto& c : certs) with_key += c->KeyProviderInfo(nullptr) ? 1 : 0;
  EXPECT_EQ(with_key, 1);

  // Adding the imported certificate to a system store writes no key.
  auto my = CertStore::OpenSystem(StoreLocation::kCurrentUser, "My", false);
  for (const auto& c : certs) ASSERT_TRUE(my->Add(c));
  // Neither a key.pem anywhere under the root nor key properties on any stored certificate may
  // appear, which shows that Add copies only the certificate.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
    EXPECT_NE(entry.path().filename(), "key.pem");
  }
  for (const auto& c : my->Certificates()) EXPECT_FALSE(c->KeyProviderInfo(nullptr));
}

TEST_F(StoreLayerTest, ChainFromTheOwnStoreAndTheSystemStores) {
  CertStorePtr mem = PfxImportCertStore(TestCertKit().Read("cnpj.pfx"), "1234", true);
  std::vector<CertContextPtr> chain;
  auto leaf = mem->Certificates().at(0);
  ASSERT_TRUE(GetCertificateChain(leaf.get(), &chain));
  ASSERT_EQ(chain.size(), 3u);
  // The memory store alone supplies the whole chain, ending at the root, and the root's subject
  // text keeps its encoding order.
  EXPECT_EQ(Name(chain[2]->SubjectNameBlob(), 1024), "CN=Vorn Teste Raiz, C=BR, O=Vorn Teste");

  // A certificate from the store finds its authorities in CA and Root.
  Install("My", "cnpj.crt", "client.key", KeyProperties());
  Install("CA", "inter.crt", "", KeyProperties());
  Install("Root", "ca.crt", "", KeyProperties(), StoreLocation::kLocalMachine);
  auto mine = CertStore::OpenSystem(StoreLocation::kCurrentUser, "My", true)->Certificates();
  // The authorities are found in the current user's CA store and the local machine's Root store.
  // The vector is reused from the first call, and a size of 3 rather than 6 shows that the call
  // replaces its contents.
  ASSERT_TRUE(GetCertificateChain(mine.at(0).get(), &chain));
  EXPECT_EQ(chain.size(), 3u);
  EXPECT_FALSE(GetCertificateChain(nullptr, &chain));
}

TEST_F(StoreLayerTest, PfxExportReadableByOpenssl) {
  struct Case {
    const char* name;
    bool exportable;
    bool ok;
  } cases[] = {{"exportable key", true, true}, {"key that may not leave", false, false}};
  for (const auto& c : cases) {
    CertStorePtr mem = PfxImportCertStore(TestCertKit().Read("cnpj.pfx"), "1234", c.exportable);
    Bytes out;
    // With kPfxExportPrivateKeys and kPfxReportNotAbleToExport set, a key imported as not
    // exportable makes the export fail with kBadKeyState.
    EXPECT_EQ(
        PfxExportCertStore(*mem, "s3nh@", kPfxExportPrivateKeys | kPfxReportNotAbleToExport, &out),
        c.ok)
        << c.name;
    if (!c.ok) {
      EXPECT_EQ(LastError(), err::kBadKeyState) << c.name;
      continue;
    }
    std::string file = std::string(VORN_TEST_TMP) + "/exported.pfx";
    WriteFileBytes(file, out);
    std::string info =
        RunCommand("openssl pkcs12 -in '" + file + "' -passin pass:s3nh@ -nodes 2>/dev/null");
    EXPECT_NE(info.find("BEGIN PRIVATE KEY"), std::string::npos) << c.name;
    size_t certs = 0;
    // Each search starts one past the previous match, so every "BEGIN CERTIFICATE" is counted
    // once; three means the whole chain was written.
    for (size_t p = 0; (p = info.find("BEGIN CERTIFICATE", p)) != std::string::npos; ++p) ++certs;
    EXPECT_EQ(certs, 3u) << c.name;
  }
}

TEST_F(StoreLayerTest, TlsClientPfxUsesKeysThatMayNotBeExported) {
  Install("My", "cnpj.crt", "client.key", KeyProperties());  // not exportable
  Install("CA", "inter.crt", "", KeyProperties());
  auto cert = CertStore::OpenSystem(StoreLocation::kCurrentUser, "My", true)->Certificates().at(0);
  Bytes pfx;
  // The key is not exportable, yet PfxForTlsClient packs it with the leaf and the intermediate
  // from the CA store: two certificates, the first holding the key.
  ASSERT_TRUE(PfxForTlsClient(cert.get(), "tls", &pfx));
  CertStorePtr back = PfxImportCertStore(pfx, "tls", false);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Certificates().size(), 2u);
  EXPECT_TRUE(back->Certificates()[0]->KeyProviderInfo(nullptr));
  EXPECT_FALSE(PfxForTlsClient(nullptr, "tls", &pfx));
  auto inter = CertStore::OpenSystem(StoreLocation::kCurrentUser, "CA", true)->Certificates().at(0);
  // A certificate that has no key of its own is refused with kNoKeyProperty.
  EXPECT_FALSE(PfxForTlsClient(inter.get(), "tls", &pfx));
  EXPECT_EQ(LastError(), err::kNoKeyProperty);
}

class ScriptedChooser : public CertChooser {
 public:
  explicit ScriptedChooser(int pick) : pick_(pick) {}
  CertContextPtr Choose(const std::vector<CertContextPtr>& certs, const std::string& title,
                        const std::string&) override {
    title_ = title;
    // Any index outside the list, such as -1, returns null as a user who cancels would. The title
    // is kept so the test can check it.
    if (pick_ < 0 || pick_ >= static_cast<int>(certs.size())) return nullptr;
    return certs[static_cast<size_t>(pick_)];
  }
  int pick_;
  std::string title_;
};

TEST_F(StoreLayerTest, SelectionGoesThroughTheChooser) {
  CertStorePtr mem = PfxImportCertStore(TestCertKit().Read("cnpj.pfx"), "1234", true);
  SetCertChooser(nullptr);
  // With no chooser set, selection fails with kCancelled.
  EXPECT_FALSE(SelectCertificateFromStore(*mem, "t", "x"));
  EXPECT_EQ(LastError(), err::kCancelled);
  ScriptedChooser pick_second(1);
  SetCertChooser(&pick_second);
  CertContextPtr chosen = SelectCertificateFromStore(*mem, "Selecione", "x");
  ASSERT_TRUE(chosen);
  // The certificates are compared by encoding, so the chosen one must be the second in store
  // order.
  EXPECT_TRUE(chosen->Encoded() == mem->Certificates()[1]->Encoded());
  EXPECT_EQ(pick_second.title_, "Selecione");
  ScriptedChooser cancel(-1);
  SetCertChooser(&cancel);
  EXPECT_FALSE(SelectCertificateFromStore(*mem, "t", "x"));
  // Cleared because both choosers are locals of this test, and a later selection would otherwise
  // reach them after they are gone.
  SetCertChooser(nullptr);
}

}  // namespace
}  // namespace vorn::platform
