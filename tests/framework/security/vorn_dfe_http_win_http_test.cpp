/*
 * Exercises the WinHTTP and WinINet transports, both served by TDFeHttpWinHttp and told apart by
 * their ReqResp class, through the TDFeSSL facade, and the ReqResp classes on their own.
 * Transporte builds a fresh facade for one library with the office PFX and the kit CA. Falha
 * returns the message of an EVornDFeException or "<nenhuma>", and Cabecalho builds the header the
 * messages start with. Failure messages are compared whole: the header carries the Windows-style
 * code as the internal code, then a stage text, then the text GetWinInetError gives for that code.
 * Other tests check how often the certificate is opened, proxy handling and the Host line.
 */
#include "framework/security/vorn_dfe_http_win_http.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "framework/security/registro_http.h"
#include "framework/security/registro_openssl.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "platform/openssl/parada_aberturas.h"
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

// UTF-8 bytes, as the framework hands them over: they must go out as they are.
const char kXml[] = "<soap:Envelope><Corpo>ação</Corpo></soap:Envelope>";

// The three transports of this library family on the facade, with the
// office's certificate and the kit's CA trusted.
class Transporte {
 public:
  // A Transporte per case gives a facade of its own, so settings from one case never carry into
  // the next.
  explicit Transporte(TSSLHttpLib lib) {
    RegistrarBibliotecasHttp();
    RegistrarBibliotecasOpenSSL();
    const CertKit& kit = TestCertKit();
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    ssl.SetSSLHttpLib(lib);
    ssl.SetDadosPFX(kit.Read("cnpj.pfx"));
    ssl.SetSenha(CertKit::kPassword);
    ssl.SetArquivoCA(kit.Path("ca.crt"));
    ssl.SetTimeOut(10000);
  }
  // Message of the framework exception, or "<nenhuma>".
  std::string Falha(const std::string& url, const std::string& acao = "",
                    const std::string& mime = "application/soap+xml") {
    try {
      ssl.Enviar(kXml, url, acao, mime);
    } catch (const EVornDFeException& e) {
      return e.what();
    }
    return "<nenhuma>";
  }
  TDFeSSL ssl;
};

std::string Cabecalho(int interno, int http, const std::string& url) {
  return "Erro Interno: " + std::to_string(interno) + "\r\nErro HTTP: " + std::to_string(http) +
         "\r\nURL: " + url + "\r\n";
}

const TSSLHttpLib kWinHttp = TSSLHttpLib::httpWinHttp;
const TSSLHttpLib kWinINet = TSSLHttpLib::httpWinINet;

// Both choices create TDFeHttpWinHttp; only the class name of its ReqResp differs.
TEST(HttpWinHttp, RegisteredForBothChoices) {
  struct Case {
    const char* name;
    TSSLHttpLib lib;
    const char* reqresp;
  };
  const Case cases[] = {
      {"WinHTTP", kWinHttp, "TVornWinHTTPReqResp"},
      {"WinINet", kWinINet, "TVornWinINetReqResp"},
  };
  for (const Case& c : cases) {
    Transporte t(c.lib);
    auto* http = dynamic_cast<TDFeHttpWinHttp*>(t.ssl.SSLHttpClass());
    ASSERT_NE(http, nullptr) << c.name;
    EXPECT_STREQ(http->ReqResp().ClassName(), c.reqresp) << c.name;
  }
}

// The certificate's context goes to the TLS layer in bytes made once, and
// opened once, for all the posts of a load.
TEST(HttpWinHttp, TheClientCertificateIsOpenedOnceForManyPosts) {
  TestHttpsServer server(TestCertKit());
  Transporte t(kWinHttp);
  ASSERT_EQ(t.ssl.Enviar(kXml, server.Url("/ws"), "", "application/soap+xml"), "<ok/>");
  // The counter is read after the first post, so the open that post made is excluded; three more
  // posts must leave it unchanged while all four reach the server.
  const int abertas = platform::AberturasFeitas();
  for (int vez = 0; vez < 3; ++vez)
    EXPECT_EQ(t.ssl.Enviar(kXml, server.Url("/ws"), "", "application/soap+xml"), "<ok/>");
  EXPECT_EQ(platform::AberturasFeitas(), abertas);
  EXPECT_EQ(server.Records().size(), 4u);
}

TEST(HttpWinHttp, PostsWithOfficeCertificate) {
  struct Case {
    const char* name;
    TSSLHttpLib lib;
    const char* agent;
  };
  const Case cases[] = {
      {"WinHTTP", kWinHttp, "WinHTTP Vorn/1.0"},
      {"WinINet", kWinINet, "WinINet Vorn/1.0"},
  };
  for (const Case& c : cases) {
    // A new server per case, so Records holds only that case's request.
    TestHttpsServer server(TestCertKit());
    Transporte t(c.lib);
    EXPECT_EQ(t.ssl.Enviar(kXml, server.Url("/ws?wsdl"), "http://tempuri.org/Recepcionar",
                           "application/soap+xml"),
              "<ok/>")
        << c.name;
    EXPECT_EQ(t.ssl.HTTPResultCode(), 200) << c.name;
    EXPECT_EQ(t.ssl.InternalErrorCode(), 0) << c.name;

    auto records = server.Records();
    ASSERT_EQ(records.size(), 1u) << c.name;
    const auto& r = records[0];
    EXPECT_EQ(r.method, "POST") << c.name;
    EXPECT_EQ(r.path, "/ws?wsdl") << c.name;
    EXPECT_EQ(r.body, kXml) << c.name;
    EXPECT_EQ(r.peer_subject,
              "C=BR,O=ICP-Brasil,OU=Certificado PJ A1,CN=EMPRESA TESTE LTDA:11222333000181")
        << c.name;
    struct Linha {
      const char* header;
      std::string expected;
    };
    // Unlike the OpenSSL transport, Host carries the port here; a charset is added to the MIME
    // type and Accept-Charset is sent.
    const Linha linhas[] = {
        {"Host", "127.0.0.1:" + std::to_string(server.port())},
        {"Content-Type", "application/soap+xml; charset=utf-8"},
        {"Accept-Charset", "utf-8"},
        {"SOAPAction", "\"http://tempuri.org/Recepcionar\""},
        {"User-Agent", c.agent},
        {"Expect", "<none>"},
        {"Authorization", "<none>"},
    };
    for (const Linha& l : linhas) {
      EXPECT_EQ(r.Header(l.header), l.expected) << c.name << ": " << l.header;
    }
  }
}

// Cases: an empty MIME type takes the facade default, which already has a charset, and no second
// charset is added; a charset of its own, even capitalized, is kept; a bare text/xml gets ";
// charset=utf-8". A SOAP action goes out quoted.
TEST(HttpWinHttp, ContentTypeAndSoapActionLines) {
  struct Case {
    const char* name;
    TSSLHttpLib lib;
    const char* mime;
    const char* acao;
    const char* content_type;
    const char* soap_action;
  };
  const Case cases[] = {
      {"facade default keeps one charset", kWinHttp, "", "", "application/soap+xml; charset=utf-8",
       "<none>"},
      {"own charset kept", kWinINet, "text/xml; Charset=ISO-8859-1", "",
       "text/xml; Charset=ISO-8859-1", "<none>"},
      {"charset added", kWinINet, "text/xml", "urn:acao", "text/xml; charset=utf-8",
       "\"urn:acao\""},
  };
  for (const Case& c : cases) {
    TestHttpsServer server(TestCertKit());
    Transporte t(c.lib);
    t.ssl.Enviar(kXml, server.Url(), c.acao, c.mime);
    auto r = server.Records().at(0);
    EXPECT_EQ(r.Header("Content-Type"), c.content_type) << c.name;
    EXPECT_EQ(r.Header("SOAPAction"), c.soap_action) << c.name;
  }
}

TEST(HttpWinHttp, OnlyWinHttpTakesTheMethod) {
  struct Case {
    const char* name;
    TSSLHttpLib lib;
    const char* verb;
  };
  const Case cases[] = {{"WinHTTP", kWinHttp, "GET"}, {"WinINet", kWinINet, "POST"}};
  for (const Case& c : cases) {
    TestHttpsServer server(TestCertKit());
    Transporte t(c.lib);
    auto* http = dynamic_cast<TDFeHttpWinHttp*>(t.ssl.SSLHttpClass());
    // The method is set on the ReqResp below the facade: WinHTTP sends it, WinINet still posts.
    http->ReqResp().SetMethod("GET");
    t.ssl.Enviar(kXml, server.Url(), "");
    EXPECT_EQ(server.Records().at(0).method, c.verb) << c.name;
  }
}

// The same rule as the OpenSSL transport, for both libraries: 200 to 202 pass, others raise with
// exactly the header, so the answer body is dropped from the message.
TEST(HttpWinHttp, StatusRule) {
  struct Case {
    int status;
    bool ok;
  };
  const Case cases[] = {{200, true}, {201, true}, {202, true}, {203, false}, {500, false}};
  for (TSSLHttpLib lib : {kWinHttp, kWinINet}) {
    TestHttpsServer server(TestCertKit());
    Transporte t(lib);
    for (const Case& c : cases) {
      const std::string url = server.Url("/status/" + std::to_string(c.status));
      const std::string esperado =
          c.ok ? "<nenhuma>" : Cabecalho(0, c.status, url);  // answer body dropped
      EXPECT_EQ(t.Falha(url), esperado) << c.status;
      EXPECT_EQ(t.ssl.HTTPResultCode(), c.status);
    }
  }
}

TEST(HttpWinHttp, EmptyAnswer) {
  TestHttpsServer server(TestCertKit());
  const std::string url = server.Url("/vazio");
  Transporte winhttp(kWinHttp);
  // An empty 200 answer comes back as an empty string from WinHTTP, while WinINet raises with the
  // "not sent" text and "Erro: 0".
  EXPECT_EQ(winhttp.ssl.Enviar(kXml, url, ""), "");
  Transporte wininet(kWinINet);
  EXPECT_EQ(wininet.Falha(url),
            Cabecalho(0, 200, url) + "Erro: Requisição não enviada.\r\nErro: 0");
}

// Each expected message is header, then the stage text, then GetWinInetError's text. The WinHTTP
// stage texts end in "Erro:" directly followed by the nested "Erro: n", with no space. A body cut
// short still reports HTTP 200, because the status was read before the failure.
TEST(HttpWinHttp, TransportFailures) {
  TestHttpsServer server(TestCertKit());
  const std::string fechada =
      "https://127.0.0.1:" + std::to_string(vorn::testing::ClosedPort()) + "/ws";
  const std::string demora = server.Url("/delay/5000");
  const std::string cortada = server.Url("/truncate");
  const std::string nao_conecta = "Erro: 12029 - Conexão com o Servidor falhou";
  const std::string timeout = "Erro: 12002 - TimeOut de Requisição";
  const std::string redefinida =
      "Erro: 12030 - A conexão com o servidor foi redefinida ou encerrada, ou um protocolo SSL "
      "incompatível foi encontrado";
  struct Case {
    const char* name;
    TSSLHttpLib lib;
    std::string url;
    int timeout;
    std::string expected;
  };
  const Case cases[] = {
      {"WinHTTP closed port", kWinHttp, fechada, 10000,
       Cabecalho(12029, 0, fechada) + "Falha ao conectar no Host. Erro:" + nao_conecta},
      {"WinINet closed port", kWinINet, fechada, 10000,
       Cabecalho(12029, 0, fechada) + "Erro: Requisição não enviada.\r\n" + nao_conecta},
      {"WinHTTP time-out", kWinHttp, demora, 300,
       Cabecalho(12002, 0, demora) + "Falha Recebendo Dados. Erro:" + timeout},
      {"WinINet time-out", kWinINet, demora, 300,
       Cabecalho(12002, 0, demora) + "Erro: Requisição não enviada.\r\n" + timeout},
      {"WinHTTP body cut short", kWinHttp, cortada, 10000,
       Cabecalho(12030, 200, cortada) + "Falha Lendo dados. Erro:" + redefinida},
      {"WinINet body cut short fails too", kWinINet, cortada, 10000,
       Cabecalho(12030, 200, cortada) + "Falha Lendo dados. Erro:" + redefinida},
  };
  for (const Case& c : cases) {
    Transporte t(c.lib);
    // The timeout is set after the constructor, which sets 10000.
    t.ssl.SetTimeOut(c.timeout);
    EXPECT_EQ(t.Falha(c.url), c.expected) << c.name;
  }
}

// Code 12175 for both cases. The prefix depends on the library: WinHTTP names the send step,
// WinINet its "not sent" text.
TEST(HttpWinHttp, ServerCertificateVerified) {
  const std::string motivo =
      "Erro: 12175 - Um ou mais erros foram encontrados no certificado Secure Sockets Layer "
      "(SSL) enviado pelo servidor";
  struct Case {
    const char* name;
    TSSLHttpLib lib;
    const char* server_cert;
    const char* prefix;
  };
  const Case cases[] = {
      {"WinHTTP unknown CA", kWinHttp, "server_chain.pem", "Falha no Envio da Requisição.\r\n"},
      {"WinINet unknown CA", kWinINet, "server_chain.pem", "Erro: Requisição não enviada.\r\n"},
      {"WinHTTP wrong host", kWinHttp, "wrong_host.crt", "Falha no Envio da Requisição.\r\n"},
  };
  for (const Case& c : cases) {
    TestHttpsServer::Options opt;
    opt.cert = c.server_cert;
    TestHttpsServer server(TestCertKit(), opt);
    Transporte t(c.lib);
    // Only the chain cases drop the CA file. The wrong-host case keeps the kit CA, so only the
    // host name can fail.
    if (std::string(c.server_cert) == "server_chain.pem") t.ssl.SetArquivoCA("");
    const std::string url = server.Url();
    EXPECT_EQ(t.Falha(url), Cabecalho(12175, 0, url) + c.prefix + motivo) << c.name;
    // The refusal happens in the handshake, before any request is recorded.
    EXPECT_TRUE(server.Records().empty()) << c.name;
  }
}

// Without the client certificate the server refuses both libraries, and no request is recorded.
TEST(HttpWinHttp, ClientCertificateOnlyWhenAsked) {
  TestHttpsServer server(TestCertKit());
  for (TSSLHttpLib lib : {kWinHttp, kWinINet}) {
    Transporte t(lib);
    t.ssl.SetUseCertificateHTTP(false);
    EXPECT_NE(t.Falha(server.Url()), "<nenhuma>");
  }
  EXPECT_TRUE(server.Records().empty());
}

TEST(HttpWinHttp, TlsVersionChoice) {
  TestHttpsServer::Options opt;
  opt.tls10_only = true;
  TestHttpsServer antigo(TestCertKit(), opt);
  const std::string url = antigo.Url();
  const std::string nao_suporta = std::string(OpenSSL_version(OPENSSL_VERSION)) + ", não suporta ";
  struct Case {
    const char* name;
    TSSLHttpLib lib;
    TSSLType tipo;
    std::string expected;
  };
  // "falha" is a marker meaning any failure is accepted. SSLv3 and SSLv2 are refused before
  // connecting: internal code 0, HTTP 0 and the OpenSSL version text.
  const Case cases[] = {
      {"TLS 1.0 chosen", kWinHttp, TSSLType::LT_TLSv1, "<nenhuma>"},
      {"default refuses TLS 1.0", kWinHttp, TSSLType::LT_all, "falha"},
      {"TLS 1.2 only", kWinHttp, TSSLType::LT_TLSv1_2, "falha"},
      {"WinINet ignores the choice", kWinINet, TSSLType::LT_TLSv1, "falha"},
      {"SSL 3.0 refused", kWinHttp, TSSLType::LT_SSLv3,
       Cabecalho(0, 0, url) + nao_suporta + "LT_SSLv3"},
      {"SSL 2.0 refused", kWinHttp, TSSLType::LT_SSLv2,
       Cabecalho(0, 0, url) + nao_suporta + "LT_SSLv2"},
  };
  for (const Case& c : cases) {
    Transporte t(c.lib);
    t.ssl.SetSSLType(c.tipo);
    const std::string falha = t.Falha(url);
    if (c.expected == "falha") {
      EXPECT_NE(falha, "<nenhuma>") << c.name;
    } else {
      EXPECT_EQ(falha, c.expected) << c.name;
    }
  }
  // A plain-HTTP exchange sets no protocol, so nothing is refused there.
  TestHttpsServer::Options texto;
  texto.plain = true;
  texto.demand_client_cert = false;
  TestHttpsServer plain(TestCertKit(), texto);
  Transporte t(kWinHttp);
  t.ssl.SetSSLType(TSSLType::LT_SSLv3);
  // SSLv3 is chosen yet the plain server still answers.
  EXPECT_EQ(t.Falha(plain.Url()), "<nenhuma>");
}

TEST(HttpWinHttp, HeaderThatWouldSplitIsRefused) {
  TestHttpsServer server(TestCertKit());
  const std::string url = server.Url();
  struct Case {
    const char* name;
    TSSLHttpLib lib;
    const char* prefix;
  };
  const Case cases[] = {
      {"WinHTTP", kWinHttp, "Falha no Envio da Requisição.\r\n"},
      {"WinINet", kWinINet, "Erro: Requisição não enviada.\r\n"},
  };
  for (const Case& c : cases) {
    Transporte t(c.lib);
    // A SOAP action containing CR LF would add a header line; both libraries refuse it with code
    // 12153 and no request reaches the server.
    EXPECT_EQ(t.Falha(url, "urn:a\r\nX-Injetado: 1"),
              Cabecalho(12153, 0, url) + c.prefix + "Erro: 12153")
        << c.name;
  }
  EXPECT_TRUE(server.Records().empty());
}

TEST(HttpWinHttp, AbortFromAnotherThread) {
  for (TSSLHttpLib lib : {kWinHttp, kWinINet}) {
    TestHttpsServer server(TestCertKit());
    Transporte t(lib);
    std::string falha;
    // The abort is sent only after the server holds the request, and the join comes before any
    // ASSERT because falha is captured by reference.
    std::thread envio([&] { falha = t.Falha(server.Url("/delay/30000")); });
    const bool chegou = server.WaitForRecords(1);
    t.ssl.SSLHttpClass()->Abortar();
    envio.join();
    ASSERT_TRUE(chegou);
    EXPECT_NE(falha.find("\r\nConexão foi abortada"), std::string::npos) << falha;
    // The transport stays usable.
    EXPECT_EQ(t.ssl.Enviar(kXml, server.Url(), ""), "<ok/>");
  }
}

TEST(HttpWinHttp, ProxyCredentialsGoToTheProxyOnly) {
  const std::string basic = "Basic " + EncodeBase64("usuario:segredo");
  for (TSSLHttpLib lib : {kWinHttp, kWinINet}) {
    TestHttpProxy proxy;
    TestHttpsServer server(TestCertKit());
    TestHttpsServer::Options texto;
    texto.plain = true;
    texto.demand_client_cert = false;
    TestHttpsServer alvo(TestCertKit(), texto);

    Transporte t(lib);
    t.ssl.SetProxyHost("127.0.0.1");
    t.ssl.SetProxyPort(std::to_string(proxy.port()));
    t.ssl.SetProxyUser("usuario");
    t.ssl.SetProxyPass("segredo");
    EXPECT_EQ(t.ssl.Enviar(kXml, server.Url(), ""), "<ok/>");
    // A target that asks for credentials never gets the proxy's.
    const std::string url401 = alvo.Url("/status/401");
    // The 401 raises with exactly the header.
    EXPECT_EQ(t.Falha(url401), Cabecalho(0, 401, url401));

    auto p = proxy.Records();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].method, "CONNECT");
    // The HTTPS post goes through a CONNECT tunnel to host:port, carrying the proxy credentials.
    EXPECT_EQ(p[0].target, "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(p[0].proxy_authorization, basic);
    EXPECT_EQ(p[1].method, "POST");
    // The plain-HTTP post reaches the proxy with the full URL as target, with proxy credentials
    // and no Authorization ("-").
    EXPECT_EQ(p[1].target, url401);
    EXPECT_EQ(p[1].proxy_authorization, basic);
    EXPECT_EQ(p[1].authorization, "-");
    auto s = server.Records();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].Header("Authorization"), "<none>");
    // Inside the tunnel the server sees neither credential header.
    EXPECT_EQ(s[0].Header("Proxy-Authorization"), "<none>");
    auto a = alvo.Records();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].Header("Authorization"), "<none>");
  }
}

TEST(HttpWinHttp, ThreadedPost) {
  TestHttpsServer server(TestCertKit());
  // Timeout per thread for the two Windows libraries and Indy; the shared server must end with one
  // request from each.
  for (TSSLHttpLib lib : {kWinHttp, kWinINet, TSSLHttpLib::httpIndy}) {
    Transporte t(lib);
    t.ssl.SetTimeOutPorThread(true);
    EXPECT_EQ(t.ssl.Enviar(kXml, server.Url(), "", "text/xml"), "<ok/>");
  }
  EXPECT_EQ(server.Records().size(), 3u);
}

TEST(HttpWinHttp, NoProxyUnlessConfigured) {
  TestHttpsServer server(TestCertKit());
  const std::string morto = "127.0.0.1:" + std::to_string(vorn::testing::ClosedPort());
  // Both spellings of the proxy variable point at a port where the connection fails; a post that
  // followed them would fail too.
  setenv("https_proxy", morto.c_str(), 1);
  setenv("HTTPS_PROXY", morto.c_str(), 1);
  Transporte t(kWinHttp);
  const std::string falha = t.Falha(server.Url());
  // Unset before checking, so the variables do not reach later tests whatever the result.
  unsetenv("https_proxy");
  unsetenv("HTTPS_PROXY");
  EXPECT_EQ(falha, "<nenhuma>");
}

TEST(WinReqResp, ErrorTexts) {
  struct Case {
    int32_t code;
    const char* expected;
  };
  // Codes with a text give "Erro: n - text"; codes without one, here 12038 and 0, give only "Erro:
  // n".
  const Case cases[] = {
      {12002, "Erro: 12002 - TimeOut de Requisição"},
      {12007, "Erro: 12007 - O nome do servidor não pode ser resolvido"},
      {12186,
       "Erro: 12186 - Falha ao obter a Chave Privada do Certificado para comunicação segura"},
      {12038, "Erro: 12038"},
      {0, "Erro: 0"},
  };
  TVornWinHTTPReqResp r;
  for (const Case& c : cases) EXPECT_EQ(r.GetWinInetError(c.code), c.expected) << c.code;
}

TEST(WinReqResp, HostLine) {
  struct Case {
    const char* url;
    const char* object;
    const char* host;
  };
  // Cases: the default port of the scheme is dropped (443 for https, 80 for http); other ports,
  // including 443 on http, are kept; a URL with no scheme gets path "/"; IPv6 brackets are kept.
  const Case cases[] = {
      {"https://ws.prefeitura.gov.br/ws?wsdl", "/ws?wsdl", "ws.prefeitura.gov.br"},
      {"https://ws.prefeitura.gov.br:8443/ws?wsdl", "/ws?wsdl", "ws.prefeitura.gov.br:8443"},
      {"http://ws.prefeitura.gov.br:80/ws", "/ws", "ws.prefeitura.gov.br"},
      {"http://ws.prefeitura.gov.br:443/ws", "/ws", "ws.prefeitura.gov.br:443"},
      {"ws.prefeitura.gov.br", "/", "ws.prefeitura.gov.br"},
      {"https://[::1]:8443", "/", "[::1]:8443"},
  };
  for (const Case& c : cases) {
    platform::UrlParts p = platform::SplitUrl(c.url);
    EXPECT_EQ(p.path, c.object) << c.url;
    // The second argument tells whether the protocol is https, compared without case.
    EXPECT_EQ(ValorCabecalhoHost(p, SameText(p.protocol, "https")), c.host) << c.url;
  }
}

TEST(WinReqResp, UnusableClientCertificate) {
  const CertKit& kit = TestCertKit();
  TestHttpsServer server(kit);
  // The office PFX with the wrong password, so the private key cannot be used.
  TCertificadoHttp errado{kit.Read("cnpj.pfx"), "errada"};
  TVornWinHTTPReqResp winhttp;
  TVornWinINetReqResp wininet;
  struct Case {
    const char* name;
    TVornWinReqResp* r;
    std::string expected;
  };
  const Case cases[] = {
      {"WinHTTP", &winhttp,
       "Falha ajustando WINHTTP_OPTION_CLIENT_CERT_CONTEXT. Erro:Erro: 12186 - Falha ao obter a "
       "Chave Privada do Certificado para comunicação segura"},
      {"WinINet", &wininet, "Erro: Problema ao inserir o certificado"},
  };
  for (const Case& c : cases) {
    c.r->SetUrl(server.Url());
    c.r->SetArquivoCA(kit.Path("ca.crt"));
    c.r->SetCertContext(errado);
    std::string resp;
    try {
      c.r->Execute("<env/>", resp);
      // Reached only when Execute returns, which counts as a failure.
      ADD_FAILURE() << c.name;
    } catch (const EVornWinReqResp& e) {
      EXPECT_EQ(e.what(), c.expected) << c.name;
    }
    // Both libraries record 12186 as the internal code, though only WinHTTP's message carries its
    // text.
    EXPECT_EQ(c.r->InternalErrorCode(), 12186) << c.name;
  }
  // Neither library got as far as sending a request.
  EXPECT_TRUE(server.Records().empty());
}

TEST(WinReqResp, BaseExecuteNotImplemented) {
  TVornWinReqResp r;
  std::string resp;
  try {
    // The base class has no transport of its own: Execute raises, and FAIL marks a call that
    // returns.
    r.Execute("<x/>", resp);
    FAIL();
  } catch (const EVornWinReqResp& e) {
    EXPECT_STREQ(e.what(), "Metodo \"Execute\" não implementado em TVornWinReqResp");
  }
}

}  // namespace
}  // namespace vorn
