/*
 * Runs one sign, verify and post round per library choice. A Dono owner gives TConfiguracoes its
 * facade through SSL(). The general settings pick the libraries, as a preset or a custom triple,
 * and the certificate settings name the kit's PFX file. The test then drives dono.ssl directly. It
 * signs an RPS, has xmlsec1 verify the signature against the kit's CA, and posts the signed text
 * to a local HTTPS server that records each body and the client's subject.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "framework/security/dfe_ssl_xml_sign_libxml2.h"
#include "framework/security/dfe_ssl_xml_sign_msxml.h"
#include "framework/security/registro_http.h"
#include "framework/security/registro_openssl.h"
#include "framework/security/vorn_dfe_capicom.h"
#include "framework/vorn_dfe_configuracoes.h"
#include "framework/vorn_dfe_ssl.h"
#include "tests/support/cert_kit.h"
#include "tests/support/test_https_server.h"

namespace vorn {
namespace {

using testing::CertKit;
using testing::TestCertKit;

// FazerLog discards log lines. SSL() returns the public facade, so settings made through the
// configuration land where the test reads them.
class Dono : public TConfiguracoesOwner {
 public:
  void FazerLog(const std::string&, bool&) override {}
  TDFeSSL ssl;

 protected:
  TDFeSSL& SSL() override { return ssl; }
};

// Every library choice of the configuration, presets and custom
// combinations: the certificate of a PFX file signs an RPS that the standard
// verifier accepts, and the signed RPS is posted with that certificate.
TEST(TodasAsBibliotecas, SignAndPostWithEveryChoice) {
  RegistrarBibliotecasOpenSSL();
  RegistrarBibliotecasHttp();
  RegistrarAssinadoresXml();
  RegistrarAssinadoresMsXml();
  RegistrarDFeWinCrypt();
  RegistrarDFeCapicom();
  using C = TSSLCryptLib;
  using H = TSSLHttpLib;
  using X = TSSLXmlSignLib;
  // For presets the three library fields are None and unused.
  struct Case {
    const char* name;
    TSSLLib preset;  // libCustom: the three below
    C cry;
    H http;
    X xs;
  } cases[] = {
      {"libOpenSSL", TSSLLib::libOpenSSL, C::cryNone, H::httpNone, X::xsNone},
      {"libCapicom", TSSLLib::libCapicom, C::cryNone, H::httpNone, X::xsNone},
      {"libCapicomSoap", TSSLLib::libCapicomSoap, C::cryNone, H::httpNone, X::xsNone},
      {"libWinCrypt", TSSLLib::libWinCrypt, C::cryNone, H::httpNone, X::xsNone},
      {"OpenSSL + MSXML + WinINet", TSSLLib::libCustom, C::cryOpenSSL, H::httpWinINet, X::xsMsXml},
      {"CryptoAPI + MSXML + SOAP", TSSLLib::libCustom, C::cryWinCrypt, H::httpIndy, X::xsMsXml},
      {"CAPICOM + xmlsec + OpenSSL", TSSLLib::libCustom, C::cryCapicom, H::httpOpenSSL,
       X::xsXmlSec},
      {"CAPICOM + libxml2 + WinHTTP", TSSLLib::libCustom, C::cryCapicom, H::httpWinHttp,
       X::xsLibXml2},
  };
  const CertKit& kit = TestCertKit();
  testing::TestHttpsServer server(kit);
  size_t posts = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dono dono;
    auto conf = TConfiguracoes::Criar(&dono);
    if (c.preset != TSSLLib::libCustom) {
      conf->Geral().SetSSLLib(c.preset);
    } else {
      conf->Geral().SetSSLCryptLib(c.cry);
      conf->Geral().SetSSLHttpLib(c.http);
      conf->Geral().SetSSLXmlSignLib(c.xs);
    }
    // For the custom triples, reading the preset back gives libCustom. For the presets, it gives
    // the preset that was set.
    EXPECT_EQ(conf->Geral().SSLLib(), c.preset);
    conf->Certificados().SetArquivoPFX(kit.Path("cnpj.pfx"));
    conf->Certificados().SetSenha(CertKit::kPassword);
    // CA, time-out and SHA-256 digest are set on the facade itself, after the configuration has
    // chosen the libraries.
    dono.ssl.SetArquivoCA(kit.Path("ca.crt"));
    dono.ssl.SetTimeOut(10000);
    dono.ssl.SetSSLDgst(TSSLDgst::dgstSHA256);

    const std::string rps = dono.ssl.Assinar(
        "<Rps xmlns=\"urn:vorn:teste\"><InfRps Id=\"r1\"><Discriminacao>Serviço Ł Ω</Discriminacao>"
        "</InfRps></Rps>",
        "Rps", "InfRps");
    // Non-ASCII text must survive signing unchanged.
    EXPECT_NE(rps.find("Serviço Ł Ω"), std::string::npos);
    // The post count gives each case its own file, since it grows by one per case.
    const std::string arquivo =
        std::string(VORN_TEST_TMP) + "/todas_" + std::to_string(posts) + ".xml";
    std::ofstream(arquivo, std::ios::binary) << rps;
    // --id-attr registers Id on InfRps in urn:vorn:teste so the signature's reference resolves
    // without a DTD. The intermediate is given as untrusted so the chain reaches the trusted CA.
    // Exit status 0 means the signature verified.
    const std::string cmd = "xmlsec1 --verify --trusted-pem '" + kit.Path("ca.crt") +
                            "' --untrusted-pem '" + kit.Path("inter.crt") +
                            "' --id-attr:Id urn:vorn:teste:InfRps '" + arquivo +
                            "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << rps;

    EXPECT_EQ(dono.ssl.Enviar(rps, server.Url(), "", "text/xml"), "<ok/>");
    auto r = server.Records();
    // The server's records are never cleared, so the count must rise by exactly one. The last
    // record must hold the signed text as sent.
    ASSERT_EQ(r.size(), ++posts);
    EXPECT_EQ(r.back().body, rps);
    EXPECT_EQ(r.back().peer_subject,
              "C=BR,O=ICP-Brasil,OU=Certificado PJ A1,CN=EMPRESA TESTE LTDA:11222333000181");
  }
}

}  // namespace
}  // namespace vorn
