/*
 * Signs an RPS document with each XML signer, libxml2 and xmlsec, while the store-based library
 * holds the certificate, taken either from the store by serial number or from PFX data. Each
 * signed document must pass both the external xmlsec1 tool and the library's own
 * VerificarAssinatura.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/security/cryptoapi_helpers.h"
#include "framework/security/dfe_ssl_xml_sign_libxml2.h"
#include "framework/security/vorn_dfe_win_crypt.h"
#include "framework/vorn_dfe_ssl.h"
#include "platform/base/files.h"
#include "tests/platform/certstore/store_fixture.h"

namespace vorn {
namespace {

using testing::TestCertKit;

// InfRps carries the Id attribute and is the element signed. Discriminacao holds non-ASCII text.
const char* const kRps =
    "<Rps xmlns=\"urn:vorn:teste\"><InfRps Id=\"rps1\"><Numero>15</Numero>"
    "<Discriminacao>Serviço de manutenção</Discriminacao></InfRps></Rps>";

class WinCryptSigningTest : public testing::StoreTest {};

// Runs xmlsec1 with ca.crt trusted, the intermediate untrusted and Id registered as the identifier
// of InfRps in urn:vorn:teste. An exit status of 0 means the signature verified. Output goes to a
// .log file for the failure message.
bool Xmlsec1Verifies(const std::string& xml, const std::string& name) {
  const std::string file = std::string(VORN_TEST_TMP) + "/" + name;
  WriteFileBytes(file, xml);
  std::string cmd = "xmlsec1 --verify --trusted-pem '" + TestCertKit().Path("ca.crt") +
                    "' --untrusted-pem '" + TestCertKit().Path("inter.crt") +
                    "' --id-attr:Id urn:vorn:teste:InfRps '" + file + "' >'" + file + ".log' 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Both signers sign with the CryptoAPI library's certificate, whether it
// comes from the store or from PFX data.
TEST_F(WinCryptSigningTest, SignersVerifyWithXmlsec1) {
  platform::KeyProperties props;
  props.exportable = true;
  props.container = "assinatura";
  Install("My", "cnpj.crt", "client.key", props);
  Install("CA", "inter.crt", "", {});
  // cnpj.crt is the only certificate installed in My, so the first entry is its serial.
  const std::string serial = NumeroSerieDoContexto(
      platform::CertStore::OpenSystem(platform::StoreLocation::kCurrentUser, "My", true)
          ->Certificates()
          .at(0)
          .get());
  RegistrarAssinadoresXml();
  RegistrarDFeWinCrypt();
  struct Case {
    const char* name;
    TSSLXmlSignLib lib;
    bool from_store;
  } cases[] = {
      {"libxml2, store", TSSLXmlSignLib::xsLibXml2, true},
      {"libxml2, PFX", TSSLXmlSignLib::xsLibXml2, false},
      {"xmlsec, store", TSSLXmlSignLib::xsXmlSec, true},
      {"xmlsec, PFX", TSSLXmlSignLib::xsXmlSec, false},
  };
  int n = 0;
  // Each case builds a new facade. A signing exception is recorded and the loop moves on to the
  // next case.
  for (const auto& c : cases) {
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
    ssl.SetSSLXmlSignLib(c.lib);
    ssl.SetSSLDgst(TSSLDgst::dgstSHA256);
    ssl.SetSenha("1234");
    if (c.from_store) {
      ssl.SetNumeroSerie(serial);
    } else {
      ssl.SetDadosPFX(TestCertKit().Read("cnpj.pfx"));
    }
    std::string signed_xml;
    try {
      signed_xml = ssl.Assinar(kRps, "Rps", "InfRps");
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
      continue;
    }
    // The rsa-sha256 algorithm shows that SSLDgst reached the signature.
    EXPECT_NE(signed_xml.find("rsa-sha256"), std::string::npos) << c.name;
    const std::string file = "wincrypt_" + std::to_string(n++) + ".xml";
    EXPECT_TRUE(Xmlsec1Verifies(signed_xml, file))
        << c.name << "\n"
        << ReadFileBytes(std::string(VORN_TEST_TMP) + "/" + file + ".log");
    std::string msg;
    // msg receives the reason when verification fails, and it is printed with the case name.
    EXPECT_TRUE(ssl.VerificarAssinatura(signed_xml, msg, "InfRps")) << c.name << ": " << msg;
  }
}

}  // namespace
}  // namespace vorn
