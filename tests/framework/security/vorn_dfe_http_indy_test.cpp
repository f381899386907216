/*
 * Exercises the Indy HTTP transport through the TDFeSSL facade, against local HTTPS test servers
 * and a test proxy. SetUp registers the HTTP and OpenSSL libraries, selects OpenSSL for crypto and
 * Indy for HTTP, loads the office PFX with the kit password and trusts the kit CA, so each test
 * starts from a ready facade. Falha turns the EVornDFeException raised by Enviar into its message,
 * or "<nenhuma>" when the call returns. Cabecalho builds the three-line prefix those messages
 * start with. The tests then compare what the servers and proxy recorded, the status codes the
 * facade keeps and the message prefixes.
 */
#include "framework/security/vorn_dfe_http_indy.h"

#include <thread>

#include <gtest/gtest.h>

#include "framework/security/registro_http.h"
#include "framework/security/registro_openssl.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "tests/support/cert_kit.h"
#include "tests/support/closed_port.h"
#include "tests/support/test_http_proxy.h"
#include "tests/support/test_https_server.h"

namespace vorn {
namespace {

using vorn::testing::CertKit;
using vorn::testing::TestCertKit;
using vorn::testing::TestHttpProxy;
using vorn::testing::TestHttpsServer;

// Non-ASCII text, so comparing the recorded body with this array shows the bytes went out
// unchanged.
const char kXml[] = "<soap:Envelope><Corpo>ação</Corpo></soap:Envelope>";

class HttpIndyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegistrarBibliotecasHttp();
    RegistrarBibliotecasOpenSSL();
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    ssl.SetSSLHttpLib(TSSLHttpLib::httpIndy);
    // The certificate goes in as PFX bytes read from the kit, not as a file path.
    ssl.SetDadosPFX(kit.Read("cnpj.pfx"));
    ssl.SetSenha(CertKit::kPassword);
    ssl.SetArquivoCA(kit.Path("ca.crt"));
    ssl.SetTimeOut(10000);
  }
  // Only EVornDFeException is caught; any other exception escapes and fails the test. The SOAP
  // action is left empty, and the MIME type defaults to text/xml.
  std::string Falha(const std::string& url, const std::string& mime = "text/xml") {
    try {
      ssl.Enviar(kXml, url, "", mime);
    } catch (const EVornDFeException& e) {
      return e.what();
    }
    return "<nenhuma>";
  }
  static std::string Cabecalho(int interno, int http, const std::string& url) {
    return "Erro Interno: " + std::to_string(interno) + "\r\nErro HTTP: " + std::to_string(http) +
           "\r\nURL: " + url + "\r\n";
  }

  const CertKit& kit = TestCertKit();
  TDFeSSL ssl;
};

TEST_F(HttpIndyTest, PostsWithOfficeCertificate) {
  TestHttpsServer server(kit);
  // The facade must have created the Indy class; otherwise dynamic_cast yields null and the ASSERT
  // stops the test.
  ASSERT_NE(dynamic_cast<TDFeHttpIndy*>(ssl.SSLHttpClass()), nullptr);
  EXPECT_EQ(ssl.Enviar(kXml, server.Url("/ws?wsdl"), "urn:Recepcionar", "text/xml"), "<ok/>");
  EXPECT_EQ(ssl.HTTPResultCode(), 200);
  EXPECT_EQ(ssl.InternalErrorCode(), 0);
  // at(0) throws if the server recorded no request.
  auto r = server.Records().at(0);
  EXPECT_EQ(r.body, kXml);
  // The server saw the office certificate as the client certificate of the TLS session.
  EXPECT_EQ(r.peer_subject,
            "C=BR,O=ICP-Brasil,OU=Certificado PJ A1,CN=EMPRESA TESTE LTDA:11222333000181");
  struct Linha {
    const char* header;
    const char* expected;
  };
  const Linha linhas[] = {
      {"Content-Type", "text/xml"},  // the MIME type unchanged, no charset added
      {"SOAPAction", "\"urn:Recepcionar\""},
      {"User-Agent", "Vorn SOAP/1.0"},
      {"Authorization", "<none>"},
  };
  for (const Linha& l : linhas) EXPECT_EQ(r.Header(l.header), l.expected) << l.header;

  // Second post: with no SOAP action no SOAPAction line is sent, and a MIME type that already has
  // a charset goes out as given.
  ssl.Enviar(kXml, server.Url(), "", "application/soap+xml; charset=utf-8");
  auto r2 = server.Records().at(1);
  EXPECT_EQ(r2.Header("SOAPAction"), "<none>");
  EXPECT_EQ(r2.Header("Content-Type"), "application/soap+xml; charset=utf-8");
}

// 500 and 203 answers return without an exception; a 404 or an HTML answer raises with internal
// code 0 and the HTTP status in the header.
TEST_F(HttpIndyTest, AnswersAndFailures) {
  TestHttpsServer server(kit);
  const std::string s404 = server.Url("/status/404");
  const std::string html = server.Url("/html");
  struct Case {
    const char* name;
    std::string url;
    std::string expected;
    int status;
  };
  const Case cases[] = {
      {"SOAP fault returned", server.Url("/status/500"), "<nenhuma>", 500},
      {"203 passes", server.Url("/status/203"), "<nenhuma>", 203},
      {"404 refused", s404, Cabecalho(0, 404, s404) + "O servidor recusou a requisição: HTTP 404",
       404},
      {"HTML refused", html,
       Cabecalho(0, 200, html) + "O servidor respondeu text/html em vez de XML", 200},
      // A refused content type does not stick to later exchanges.
      {"next exchange fine", server.Url(), "<nenhuma>", 200},
  };
  // One facade serves every case in turn, so the last case shows that the refused HTML answer left
  // no state behind.
  for (const Case& c : cases) {
    EXPECT_EQ(Falha(c.url), c.expected) << c.name;
    EXPECT_EQ(ssl.HTTPResultCode(), c.status) << c.name;
  }
  // A 500 answer is not an error here: its body comes back as the result.
  EXPECT_EQ(ssl.Enviar(kXml, server.Url("/status/500"), "", "text/xml"), "<status>500</status>");
}

// Each case carries its own internal code and reason. Only the prefix of the message is checked,
// so details after the reason may vary.
TEST_F(HttpIndyTest, TransportFailures) {
  TestHttpsServer::Options opt;
  TestHttpsServer server(kit);
  TestHttpsServer desconhecido(kit, opt);
  struct Case {
    const char* name;
    std::string url;
    int timeout;
    bool sem_ca;
    int interno;
    const char* motivo;
  };
  const std::string fechada =
      "https://127.0.0.1:" + std::to_string(vorn::testing::ClosedPort()) + "/ws";
  const Case cases[] = {
      {"closed port", fechada, 10000, false, 7, "Conexão com o Servidor falhou"},
      {"time-out", server.Url("/delay/5000"), 300, false, 28, "TimeOut de Requisição"},
      {"unknown server CA", desconhecido.Url(), 10000, true, 60,
       "Certificado do servidor não confiável"},
  };
  for (const Case& c : cases) {
    // The timeout and the CA file stay on the facade between cases, so both are set again each
    // time.
    ssl.SetTimeOut(c.timeout);
    ssl.SetArquivoCA(c.sem_ca ? "" : kit.Path("ca.crt"));
    const std::string falha = Falha(c.url);
    EXPECT_EQ(falha.rfind(Cabecalho(c.interno, 0, c.url) + c.motivo, 0), 0u)
        << c.name << ": " << falha;
  }
  // In the unknown-CA case the handshake was refused before any request reached that server.
  EXPECT_TRUE(desconhecido.Records().empty());
}

// A MIME value containing CR LF would add a second header line; it is refused with the 12153 text,
// and nothing reaches the server.
TEST_F(HttpIndyTest, ContentTypeThatWouldSplitIsRefused) {
  TestHttpsServer server(kit);
  const std::string url = server.Url();
  EXPECT_EQ(Falha(url, "text/xml\r\nX-Injetado: 1"),
            Cabecalho(0, 0, url) + "Erro ao ajustar o cabeçalho Content-Type: 12153");
  EXPECT_TRUE(server.Records().empty());
}

TEST_F(HttpIndyTest, ProxyCredentialsGoToTheProxyOnlyAndAreNotKept) {
  TestHttpProxy proxy;
  TestHttpsServer server(kit);
  TestHttpsServer::Options texto;
  texto.plain = true;
  texto.demand_client_cert = false;
  TestHttpsServer alvo(kit, texto);
  // Expected Proxy-Authorization value: Basic scheme over "user:password" in Base64.
  const std::string basic = "Basic " + EncodeBase64("usuario:segredo");

  ssl.SetProxyHost("127.0.0.1");
  ssl.SetProxyPort(std::to_string(proxy.port()));
  ssl.SetProxyUser("usuario");
  ssl.SetProxyPass("segredo");
  EXPECT_EQ(ssl.Enviar(kXml, server.Url(), "", "text/xml"), "<ok/>");
  const std::string url401 = alvo.Url("/status/401");
  // The plain-HTTP target answers 401, which raises.
  EXPECT_NE(Falha(url401), "<nenhuma>");
  // Once the proxy is cleared, nothing goes through it any more.
  ssl.SetProxyHost("");
  EXPECT_EQ(ssl.Enviar(kXml, server.Url(), "", "text/xml"), "<ok/>");

  auto p = proxy.Records();
  // Two records: the CONNECT tunnel for the first HTTPS post and the forwarded plain request. The
  // post made after the host was cleared is not among them.
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].method, "CONNECT");
  EXPECT_EQ(p[0].proxy_authorization, basic);
  EXPECT_EQ(p[1].target, url401);
  EXPECT_EQ(p[1].proxy_authorization, basic);
  // The proxy records "-" when no Authorization header came with the request, so the proxy
  // credentials were not reused for the target.
  EXPECT_EQ(p[1].authorization, "-");
  auto a = alvo.Records();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].Header("Authorization"), "<none>");
  for (const auto& r : server.Records()) EXPECT_EQ(r.Header("Authorization"), "<none>");
}

TEST_F(HttpIndyTest, AbortFromAnotherThread) {
  TestHttpsServer server(kit);
  std::string falha;
  // The sending thread posts to an endpoint that delays its answer; WaitForRecords makes sure the
  // request arrived before Abortar is called, so the abort hits an exchange that is in progress.
  std::thread envio([&] { falha = Falha(server.Url("/delay/30000")); });
  const bool chegou = server.WaitForRecords(1);
  ssl.SSLHttpClass()->Abortar();
  // Join before any ASSERT, because the thread writes falha by reference and must not outlive it.
  envio.join();
  ASSERT_TRUE(chegou);
  EXPECT_NE(falha.find("\r\nConexão foi abortada"), std::string::npos) << falha;
  // After the abort, the same facade can post again.
  EXPECT_EQ(ssl.Enviar(kXml, server.Url(), "", "text/xml"), "<ok/>");
}

}  // namespace
}  // namespace vorn
