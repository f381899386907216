/*
 * Drives HttpClient against a local TLS test server built from a certificate kit, covering client
 * certificates, server verification, rules for the CA file, time-outs, the answer size limit,
 * abort, connections, proxies and TLS versions. Every test starts from OfficeRequest, changes only
 * the fields its case is about, and performs the request on a new or shared client. Each then
 * checks the HttpResponse against what the server's Records show it actually read, so a failure
 * can be told apart as before or after the request reached the server.
 */
#include "platform/http/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/files.h"
#include "platform/openssl/parada_aberturas.h"
#include "tests/support/aberturas.h"
#include "tests/support/cert_kit.h"
#include "tests/support/ligacao_de_outro.h"
#include "tests/support/outro_usuario.h"
#include "tests/support/pasta_rascunho.h"
#include "tests/support/test_https_server.h"

namespace vorn::platform {
namespace {

using vorn::testing::CertKit;
using vorn::testing::TestCertKit;
using vorn::testing::TestHttpsServer;

// A request that the kit's server accepts: the office certificate, the kit's
// root CA added to the trusted ones.
HttpRequest OfficeRequest(const TestHttpsServer& server, const std::string& path = "/ws") {
  // The 60 s time-out keeps a slow machine from failing cases that are not about time; tests about
  // time-outs lower it themselves.
  const CertKit& kit = TestCertKit();
  HttpRequest req;
  req.url = server.Url(path);
  req.body = "<env/>";
  req.mime_type = "application/soap+xml";
  req.client_pfx = kit.Read("cnpj.pfx");
  req.client_pfx_password = CertKit::kPassword;
  req.ca_file = kit.Path("ca.crt");
  req.timeout_ms = 60000;
  return req;
}

// A loopback port where nobody listens.
int ClosedPort() {
  // Binding to port 0 lets the kernel pick a free loopback port, getsockname reads that number
  // back, and closing the socket leaves nobody listening there, so a connect to it is refused.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

TEST(HttpClient, PostsWithClientCertificateAsGiven) {
  TestHttpsServer server(TestCertKit());
  HttpRequest req = OfficeRequest(server);
  // Large enough that a client would normally ask for "100-continue"; bytes
  // outside ASCII go out untouched.
  req.body = "<env>" + std::string(300000, 'x') + "\xC3\xA7\xC3\xA3o</env>";
  // The content type goes out exactly as given, charset included, as the header cases below check.
  req.mime_type = "application/soap+xml; charset=iso-8859-1";
  req.soap_action = "http://tempuri.org/Enviar";
  req.user_agent = "Teste/1.0";
  // With this set the Host header is the bare address; HeaderDefaults shows it carries the port
  // otherwise.
  req.host_without_port = true;

  HttpClient client;
  HttpResponse resp = client.Perform(req);
  ASSERT_TRUE(resp.transport_ok) << resp.error_text;
  EXPECT_EQ(resp.status, 200);
  EXPECT_EQ(resp.body, "<ok/>");
  EXPECT_EQ(resp.content_type, "text/xml; charset=utf-8");

  // The server records one entry per request it read whole.
  auto records = server.Records();
  ASSERT_EQ(records.size(), 1u);
  const auto& r = records[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/ws");
  EXPECT_EQ(r.body, req.body);
  EXPECT_EQ(r.peer_subject,
            "C=BR,O=ICP-Brasil,OU=Certificado PJ A1,CN=EMPRESA TESTE LTDA:11222333000181");
  // The request line is everything before the first CR of the raw headers.
  EXPECT_EQ(r.headers.substr(0, r.headers.find('\r')), "POST /ws HTTP/1.1");
  struct Case {
    const char* header;
    std::string expected;
  };
  const Case cases[] = {
      {"Host", "127.0.0.1"},
      {"Content-Type", "application/soap+xml; charset=iso-8859-1"},
      {"SOAPAction", "\"http://tempuri.org/Enviar\""},
      {"User-Agent", "Teste/1.0"},
      {"Expect", "<none>"},
      {"Content-Length", std::to_string(req.body.size())},
  };
  for (const Case& c : cases) EXPECT_EQ(r.Header(c.header), c.expected) << c.header;
}

TEST(HttpClient, HeaderDefaults) {
  TestHttpsServer server(TestCertKit());
  HttpRequest req = OfficeRequest(server);
  // An empty MIME type means no Content-Type header at all.
  req.mime_type.clear();
  HttpClient client;
  ASSERT_TRUE(client.Perform(req).transport_ok);
  auto r = server.Records().at(0);
  EXPECT_EQ(r.Header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(r.Header("SOAPAction"), "<none>");
  EXPECT_EQ(r.Header("Content-Type"), "<none>");
}

TEST(HttpClient, ClientCertificateForms) {
  struct Case {
    const char* name;
    const char* pfx;
    const char* password;
    bool accepted;
  };
  const Case cases[] = {
      {"modern PFX with chain", "cnpj.pfx", "1234", true},
      {"legacy RC2-40 PFX", "cnpj_legacy.pfx", "1234", true},
      {"wrong password", "cnpj.pfx", "errada", false},
      {"no certificate", nullptr, "", false},
  };
  const CertKit& kit = TestCertKit();
  TestHttpsServer server(kit);
  for (const Case& c : cases) {
    HttpRequest req = OfficeRequest(server);
    // A null pfx becomes an empty string, which means no client certificate is offered.
    req.client_pfx = c.pfx ? kit.Read(c.pfx) : "";
    req.client_pfx_password = c.password;
    HttpClient client;
    HttpResponse resp = client.Perform(req);
    // Refused cases must also carry a nonzero error code and some text, so a caller can report
    // why.
    EXPECT_EQ(resp.transport_ok, c.accepted) << c.name << ": " << resp.error_text;
    if (!c.accepted) {
      EXPECT_NE(resp.error_code, 0) << c.name;
      EXPECT_FALSE(resp.error_text.empty()) << c.name;
    }
  }
  // Only the accepted ones reached the server.
  EXPECT_EQ(server.Records().size(), 2u);
}

TEST(HttpClient, VerifiesServerCertificate) {
  struct Case {
    const char* name;
    const char* server_cert;
    bool with_ca;
    bool verify;
    bool ok;
  };
  const Case cases[] = {
      {"unknown CA", "server_chain.pem", false, true, false},
      {"CA file configured", "server_chain.pem", true, true, true},
      {"host name differs", "wrong_host.crt", true, true, false},
      {"check switched off", "wrong_host.crt", false, false, true},
  };
  const CertKit& kit = TestCertKit();
  // Servers are keyed by certificate file, so cases sharing a certificate share one server; the
  // record count is therefore taken per server before each request.
  std::map<std::string, std::unique_ptr<TestHttpsServer>> servers;
  for (const Case& c : cases) {
    auto& server_ptr = servers[c.server_cert];
    if (!server_ptr) {
      TestHttpsServer::Options opt;
      opt.cert = c.server_cert;
      server_ptr = std::make_unique<TestHttpsServer>(kit, opt);
    }
    TestHttpsServer& server = *server_ptr;
    const size_t before = server.Records().size();
    HttpRequest req = OfficeRequest(server);
    if (!c.with_ca) req.ca_file.clear();
    req.verify_server = c.verify;
    HttpClient client;
    HttpResponse resp = client.Perform(req);
    EXPECT_EQ(resp.transport_ok, c.ok) << c.name << ": " << resp.error_text;
    if (!c.ok) {
      // rfind with position 0 returns 0 only when the text starts with the message, so this is a
      // prefix check.
      EXPECT_EQ(resp.error_text.rfind("Certificado do servidor não confiável", 0), 0u)
          << c.name << ": " << resp.error_text;
      // A refused server certificate stops the request before anything is sent.
      EXPECT_EQ(server.Records().size(), before) << c.name;
    }
  }
}

// The trusted certificates (the system's bundle and the settings' file) are
// read and parsed once for many requests, each on a client of its own as
// the transports make them, and again only when the file at that path
// changed; the client's certificate is opened once. Peers stay verified:
// a file replaced by one that does not trust the server fails the next
// request.
TEST(HttpClient, TrustedCertificatesAndClientCertificateAreReadOnce) {
  const CertKit& kit = TestCertKit();
  TestHttpsServer server(kit);
  const std::string pasta = test::Scratch("http_ca_uma_vez");
  const std::string ca = pasta + "/ca.pem";
  const std::string outra = pasta + "/outra.pem";
  WriteFileBytes(ca, kit.Read("ca.crt"));
  // A fresh self-signed certificate with an unrelated name: a CA file holding only it does not
  // trust the kit's server.
  testing::RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + pasta +
                      "/outra.key' -out '" + outra + "' -subj /CN=outra -days 2 2>/dev/null");
  // Watches opens of ca.pem in this folder; each Contar call gives the opens since the previous
  // one.
  test::Aberturas aberturas(pasta, "ca.pem");
  ASSERT_TRUE(aberturas.Vigiando());
  const auto enviar = [&] {
    HttpRequest req = OfficeRequest(server);
    req.ca_file = ca;
    HttpClient client;
    return client.Perform(req);
  };
  const auto trocar = [&](const std::string& conteudo) {
    WriteFileBytes(ca + ".novo", conteudo);
    // The rename puts the new content at the path in one step, so a request never reads a
    // half-written file.
    ASSERT_EQ(rename((ca + ".novo").c_str(), ca.c_str()), 0);
    // The result is dropped so that opens made while replacing the file do not count against the
    // next request.
    aberturas.Contar();
  };
  struct Case {
    const char* nome;
    std::function<void()> antes;
    bool ok;
    int lidas;  // opens of the file
  };
  const Case cases[] = {
      {"first request", [] {}, true, 1},
      {"second request", [] {}, true, 0},
      {"third request", [] {}, true, 0},
      {"the file replaced, same content", [&] { trocar(kit.Read("ca.crt")); }, true, 1},
      {"after it", [] {}, true, 0},
      {"replaced by a file that does not trust the server", [&] { trocar(ReadFileBytes(outra)); },
       false, 1},
      {"after it, still not trusted", [] {}, false, 0},
      {"given back", [&] { trocar(kit.Read("ca.crt")); }, true, 1},
  };
  // AberturasFeitas counts opens of a client certificate across the whole process, hence the
  // difference taken afterwards.
  int aberturas_pfx = platform::AberturasFeitas();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    k.antes();
    const HttpResponse resp = enviar();
    EXPECT_EQ(resp.transport_ok, k.ok) << resp.error_text;
    if (!k.ok) {
      EXPECT_EQ(resp.error_text.rfind("Certificado do servidor não confiável", 0), 0u)
          << resp.error_text;
    }
    EXPECT_EQ(aberturas.Contar(), k.lidas);
  }
  // Opened once at most (an earlier test of this process may have opened it).
  EXPECT_LE(platform::AberturasFeitas() - aberturas_pfx, 1);
  aberturas_pfx = platform::AberturasFeitas();
  EXPECT_TRUE(enviar().transport_ok);
  // A further request after all the replacements opens the client certificate no more.
  EXPECT_EQ(platform::AberturasFeitas(), aberturas_pfx);
}

// The CA file counts only where no other user could have put it: another
// user's renamed over it while requests go, one the group may write, or
// one in a folder the group may write, is not used from the next request
// on, which fails naming why, nothing sent; the office's own back, the
// requests go again.
TEST(HttpClient, ACaFileAnotherUserCouldHavePutThereIsNotUsed) {
  // Handing a file to another user with chown needs root.
  if (geteuid() != 0) GTEST_SKIP() << "só o root dá um arquivo a outro usuário";
  const CertKit& kit = TestCertKit();
  TestHttpsServer server(kit);
  const std::string pasta = test::Scratch("http_ca_alheio");
  // The folder starts writable by its owner only, so the one case that widens it is the only one
  // about the folder.
  ASSERT_EQ(chmod(pasta.c_str(), 0755), 0);
  const std::string ca = pasta + "/ca.pem";
  // Owner and mode are set on the temporary file before the rename, so the CA path never shows the
  // new content with the old owner or mode.
  const auto por = [&](uid_t dono, mode_t modo) {
    WriteFileBytes(ca + ".novo", kit.Read("ca.crt"));
    ASSERT_EQ(chown((ca + ".novo").c_str(), dono, 0), 0);
    ASSERT_EQ(chmod((ca + ".novo").c_str(), modo), 0);
    ASSERT_EQ(rename((ca + ".novo").c_str(), ca.c_str()), 0);
  };
  const std::string nao_usado = "O arquivo de certificados CA " + ca + " ";
  struct Case {
    const char* nome;
    std::function<void()> antes;
    std::string por_que;  // empty: it is used
  };
  const Case cases[] = {
      {"the office's own", [&] { por(0, 0644); }, ""},
      {"another user's renamed over it", [&] { por(test::kOutroUsuario, 0644); },
       "é de outro usuário (" + std::to_string(test::kOutroUsuario) + ")"},
      {"the office's own again", [&] { por(0, 0644); }, ""},
      {"the office's own, the group may write it", [&] { por(0, 0664); },
       "pode ser alterado pelo grupo ou por outros"},
      {"the office's own, in a folder the group may write",
       [&] {
         por(0, 0644);
         // The file itself is fine here; only the folder's group write bit makes it unusable.
         ASSERT_EQ(chmod(pasta.c_str(), 0775), 0);
       },
       "fica numa pasta que o grupo ou outros podem alterar"},
      {"the folder given back", [&] { ASSERT_EQ(chmod(pasta.c_str(), 0755), 0); }, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    ASSERT_NO_FATAL_FAILURE(k.antes());
    const size_t antes = server.Records().size();
    HttpRequest req = OfficeRequest(server);
    req.ca_file = ca;
    const HttpResponse resp = HttpClient().Perform(req);
    if (k.por_que.empty()) {
      EXPECT_TRUE(resp.transport_ok) << resp.error_text;
      EXPECT_EQ(server.Records().size(), antes + 1);
      continue;
    }
    EXPECT_FALSE(resp.transport_ok);
    // The message is the fixed prefix naming the file, then the case's reason, then the closing
    // words.
    EXPECT_NE(resp.error_text.find(nao_usado + k.por_que + ", e não é usado"), std::string::npos)
        << resp.error_text;
    EXPECT_EQ(server.Records().size(), antes);
  }
}

TEST(HttpClient, UnreadableCaFileIsAnError) {
  // Another user's link to the kit's CA file: never followed.
  const std::string alheio = std::string(VORN_TEST_TMP) + "/alheio-http-ca.pem";
  ::unlink(alheio.c_str());
  // The earlier unlink clears a link left by a previous run so that a new one can be made at that
  // path.
  vorn::test::TrocarPorLigacao(alheio, TestCertKit().Path("ca.crt"), vorn::test::kOutroUsuario);
  struct Case {
    const char* name;
    std::string ca_file;
    std::string said;
  };
  const Case cases[] = {
      {"missing", std::string(VORN_TEST_TMP) + "/nao-existe.pem", "nao-existe.pem"},
      {"another user's link", alheio,
       "a ligação simbólica " + alheio + " é de outro usuário (" +
           std::to_string(vorn::test::kOutroUsuario) + ") e não é seguida"},
  };
  TestHttpsServer server(TestCertKit());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest req = OfficeRequest(server);
    req.ca_file = c.ca_file;
    HttpResponse resp = HttpClient().Perform(req);
    EXPECT_FALSE(resp.transport_ok);
    EXPECT_NE(resp.error_text.find(c.said), std::string::npos) << resp.error_text;
    // Neither case may reach the server: an unusable CA file fails the request before it is sent.
    EXPECT_TRUE(server.Records().empty());
  }
}

TEST(HttpClient, AnswersAndFailures) {
  struct Case {
    const char* name;
    const char* path;
    int timeout_ms;
    bool ok;
    int status;
    int error_code;
    const char* error_start;
  };
  // An HTTP error status still counts as a transport success: the status passes through for the
  // caller to judge.
  const Case cases[] = {
      {"status passes through", "/status/503", 60000, true, 503, 0, ""},
      {"accepted", "/status/202", 60000, true, 202, 0, ""},
      {"time-out", "/delay/5000", 300, false, 0, 28, "TimeOut de Requisição"},
      {"truncated body", "/truncate", 60000, false, 200, 18,
       "A conexão com o servidor foi redefinida ou encerrada"},
  };
  TestHttpsServer server(TestCertKit());
  for (const Case& c : cases) {
    HttpRequest req = OfficeRequest(server, c.path);
    // For the time-out case, 300 ms is far below the server's 5000 ms delay, so the client gives
    // up first.
    req.timeout_ms = c.timeout_ms;
    HttpClient client;
    HttpResponse resp = client.Perform(req);
    EXPECT_EQ(resp.transport_ok, c.ok) << c.name;
    EXPECT_EQ(resp.status, c.status) << c.name;
    EXPECT_EQ(resp.error_code, c.error_code) << c.name;
    // For the cases that succeed, error_start is empty and rfind of an empty string at 0 returns
    // 0, so their error text goes unchecked.
    EXPECT_EQ(resp.error_text.rfind(c.error_start, 0), 0u) << c.name << ": " << resp.error_text;
  }
}

// An answer over the limit fails with the limit and the URL named, whether
// its length is announced or it never ends; one at the limit passes whole.
TEST(HttpClient, AnswerSizeLimit) {
  struct Case {
    const char* name;
    std::string path;
    bool ok;
  };
  // One byte past kMaxResponseBytes fails whether the length is announced or the body never ends.
  const Case cases[] = {
      {"at the limit", "/grande/" + std::to_string(kMaxResponseBytes), true},
      {"announced over the limit", "/grande/" + std::to_string(kMaxResponseBytes + 1), false},
      {"endless, no length", "/sem-fim", false},
  };
  TestHttpsServer server(TestCertKit());
  for (const Case& c : cases) {
    const HttpRequest req = OfficeRequest(server, c.path);
    HttpClient client;
    const HttpResponse resp = client.Perform(req);
    EXPECT_EQ(resp.transport_ok, c.ok) << c.name << ": " << resp.error_text;
    if (c.ok) {
      EXPECT_EQ(resp.body.size(), kMaxResponseBytes) << c.name;
      continue;
    }
    EXPECT_EQ(resp.error_text,
              "Resposta do servidor maior que o limite de 32 MB: " + server.Url(c.path))
        << c.name;
    // A failed oversized answer leaves no partial body behind.
    EXPECT_TRUE(resp.body.empty()) << c.name;
  }
}

TEST(HttpClient, AbortFromAnotherThread) {
  TestHttpsServer server(TestCertKit());
  HttpClient client;
  HttpResponse resp;
  // The 30 s delay keeps the request waiting for its answer while the main thread aborts it.
  std::thread worker([&] { resp = client.Perform(OfficeRequest(server, "/delay/30000")); });
  // Waiting until the server read the request makes Abort land during the wait for the answer, not
  // before the connection exists.
  bool arrived = server.WaitForRecords(1);
  client.Abort();
  worker.join();
  // Asserting only after join avoids leaving the function with a joinable thread, which would
  // terminate the process.
  ASSERT_TRUE(arrived);
  EXPECT_FALSE(resp.transport_ok);
  EXPECT_EQ(resp.error_text, "Conexão foi abortada");

  // The client stays usable.
  HttpResponse next = client.Perform(OfficeRequest(server));
  EXPECT_TRUE(next.transport_ok) << next.error_text;
}

// Each request goes out on a connection of its own, closed after it. A
// server that drops a request coming on a connection already used (recorded,
// never answered) sees each request once, and each is answered: nothing is
// sent a second time behind the caller's back.
TEST(HttpClient, EveryRequestOnAConnectionOfItsOwn) {
  const CertKit& kit = TestCertKit();
  TestHttpsServer::Options opt;
  // With this option the server records a request that comes on an already used connection but
  // never answers it.
  opt.fechar_reusada = true;
  TestHttpsServer server(kit, opt);
  HttpClient client;
  HttpRequest office = OfficeRequest(server);
  HttpRequest other = office;
  other.client_pfx = kit.Read("san_cnpj.pfx");

  const std::vector<std::pair<HttpRequest, std::string>> sends = {
      {office, "<lote>1</lote>"}, {office, "<lote>2</lote>"}, {other, "<lote>3</lote>"}};
  // The pair is taken by value, so setting req.body leaves the entries of sends untouched for the
  // checks below.
  for (auto [req, body] : sends) {
    req.body = body;
    const HttpResponse resp = client.Perform(req);
    EXPECT_TRUE(resp.transport_ok) << body << ": " << resp.error_text;
    EXPECT_EQ(resp.body, "<ok/>") << body;
  }

  const auto r = server.Records();
  ASSERT_EQ(r.size(), sends.size());
  for (size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].body, sends[i].second);
    // Distinct client ports show that each request had a connection of its own.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(r[i].client_port, r[j].client_port) << i << j;
  }
  // The third request went out with the other certificate, so the server saw that one's subject.
  EXPECT_EQ(r[2].peer_subject, "C=BR,O=ICP-Brasil,CN=EMPRESA SAN LTDA");
}

// Whether a failed request may have reached the server: yes once any of it
// was written after the TLS handshake and no complete answer came back, an
// answer over the size limit included; no where it cannot have (the server
// never recorded it).
TEST(HttpClient, FailureTellsWhetherTheRequestMayHaveArrived) {
  struct Case {
    const char* name;
    std::string path;
    const char* pfx;  // nullptr: no client certificate
    bool trust_server = true;
    bool tls12_server = false;
    std::string url;  // replaces the server's
    bool may_have_arrived = false;
    bool recorded = false;
  };
  // A refused connection fails before anything is written, so nothing may have arrived.
  const std::string closed = "https://127.0.0.1:" + std::to_string(ClosedPort()) + "/ws";
  const std::string over = "/grande/" + std::to_string(kMaxResponseBytes + 1);
  const Case cases[] = {
      {"time-out after the request was read", "/delay/60000", "cnpj.pfx", true, false, "", true,
       true},
      {"reset after the request was read", "/reset", "cnpj.pfx", true, false, "", true, true},
      {"closed after the request was read", "/fechar", "cnpj.pfx", true, false, "", true, true},
      {"answer cut short", "/truncate", "cnpj.pfx", true, false, "", true, true},
      {"connection refused", "/ws", "cnpj.pfx", true, false, closed, false, false},
      {"name not resolved", "/ws", "cnpj.pfx", true, false, "https://nao-existe.invalid/ws", false,
       false},
      {"client certificate refused, TLS 1.3", "/ws", "expired.pfx", true, false, "", false, false},
      {"no client certificate, TLS 1.3", "/ws", nullptr, true, false, "", false, false},
      {"client certificate refused, TLS 1.2", "/ws", "expired.pfx", true, true, "", false, false},
      {"server certificate not trusted", "/ws", "cnpj.pfx", false, false, "", false, false},
      {"answer over the size limit", over, "cnpj.pfx", true, false, "", true, true},
  };
  const CertKit& kit = TestCertKit();
  TestHttpsServer server(kit);
  TestHttpsServer::Options opt12;
  opt12.tls_max = "1.2";
  TestHttpsServer server12(kit, opt12);
  // Three rounds check that each case's answer on may_have_arrived is the same from one attempt to
  // the next.
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      TestHttpsServer& s = c.tls12_server ? server12 : server;
      const size_t before = s.Records().size();
      HttpRequest req = OfficeRequest(s, c.path);
      if (!c.url.empty()) req.url = c.url;
      req.client_pfx = c.pfx ? kit.Read(c.pfx) : "";
      if (!c.trust_server) req.ca_file.clear();
      // Long enough for the handshake on a loaded machine: the time-out comes
      // after the request went out.
      req.timeout_ms = c.path == "/delay/60000" ? 3000 : 60000;
      const HttpResponse resp = HttpClient().Perform(req);
      EXPECT_FALSE(resp.transport_ok) << c.name;
      EXPECT_EQ(resp.may_have_arrived, c.may_have_arrived)
          << c.name << " (" << round << "): " << resp.error_code << " " << resp.error_text;
      // The server records a request once it read it whole.
      if (c.recorded) {
        // After a time-out or reset the client may return before the server has finished
        // recording, hence the wait.
        ASSERT_TRUE(s.WaitForRecords(before + 1)) << c.name;
      }
      // Cases that cannot have arrived must leave the count unchanged.
      EXPECT_EQ(s.Records().size(), before + (c.recorded ? 1 : 0)) << c.name;
    }
  }
}

TEST(HttpClient, ProxyOnlyWhenConfigured) {
  TestHttpsServer server(TestCertKit());
  std::string dead_proxy = "127.0.0.1:" + std::to_string(ClosedPort());
  // A proxy in the environment is not used...
  setenv("https_proxy", dead_proxy.c_str(), 1);
  setenv("HTTPS_PROXY", dead_proxy.c_str(), 1);
  setenv("all_proxy", dead_proxy.c_str(), 1);
  // With all three environment variables pointing at a dead port, a direct request still succeeds.
  HttpResponse direct = HttpClient().Perform(OfficeRequest(server));
  unsetenv("https_proxy");
  unsetenv("HTTPS_PROXY");
  unsetenv("all_proxy");
  EXPECT_TRUE(direct.transport_ok) << direct.error_text;

  // ...a configured one is.
  HttpRequest req = OfficeRequest(server);
  req.proxy_host = "127.0.0.1";
  req.proxy_port = std::to_string(ClosedPort());
  req.proxy_user = "usuario";
  req.proxy_pass = "segredo";
  HttpResponse proxied = HttpClient().Perform(req);
  EXPECT_FALSE(proxied.transport_ok);
  EXPECT_EQ(proxied.error_code, 7) << proxied.error_text;
  // Only the direct request reached the server; the configured proxy was tried and refused the
  // connection.
  EXPECT_EQ(server.Records().size(), 1u);
}

TEST(HttpClient, TlsVersionBounds) {
  struct Case {
    const char* name;
    TlsVersion min, max;
    bool ok;
  };
  // The server stops at TLS 1.2, so a client held to 1.3 only, or to 1.1 at most, finds no common
  // version.
  const Case cases[] = {
      {"TLS 1.2 only", TlsVersion::kTls1_2, TlsVersion::kTls1_2, true},
      {"TLS 1.3 only", TlsVersion::kTls1_3, TlsVersion::kTls1_3, false},
      {"up to TLS 1.1", TlsVersion::kDefault, TlsVersion::kTls1_1, false},
      {"library default", TlsVersion::kDefault, TlsVersion::kDefault, true},
  };
  TestHttpsServer::Options opt;
  opt.tls_max = "1.2";
  TestHttpsServer server(TestCertKit(), opt);
  for (const Case& c : cases) {
    HttpRequest req = OfficeRequest(server);
    req.tls_min = c.min;
    req.tls_max = c.max;
    HttpResponse resp = HttpClient().Perform(req);
    EXPECT_EQ(resp.transport_ok, c.ok) << c.name << ": " << resp.error_text;
  }
}

TEST(HttpClient, OldServersNeedTheLoweredSecurityLevel) {
  struct Case {
    const char* name;
    TlsVersion version;
    bool legacy;
    bool ok;
  };
  const Case cases[] = {
      {"TLS 1.0 with the level lowered", TlsVersion::kTls1_0, true, true},
      {"TLS 1.0 at the default level", TlsVersion::kTls1_0, false, false},
      {"TLS 1.2", TlsVersion::kTls1_2, true, false},
  };
  TestHttpsServer::Options opt;
  // The server speaks TLS 1.0 alone: pinning 1.2 fails whatever the level, and 1.0 works only with
  // allow_legacy_tls set.
  opt.tls10_only = true;
  TestHttpsServer server(TestCertKit(), opt);
  for (const Case& c : cases) {
    HttpRequest req = OfficeRequest(server);
    req.tls_min = req.tls_max = c.version;
    req.allow_legacy_tls = c.legacy;
    HttpResponse resp = HttpClient().Perform(req);
    EXPECT_EQ(resp.transport_ok, c.ok) << c.name << ": " << resp.error_text;
  }
}

}  // namespace
}  // namespace vorn::platform
