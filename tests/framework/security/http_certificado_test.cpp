// Every HTTP transport posts with the office's certificate, whichever
// cryptographic library holds it: a certificate of the system store by serial
// number (its key not exportable), or PKCS#12 data.

#include <gtest/gtest.h>

#include "framework/security/cryptoapi_helpers.h"
#include "framework/security/registro_http.h"
#include "framework/security/registro_openssl.h"
#include "framework/security/vorn_dfe_win_crypt.h"
#include "framework/vorn_dfe_ssl.h"
#include "tests/platform/certstore/store_fixture.h"
#include "tests/support/test_https_server.h"

namespace vorn {
namespace {

using vorn::testing::CertKit;
using vorn::testing::TestCertKit;
using vorn::testing::TestHttpsServer;

// Installs the kit's company certificate in the personal store under the container escritorio,
// with a key that cannot be exported. The intermediate goes, without a key, to the CA store. The
// fixture keeps the certificate's serial so cases can select it from the store.
class HttpCertificadoTest : public vorn::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    RegistrarBibliotecasHttp();
    RegistrarBibliotecasOpenSSL();
    RegistrarDFeWinCrypt();
    platform::KeyProperties props;
    props.container = "escritorio";
    props.exportable = false;
    Install("My", "cnpj.crt", "client.key", props);
    Install("CA", "inter.crt", "", platform::KeyProperties());
    // The serial is read from the same DER file the store got, so SetNumeroSerie finds that
    // certificate.
    serial_ = NumeroSerieDoContexto(platform::CertContext::Create(KitDer("cnpj.crt")).get());
  }
  std::string serial_;
};

TEST_F(HttpCertificadoTest, EveryTransportWithEveryCertificateSource) {
  enum class Origem { kStore, kPfx };
  struct Case {
    const char* name;
    TSSLHttpLib http;
    TSSLCryptLib crypt;
    Origem origem;
  };
  // Store cases use only CryptoAPI. PFX data goes either to CryptoAPI or to OpenSSL, under each
  // transport.
  const Case cases[] = {
      {"WinHTTP, store", TSSLHttpLib::httpWinHttp, TSSLCryptLib::cryWinCrypt, Origem::kStore},
      {"WinINet, store", TSSLHttpLib::httpWinINet, TSSLCryptLib::cryWinCrypt, Origem::kStore},
      {"SOAP object, store", TSSLHttpLib::httpIndy, TSSLCryptLib::cryWinCrypt, Origem::kStore},
      {"WinHTTP, PFX in CryptoAPI", TSSLHttpLib::httpWinHttp, TSSLCryptLib::cryWinCrypt,
       Origem::kPfx},
      {"WinINet, PFX in OpenSSL", TSSLHttpLib::httpWinINet, TSSLCryptLib::cryOpenSSL, Origem::kPfx},
      {"SOAP object, PFX in OpenSSL", TSSLHttpLib::httpIndy, TSSLCryptLib::cryOpenSSL,
       Origem::kPfx},
      {"OpenSSL, PFX in OpenSSL", TSSLHttpLib::httpOpenSSL, TSSLCryptLib::cryOpenSSL, Origem::kPfx},
  };
  const CertKit& kit = TestCertKit();
  TestHttpsServer server(kit);
  // The server's records are never cleared, so each case adds exactly one. The last record is the
  // request this case sent.
  size_t esperados = 0;
  for (const Case& c : cases) {
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(c.crypt);
    ssl.SetSSLHttpLib(c.http);
    ssl.SetArquivoCA(kit.Path("ca.crt"));
    ssl.SetTimeOut(10000);
    if (c.origem == Origem::kStore) {
      ssl.SetNumeroSerie(serial_);
    } else {
      ssl.SetDadosPFX(kit.Read("cnpj.pfx"));
      ssl.SetSenha(CertKit::kPassword);
    }
    EXPECT_EQ(ssl.Enviar("<env/>", server.Url(), "", "text/xml"), "<ok/>") << c.name;
    auto r = server.Records();
    ASSERT_EQ(r.size(), ++esperados) << c.name;
    // The client certificate the server saw is the kit's company certificate, whatever the
    // transport or certificate source.
    EXPECT_EQ(r.back().peer_subject,
              "C=BR,O=ICP-Brasil,OU=Certificado PJ A1,CN=EMPRESA TESTE LTDA:11222333000181")
        << c.name;
  }
}

TEST_F(HttpCertificadoTest, CertificateWithoutKeyIsAClearError) {
  // This certificate has no key in the store.
  Install("My", "san_cnpj.crt", "", platform::KeyProperties());
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  ssl.SetSSLHttpLib(TSSLHttpLib::httpWinHttp);
  ssl.SetNumeroSerie(
      NumeroSerieDoContexto(platform::CertContext::Create(KitDer("san_cnpj.crt")).get()));
  std::string falha;
  try {
    // The expected text is the private-key error, so the failure comes before any connection to
    // this address.
    ssl.Enviar("<env/>", "https://127.0.0.1:1/ws", "", "text/xml");
  } catch (const std::exception& e) {
    falha = e.what();
  }
  // Only the start is fixed. What follows "Erro: " is the system's own error text.
  EXPECT_EQ(falha.rfind("Falha ao obter a Chave Privada do Certificado para comunicação segura. "
                        "Erro: ",
                        0),
            0u)
      << falha;
}

}  // namespace
}  // namespace vorn
