/*
 * Checks that a facade on the OpenSSL library, loaded from PFX data, exposes a store certificate
 * context whose serial and subject match its own. It keeps one context per load, and after
 * DescarregarCertificado it builds a new one from new data.
 */
#include <gtest/gtest.h>

#include <functional>

#include "framework/security/cryptoapi_helpers.h"
#include "framework/security/registro_openssl.h"
#include "framework/vorn_dfe_ssl.h"
#include "tests/support/cert_kit.h"

namespace vorn {
namespace {

using testing::TestCertKit;

// The OpenSSL library hands its PFX to store-context users through the
// certificate-store layer.
TEST(OpenSslCertContext, ImportedOncePerLoad) {
  RegistrarBibliotecasOpenSSL();
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  ssl.SetSenha("1234");
  ssl.SetDadosPFX(TestCertKit().Read("cnpj.pfx"));
  const platform::CertContext* ctx = ssl.CertContextWinApi();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ssl.CertificadoLido(), true);
  EXPECT_EQ(NumeroSerieDoContexto(ctx), ssl.CertNumeroSerie());
  EXPECT_EQ(GetSubjectName(ctx),
            "C=BR, O=ICP-Brasil, OU=Certificado PJ A1, CN=EMPRESA TESTE LTDA:11222333000181");
  // A second call returns the same pointer, so the import happens once per load.
  EXPECT_EQ(ssl.CertContextWinApi(), ctx);

  ssl.DescarregarCertificado();
  ssl.SetDadosPFX(TestCertKit().Read("san_cnpj.pfx"));
  const platform::CertContext* other = ssl.CertContextWinApi();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(CNPJDasExtensoes(other), "11222333000181");
}

}  // namespace
}  // namespace vorn
