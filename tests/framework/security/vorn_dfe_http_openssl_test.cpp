/*
 * Exercises the OpenSSL HTTP transport through the TDFeSSL facade against local HTTPS test
 * servers. SetUp registers the OpenSSL libraries, selects OpenSSL for both crypto and HTTP, loads
 * the office PFX and trusts the kit CA, with a 60-second timeout. FalhaDe posts with an empty SOAP
 * action and application/soap+xml, and returns the message of the EVornDFeException or
 * "<nenhuma>". The tests check headers, status handling, certificate checks on both sides,
 * transport failures, aborts and the choice of protocol version.
 */
#include "framework/security/vorn_dfe_http_openssl.h"

#include <openssl/crypto.h>

#include <thread>

#include <gtest/gtest.h>

#include "framework/security/registro_openssl.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "tests/support/cert_kit.h"
#include "tests/support/test_https_server.h"

namespace vorn {
namespace {

using vorn::testing::CertKit;
using vorn::testing::TestCertKit;
using vorn::testing::TestHttpsServer;

const char kXml[] = "<soap:Envelope><Corpo>ação</Corpo></soap:Envelope>";

class HttpOpenSSLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegistrarBibliotecasOpenSSL();
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    ssl.SetSSLHttpLib(TSSLHttpLib::httpOpenSSL);
    ssl.SetDadosPFX(kit.Read("cnpj.pfx"));
    ssl.SetSenha(CertKit::kPassword);
    ssl.SetArquivoCA(kit.Path("ca.crt"));
    ssl.SetTimeOut(60000);
  }
  // Message of the framework exception Enviar raises, or "<nenhuma>".
  std::string FalhaDe(const std::string& url, TDFeSSL& s) {
    try {
      s.Enviar(kXml, url, "", "application/soap+xml");
    } catch (const EVornDFeException& e) {
      return e.what();
    }
    return "<nenhuma>";
  }
  // Same call on the fixture's own facade.
  std::string FalhaDe(const std::string& url) { return FalhaDe(url, ssl); }

  const CertKit& kit = TestCertKit();
  TDFeSSL ssl;
};

TEST_F(HttpOpenSSLTest, PostsWithOfficeCertificate) {
  TestHttpsServer server(kit);
  const std::string resposta =
      ssl.Enviar(kXml, server.Url("/ws?wsdl"), "http://tempuri.org/Recepcionar",
                 "application/soap+xml; charset=utf-8");
  EXPECT_EQ(resposta, "<ok/>");
  EXPECT_EQ(ssl.HTTPResultCode(), 200);
  EXPECT_EQ(ssl.InternalErrorCode(), 0);

  auto records = server.Records();
  ASSERT_EQ(records.size(), 1u);
  const auto& r = records[0];
  EXPECT_EQ(r.peer_subject,
            "C=BR,O=ICP-Brasil,OU=Certificado PJ A1,CN=EMPRESA TESTE LTDA:11222333000181");
  EXPECT_EQ(r.path, "/ws?wsdl");
  EXPECT_EQ(r.body, kXml);
  // The first header line is the request line, so the path goes out with its query string.
  EXPECT_EQ(r.headers.substr(0, r.headers.find('\r')), "POST /ws?wsdl HTTP/1.1");
  struct Case {
    const char* header;
    const char* expected;
  };
  const Case cases[] = {
      {"Host", "127.0.0.1"},  // no port, although it is not 443
      {"Content-Type", "application/soap+xml; charset=utf-8"},
      {"SOAPAction", "\"http://tempuri.org/Recepcionar\""},
      {"User-Agent", "Synapse OpenSSL Vorn/1.0"},
      {"Expect", "<none>"},
  };
  // The facade here sends no Expect header and a Host value without the port.
  for (const Case& c : cases) EXPECT_EQ(r.Header(c.header), c.expected) << c.header;
}

TEST_F(HttpOpenSSLTest, PostsFromTheSendThread) {
  TestHttpsServer server(kit);
  // With the timeout handled per thread, the post still presents the client certificate.
  ssl.SetTimeOutPorThread(true);
  EXPECT_EQ(ssl.Enviar(kXml, server.Url(), "", ""), "<ok/>");
  EXPECT_EQ(server.Records().at(0).peer_subject,
            "C=BR,O=ICP-Brasil,OU=Certificado PJ A1,CN=EMPRESA TESTE LTDA:11222333000181");
}

TEST_F(HttpOpenSSLTest, EmptySoapActionSendsNoLine) {
  TestHttpsServer server(kit);
  ssl.Enviar(kXml, server.Url(), "", "text/xml");
  auto r = server.Records().at(0);
  // An empty SOAP action sends no SOAPAction line at all, not an empty one.
  EXPECT_EQ(r.Header("SOAPAction"), "<none>");
  EXPECT_EQ(r.Header("Content-Type"), "text/xml");
}

TEST_F(HttpOpenSSLTest, EachPostOnAConnectionOfItsOwn) {
  TestHttpsServer server(kit);
  ssl.Enviar(kXml, server.Url(), "", "");
  ssl.Enviar(kXml, server.Url(), "", "");
  auto r = server.Records();
  ASSERT_EQ(r.size(), 2u);
  // Different client ports show that each post opened its own connection.
  EXPECT_NE(r[0].client_port, r[1].client_port);
  // An empty MIME type makes the facade fall back to "application/soap+xml; charset=utf-8".
  EXPECT_EQ(r[0].Header("Content-Type"), "application/soap+xml; charset=utf-8");
}

TEST_F(HttpOpenSSLTest, WithoutClientCertificateTheServerRefuses) {
  TestHttpsServer server(kit);
  // The certificate is loaded but not presented in HTTP, so the server refuses in the handshake:
  // no request is recorded, the internal code is non-zero and the header reports HTTP 500.
  ssl.CarregarCertificado();
  ssl.SetUseCertificateHTTP(false);
  const std::string falha = FalhaDe(server.Url());
  EXPECT_EQ(falha.rfind("Erro Interno: ", 0), 0u) << falha;
  EXPECT_NE(falha.find("\r\nErro HTTP: 500\r\nURL: " + server.Url() + "\r\n"), std::string::npos)
      << falha;
  EXPECT_NE(ssl.InternalErrorCode(), 0);
  EXPECT_TRUE(server.Records().empty());
}

TEST_F(HttpOpenSSLTest, ServerCertificateIsVerified) {
  TestHttpsServer server(kit);
  // With no CA file the server's chain cannot be checked and the post fails before any request is
  // sent.
  ssl.SetArquivoCA("");
  const std::string falha = FalhaDe(server.Url());
  EXPECT_NE(falha.find("Certificado do servidor não confiável"), std::string::npos) << falha;
  EXPECT_TRUE(server.Records().empty());

  ssl.SetArquivoCA(kit.Path("ca.crt"));
  // Trusting the kit CA again is enough for the same server to succeed.
  EXPECT_EQ(FalhaDe(server.Url()), "<nenhuma>");

  TestHttpsServer::Options outro;
  outro.cert = "wrong_host.crt";
  // Even with the kit CA trusted, a certificate issued for another host is refused.
  TestHttpsServer wrong_host(kit, outro);
  const std::string falha_host = FalhaDe(wrong_host.Url());
  EXPECT_NE(falha_host.find("Certificado do servidor não confiável"), std::string::npos)
      << falha_host;
}

// 200, 201 and 202 pass; 203, 404 and 500 raise. The message is exactly the header, with no reason
// text after it.
TEST_F(HttpOpenSSLTest, ResultRule) {
  TestHttpsServer server(kit);
  struct Case {
    const char* path;
    int status;
    bool ok;
  };
  const Case cases[] = {
      {"/status/200", 200, true},  {"/status/201", 201, true},  {"/status/202", 202, true},
      {"/status/203", 203, false}, {"/status/500", 500, false}, {"/status/404", 404, false},
  };
  for (const Case& c : cases) {
    const std::string url = server.Url(c.path);
    const std::string expected = c.ok
                                     ? "<nenhuma>"
                                     : "Erro Interno: 0\r\nErro HTTP: " + std::to_string(c.status) +
                                           "\r\nURL: " + url + "\r\n";
    EXPECT_EQ(FalhaDe(url), expected) << c.path;
    EXPECT_EQ(ssl.HTTPResultCode(), c.status) << c.path;
  }
}

// A time-out reports internal 28 and HTTP 500; an answer cut short reports internal 18 and keeps
// the 200 already read. Only the header and reason prefix are compared.
TEST_F(HttpOpenSSLTest, TransportFailures) {
  TestHttpsServer server(kit);
  struct Case {
    const char* name;
    const char* path;
    int timeout_ms;
    int internal;
    int http;
    const char* reason;
  };
  const Case cases[] = {
      {"time-out", "/delay/5000", 300, 28, 500, "TimeOut de Requisição"},
      {"truncated answer", "/truncate", 60000, 18, 200,
       "A conexão com o servidor foi redefinida ou encerrada"},
  };
  for (const Case& c : cases) {
    // The timeout stays set between cases, so each case sets its own.
    ssl.SetTimeOut(c.timeout_ms);
    const std::string url = server.Url(c.path);
    const std::string head = "Erro Interno: " + std::to_string(c.internal) +
                             "\r\nErro HTTP: " + std::to_string(c.http) + "\r\nURL: " + url +
                             "\r\n" + c.reason;
    const std::string falha = FalhaDe(url);
    EXPECT_EQ(falha.substr(0, head.size()), head) << c.name << ": " << falha;
    EXPECT_EQ(ssl.HTTPResultCode(), c.http) << c.name;
  }
}

TEST_F(HttpOpenSSLTest, AbortarFromAnotherThread) {
  TestHttpsServer server(kit);
  std::string falha;
  // The worker posts to a slow endpoint; the abort is sent only after the server has the request,
  // and the join comes before any ASSERT because falha is captured by reference.
  std::thread worker([&] { falha = FalhaDe(server.Url("/delay/30000")); });
  const bool chegou = server.WaitForRecords(1);
  ssl.SSLHttpClass()->Abortar();
  worker.join();
  ASSERT_TRUE(chegou);
  // An aborted exchange reports HTTP 500 together with the abort text.
  EXPECT_NE(falha.find("\r\nErro HTTP: 500\r\n"), std::string::npos) << falha;
  EXPECT_NE(falha.find("Conexão foi abortada"), std::string::npos) << falha;
  // The next post opens a new connection.
  EXPECT_EQ(FalhaDe(server.Url()), "<nenhuma>");
}

TEST_F(HttpOpenSSLTest, ProtocolChoice) {
  TestHttpsServer::Options opt;
  // The server accepts at most TLS 1.2.
  opt.tls_max = "1.2";
  TestHttpsServer server(kit, opt);
  // The expected text carries the version string of the linked OpenSSL, read at run time.
  const std::string versao = OpenSSL_version(OPENSSL_VERSION);
  struct Case {
    TSSLType tipo;
    std::string expected;
  };
  const Case cases[] = {
      {TSSLType::LT_all, "<nenhuma>"},
      {TSSLType::LT_TLSv1_2, "<nenhuma>"},
      {TSSLType::LT_SSLv2, versao + ", não suporta LT_SSLv2"},
      {TSSLType::LT_SSLv3, versao + ", não suporta LT_SSLv3"},
      {TSSLType::LT_SSHv2, versao + ", não suporta LT_SSHv2"},
  };
  // One facade, with a new SSL type set each time. SSLv2, SSLv3 and SSHv2 raise a message made
  // only of the version string and ", não suporta" plus the type name, with no header.
  for (const Case& c : cases) {
    ssl.SetSSLType(c.tipo);
    EXPECT_EQ(FalhaDe(server.Url()), c.expected);
  }
  // TLS 1.1 alone: the library lets it be tried, the server refuses it.
  ssl.SetSSLType(TSSLType::LT_TLSv1_1);
  EXPECT_EQ(FalhaDe(server.Url()).rfind("Erro Interno: ", 0), 0u);
}

TEST_F(HttpOpenSSLTest, OldServerReachedWhenTls10IsChosen) {
  TestHttpsServer::Options opt;
  opt.tls10_only = true;
  TestHttpsServer server(kit, opt);
  // Against a server that speaks only TLS 1.0, the default type fails; choosing LT_TLSv1 then
  // succeeds.
  EXPECT_EQ(FalhaDe(server.Url()).rfind("Erro Interno: ", 0), 0u);
  ssl.SetSSLType(TSSLType::LT_TLSv1);
  EXPECT_EQ(FalhaDe(server.Url()), "<nenhuma>");
}

}  // namespace
}  // namespace vorn
