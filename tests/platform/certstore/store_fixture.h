#ifndef VORN_TESTS_PLATFORM_CERTSTORE_STORE_FIXTURE_H_
#define VORN_TESTS_PLATFORM_CERTSTORE_STORE_FIXTURE_H_

// A fresh store root per test, and the kit's certificates installed into it.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <string>

#include "platform/base/text.h"
#include "platform/certstore/cert_store.h"
#include "tests/support/cert_kit.h"

namespace vorn::testing {

class StoreTest : public ::testing::Test {
 public:
  static Bytes KitDer(const std::string& crt) {
    return RunCommand("openssl x509 -in '" + TestCertKit().Path(crt) + "' -outform DER");
  }

 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::string(VORN_TEST_TMP) + "/stores/" + info->test_suite_name() + "." + info->name();
    std::filesystem::remove_all(root_);
    platform::SetCertStoreRoot(root_);
  }
  void TearDown() override { platform::SetCertStoreRoot(""); }

  // How a card's PIN is recorded in its key properties.
  static std::string PinHash(const std::string& pin) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(pin.data(), pin.size(), md, &len, EVP_sha256(), nullptr);
    return BytesToHex(std::string(reinterpret_cast<char*>(md), len));
  }

  // Installs a kit certificate (with the kit key, unless key is empty).
  void Install(const std::string& store, const std::string& crt, const std::string& key,
               const platform::KeyProperties& props,
               platform::StoreLocation location = platform::StoreLocation::kCurrentUser) {
    auto s = platform::CertStore::OpenSystem(location, store, false);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->Install(KitDer(crt), key.empty() ? "" : TestCertKit().Read(key), props));
  }

  std::string root_;
};

}  // namespace vorn::testing

#endif  // VORN_TESTS_PLATFORM_CERTSTORE_STORE_FIXTURE_H_
