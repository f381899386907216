// What a web service receives from the facade's transports: each request
// once, however the server treats the connections; EVornDFeEnvioIncerto,
// with the transport's usual text, exactly when a request may have reached
// the server with no complete answer back; and the status of the answer
// that came, as the server sent it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/security/registro_http.h"
#include "framework/security/registro_openssl.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "platform/base/files.h"
#include "platform/http/http_client.h"
#include "tests/support/cert_kit.h"
#include "tests/support/closed_port.h"
#include "tests/support/test_https_server.h"

namespace vorn {
namespace {

using vorn::testing::CertKit;
using vorn::testing::ClosedPort;
using vorn::testing::TestCertKit;
using vorn::testing::TestHttpsServer;

enum class Falha { kNenhuma, kComum, kIncerta };

struct Transporte {
  const char* nome;
  TSSLHttpLib lib;
};
constexpr Transporte kTransportes[] = {
    {"OpenSSL", TSSLHttpLib::httpOpenSSL},
    {"WinHTTP", TSSLHttpLib::httpWinHttp},
    {"WinINet", TSSLHttpLib::httpWinINet},
    {"Indy", TSSLHttpLib::httpIndy},
};

// Posts `lote` to `url`: the failure's kind, and its text in `texto`.
Falha Enviar(TDFeSSL& ssl, const std::string& lote, const std::string& url, std::string& texto) {
  try {
    ssl.Enviar(lote, url, "", "text/xml");
  } catch (const EVornDFeEnvioIncerto& e) {
    texto = e.what();
    return Falha::kIncerta;
  } catch (const EVornDFeException& e) {
    texto = e.what();
    return Falha::kComum;
  }
  return Falha::kNenhuma;
}

// A server that drops (unanswered) a request coming on a connection that
// already carried one: successive lots from one facade each arrive once and
// each is answered.
TEST(EnvioUnico, SuccessiveLotsReachTheServerOnceEach) {
  RegistrarBibliotecasHttp();
  RegistrarBibliotecasOpenSSL();
  const CertKit& kit = TestCertKit();
  TestHttpsServer::Options opt;
  opt.fechar_reusada = true;
  TestHttpsServer server(kit, opt);
  for (const Transporte& t : kTransportes) {
    server.ClearRecords();
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    ssl.SetSSLHttpLib(t.lib);
    ssl.SetDadosPFX(kit.Read("cnpj.pfx"));
    ssl.SetSenha(CertKit::kPassword);
    ssl.SetArquivoCA(kit.Path("ca.crt"));
    ssl.SetTimeOut(60000);
    const std::vector<std::string> lotes = {"<lote>1</lote>", "<lote>2</lote>", "<lote>3</lote>"};
    for (const std::string& lote : lotes) {
      std::string resposta;
      try {
        resposta = ssl.Enviar(lote, server.Url(), "", "text/xml");
      } catch (const EVornDFeException& e) {
        resposta = e.what();
      }
      EXPECT_EQ(resposta, "<ok/>") << t.nome << ", " << lote;
    }
    std::vector<std::string> recebidos;
    for (const auto& r : server.Records()) recebidos.push_back(r.body);
    EXPECT_EQ(recebidos, lotes) << t.nome;
  }
}

TEST(EnvioIncerto, RaisedByEveryTransportExactlyWhenTheRequestMayHaveArrived) {
  struct Case {
    const char* name;
    std::string url;  // "@" stands for the server's address
    const char* pfx = "cnpj.pfx";
    bool confia_servidor = true;
    Falha esperada = Falha::kComum;
    int status = 0;  // of the answer that came
  };
  const std::string over = "@/grande/" + std::to_string(platform::kMaxResponseBytes + 1);
  const Case cases[] = {
      {"time-out after the request was read", "@/delay/60000", "cnpj.pfx", true, Falha::kIncerta},
      {"reset after the request was read", "@/reset", "cnpj.pfx", true, Falha::kIncerta},
      {"closed after the request was read", "@/fechar", "cnpj.pfx", true, Falha::kIncerta},
      {"answer cut short", "@/truncate", "cnpj.pfx", true, Falha::kIncerta, 200},
      {"connection refused", "https://127.0.0.1:" + std::to_string(ClosedPort()) + "/ws"},
      {"name not resolved", "https://nao-existe.invalid/ws"},
      {"client certificate refused", "@/ws", "expired.pfx"},
      {"server certificate not trusted", "@/ws", "cnpj.pfx", false},
      {"answer over the size limit", over, "cnpj.pfx", true, Falha::kIncerta, 200},
      {"gateway time-out", "@/status/504", "cnpj.pfx", true, Falha::kComum, 504},
      {"refused", "@/status/404", "cnpj.pfx", true, Falha::kComum, 404},
      {"answered", "@/ws", "cnpj.pfx", true, Falha::kNenhuma, 200},
  };
  RegistrarBibliotecasHttp();
  RegistrarBibliotecasOpenSSL();
  const CertKit& kit = TestCertKit();
  TestHttpsServer server(kit);
  const std::string base = server.Url("");
  // On a send thread of the facade too, but for the time-out, which is the
  // thread's own there.
  for (const bool por_thread : {false, true}) {
    for (const Transporte& t : kTransportes) {
      for (const Case& c : cases) {
        if (por_thread && c.url == "@/delay/60000") continue;
        SCOPED_TRACE(por_thread ? "on a send thread" : "in the caller's thread");
        TDFeSSL ssl;
        ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
        ssl.SetSSLHttpLib(t.lib);
        ssl.SetTimeOutPorThread(por_thread);
        ssl.SetDadosPFX(kit.Read(c.pfx));
        ssl.SetSenha(CertKit::kPassword);
        if (c.confia_servidor) ssl.SetArquivoCA(kit.Path("ca.crt"));
        // Long enough for the handshake on a loaded machine: the time-out
        // comes after the request went out.
        ssl.SetTimeOut(c.url == "@/delay/60000" ? 3000 : 60000);
        std::string url = c.url;
        if (url[0] == '@') url = base + url.substr(1);

        std::string texto;
        const Falha falha =
            Enviar(ssl, "<soap:Envelope><lote>1</lote></soap:Envelope>", url, texto);
        EXPECT_EQ(falha, c.esperada) << t.nome << ", " << c.name << ": " << texto;
        EXPECT_EQ(ssl.StatusRecebido(), c.status) << t.nome << ", " << c.name;
        // The text is the transport's usual one.
        if (falha != Falha::kNenhuma) {
          const std::string inicio =
              std::string(por_thread ? "Erro na thread de envio: " : "") + "Erro Interno: ";
          EXPECT_EQ(texto.rfind(inicio, 0), 0u) << t.nome << ", " << c.name << ": " << texto;
          EXPECT_NE(texto.find("\r\nURL: " + url + "\r\n"), std::string::npos)
              << t.nome << ", " << c.name << ": " << texto;
        }
      }
    }
  }
}

// A send that fails before its request goes out (the certificate file no
// longer reads) after one that got an answer: a plain failure that tells of
// no answer, so that nothing above reads the earlier answer's status or
// refusal as this send's and takes it for one that may have arrived.
TEST(EnvioIncerto, NotRaisedForAFailureBeforeTheRequestAfterAnAnsweredOne) {
  struct Case {
    const char* name;
    const char* anterior;  // the path of the send before
    int status;            // its answer's
    const char* recusa;
    bool por_thread;  // a send thread reads the certificate for each post
  };
  const Case cases[] = {
      {"after an answer, in the caller's thread", "/ws", 200, "", false},
      {"after an answer, on a send thread", "/ws", 200, "", true},
      {"after a refusal, in the caller's thread", "/recusa", 500, "Pedido recusado", false},
      {"after a refusal, on a send thread", "/recusa", 500, "Pedido recusado", true},
  };
  RegistrarBibliotecasHttp();
  RegistrarBibliotecasOpenSSL();
  const CertKit& kit = TestCertKit();
  TestHttpsServer server(kit);
  const std::string pfx = std::string(VORN_TEST_TMP) + "/envio_incerto_antes.pfx";
  for (const Transporte& t : kTransportes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(t.nome) + ", " + c.name);
      WriteFileBytes(pfx, kit.Read("cnpj.pfx"), FileMode::kOwnerOnly);
      TDFeSSL ssl;
      ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
      ssl.SetSSLHttpLib(t.lib);
      ssl.SetTimeOutPorThread(c.por_thread);
      ssl.SetArquivoPFX(pfx);
      ssl.SetSenha(CertKit::kPassword);
      ssl.SetArquivoCA(kit.Path("ca.crt"));
      ssl.SetTimeOut(60000);
      const std::string lote = "<soap:Envelope><lote>1</lote></soap:Envelope>";
      std::string texto;
      // A refusal fails on all but the SOAP request object.
      Enviar(ssl, lote, server.Url(c.anterior), texto);
      ASSERT_EQ(ssl.StatusRecebido(), c.status);
      ASSERT_EQ(ssl.RecusaRecebida(), c.recusa);

      WriteFileBytes(pfx, "isto nao e um PFX", FileMode::kOwnerOnly);
      // The facade reads the file again once unloaded; a send thread's copy
      // reads it for every post.
      if (!c.por_thread) ssl.DescarregarCertificado();
      server.ClearRecords();
      texto.clear();
      EXPECT_EQ(Enviar(ssl, lote, server.Url(), texto), Falha::kComum) << texto;
      EXPECT_EQ(ssl.StatusRecebido(), 0) << texto;
      EXPECT_EQ(ssl.RecusaRecebida(), "") << texto;
      EXPECT_TRUE(server.Records().empty());
    }
  }
}

}  // namespace
}  // namespace vorn
