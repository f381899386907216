/*
 * Checks how CertContext takes apart one DER certificate: it refuses anything but exactly one
 * encoding, and it yields the serial and thumbprint bytes, the subject and issuer as text, the
 * expiry in local time, and extension lookup and decoding. Kit files are turned into DER by the
 * openssl command line. Failure codes are read through LastError after it is set to 0, so a code
 * left over from earlier cannot pass.
 */
#include <gtest/gtest.h>

#include "platform/base/text.h"
#include "platform/certstore/cert_store.h"
#include "platform/certstore/last_error.h"
#include "tests/support/cert_kit.h"

namespace vorn::platform {
namespace {

// Turns a failed conversion into a test failure, so callers only have to compare text.
std::string Name(std::string_view blob, size_t chars) {
  std::string text;
  EXPECT_TRUE(NameToString(blob, chars, &text));
  return text;
}

using testing::RunCommand;
using testing::TestCertKit;

// The DER bytes are whatever openssl writes to standard output for the kit file.
Bytes Der(const std::string& crt) {
  return RunCommand("openssl x509 -in '" + TestCertKit().Path(crt) + "' -outform DER");
}

CertContextPtr Load(const std::string& crt) {
  CertContextPtr ctx = CertContext::Create(Der(crt));
  EXPECT_TRUE(ctx) << crt;
  return ctx;
}

// The trailing-byte case appends one byte to a valid encoding, so Create must refuse a certificate
// followed by anything. It fails with the same kAsn1Bad as empty input or plain text.
TEST(CertContextTest, RejectsWhatIsNotOneCertificate) {
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"empty", ""},
      {"text", "not a certificate"},
      {"trailing byte", Der("cnpj.crt") + "x"},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(CertContext::Create(c.data)) << c.name;
    EXPECT_EQ(LastError(), err::kAsn1Bad) << c.name;
  }
}

// The blob is the serial reversed, with a zero byte where the top byte would read as negative.
// Read backwards, "018F00" is 00 8F 01: the 00 is kept because 8F has its high bit set. "0310" is
// 10 03 with no extra byte, since the high bit of 10 is clear.
TEST(CertContextTest, SerialBlobIsLeastSignificantFirstWithSignByte) {
  EXPECT_EQ(BytesToHex(Load("zero_serial.crt")->SerialNumberBlob()), "018F00");
  EXPECT_EQ(BytesToHex(Load("names.crt")->SerialNumberBlob()), "0310");
}

// openssl prints the fingerprint after an '=' as colon-separated hex ending in a newline. The
// colons are removed and the text trimmed before it is compared with the hex of Sha1Hash.
TEST(CertContextTest, ThumbprintIsTheSha1OfTheEncoding) {
  std::string out = RunCommand("openssl x509 -in '" + TestCertKit().Path("cnpj.crt") +
                               "' -noout -fingerprint -sha1");
  std::string expected = out.substr(out.find('=') + 1);
  expected.erase(std::remove(expected.begin(), expected.end(), ':'), expected.end());
  EXPECT_EQ(BytesToHex(Load("cnpj.crt")->Sha1Hash()), Trim(expected));
}

// The third case fixes the quoting rules. A multi-valued name is joined with " + " in encoding
// order. A value with a comma, a semicolon, edge spaces or '#' goes in double quotes, and an inner
// quote is doubled. An attribute without a short key is written as "OID." followed by its dotted
// number.
TEST(CertContextTest, NamesInX500TextForm) {
  struct Case {
    const char* name;
    std::string crt;
    bool issuer;
    std::string expected;
  } cases[] = {
      {"subject", "cnpj.crt", false,
       "C=BR, O=ICP-Brasil, OU=Certificado PJ A1, CN=EMPRESA TESTE LTDA:11222333000181"},
      {"issuer", "cnpj.crt", true, "C=BR, O=Vorn Teste, CN=AC Vorn Teste RFB v5"},
      {"keys, quoting and a multi-valued name (its parts in encoding order)", "names.crt", false,
       "C=BR, OU=Multi + O=\"Vorn, Teste\", L=São Paulo, S=SP, STREET=\"Rua A; 1\", "
       "T=\" Diretor \", G=Fulano, SERIALNUMBER=123, OID.0.9.2342.19200300.100.1.1=\"x#1\", "
       "E=a@b.c, CN=\"Quote \"\"Q\"\" <x>\""},
  };
  for (const auto& c : cases) {
    CertContextPtr ctx = Load(c.crt);
    Bytes blob = c.issuer ? ctx->IssuerNameBlob() : ctx->SubjectNameBlob();
    EXPECT_EQ(Name(blob, 1024), c.expected) << c.name;
  }
}

// A 1024-character buffer gives 1023 characters, and these must be the exact start of the full
// text, so a long name is cut rather than refused.
TEST(CertContextTest, LongNameIsCutToTheBuffer) {
  Bytes blob = Load("long_subject.crt")->SubjectNameBlob();
  std::string full = Name(blob, 100000);
  ASSERT_GT(Utf8Length(full), 1023u);
  std::string cut = Name(blob, 1024);
  EXPECT_EQ(Utf8Length(cut), 1023u);
  EXPECT_EQ(full.substr(0, cut.size()), cut);
}

TEST(CertContextTest, NotAfterInLocalTime) {
  setenv("TZ", "America/Sao_Paulo", 1);
  tzset();
  // 23:59:59 UTC is 20:59:59 in Brasília (UTC-3, no summer time since 2019).
  const auto t = TestCertKit().NotAfter("cnpj");
  EXPECT_EQ(Load("cnpj.crt")->NotAfterLocal(),
            TDateTime::EncodeDateTime(t.year, t.month, t.day, 20, 59, 59));
  // Restores the default zone so later tests in the same binary do not convert with the Brasília
  // rules.
  unsetenv("TZ");
  tzset();
}

// The value keeps its own tag and length: 0x04 or 0x13, then 0x0E, which is fourteen, the length
// of the digit text. A caller can therefore tell which string type the certificate used.
TEST(CertContextTest, OtherNamesComeWithTheirOwnEncoding) {
  struct Case {
    const char* name;
    std::string crt;
    std::string oid;
    Bytes value;
  } cases[] = {
      {"octet string", "san_cnpj.crt", "2.16.76.1.3.3", Bytes("\x04\x0E") + "11222333000181"},
      {"printable string", "san_printable.crt", "2.16.76.1.3.3",
       Bytes("\x13\x0E") + "11222333000181"},
  };
  for (const auto& c : cases) {
    Bytes ext;
    ASSERT_TRUE(Load(c.crt)->FindExtension("2.5.29.17", &ext)) << c.name;
    std::vector<AltName> names;
    ASSERT_TRUE(DecodeAltNames(ext, &names)) << c.name;
    auto it = std::find_if(names.begin(), names.end(),
                           [&](const AltName& n) { return n.kind == 1 && n.oid == c.oid; });
    ASSERT_NE(it, names.end()) << c.name;
    EXPECT_EQ(it->value, c.value) << c.name;
  }
  SetLastError(0);
  // A certificate without that extension makes the lookup fail with kCryptNotFound.
  EXPECT_FALSE(Load("cnpj.crt")->FindExtension("2.5.29.17", nullptr));
  EXPECT_EQ(LastError(), err::kCryptNotFound);
  std::vector<AltName> names;
  // A SEQUENCE that announces five content bytes but carries only one must be refused with
  // kAsn1Bad.
  EXPECT_FALSE(DecodeAltNames("\x30\x05\x01", &names));
  EXPECT_EQ(LastError(), err::kAsn1Bad);
}

}  // namespace
}  // namespace vorn::platform
