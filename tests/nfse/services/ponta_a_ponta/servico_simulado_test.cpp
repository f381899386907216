// The loopback municipal web service the end-to-end runs talk to: what it
// answers, what it records, and that its scripted answers read right through
// the component's own answer readers.

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "framework/security/dfe_ssl_xml_sign_libxml2.h"
#include "framework/security/registro_http.h"
#include "framework/security/registro_openssl.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"
#include "nfse/readers/pnfs_ret_canc_nfse.h"
#include "nfse/readers/pnfs_ret_env_lote.h"
#include "nfse/readers/pnfs_ret_nfse.h"
#include "nfse/readers/pnfs_ret_sit_lote.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/http/http_client.h"
#include "platform/xml/xml_bem_formado.h"
#include "tests/nfse/services/apoio.h"
#include "tests/nfse/services/componente_teste.h"
#include "tests/nfse/services/sonda_web_service.h"
#include "tests/nfse/services/verificacao.h"
#include "tests/support/cert_kit.h"
#include "tests/support/nota_teste.h"
#include "tests/support/scoped_globals.h"
#include "tests/support/sem_contorno_permissoes.h"
#include "tests/support/test_https_server.h"

namespace vorn {
namespace {

using testing::CertKit;
using testing::TestCertKit;
using testing::TestHttpsServer;

// Runs one scripted HTTPS web service on the loopback, shared by every test through Simulado(),
// and exercises it from three sides. Raw posts go through the TDFeSSL facade (Escritorio). Fixed
// data messages go through the component's own transport, with the answers parsed by its readers
// (SondaDe, Municipio). Whole operations run end to end (Emissao, Executar). The server keeps the
// last loaded script and its records between tests, so each test loads its own script first, and
// any test that counts requests clears the records, which Emissao does in its constructor. Scripts
// queue answers per root element of the data message and fill placeholders from the request.
const char* const kSujeito = CertKit::kCnpjSubject;
const char kSoap11[] = "text/xml; charset=utf-8";
// Posting with this type makes the web service answer in a SOAP 1.2 envelope, as
// DispatchByTheDataMessageRawOrEscaped checks.
const char kSoap12[] = "application/soap+xml; charset=utf-8";

// One web service for the whole binary, demanding the kit's client
// certificate; each test loads its own script.
TestHttpsServer& Simulado() {
  // A function-local static is built on the first call and lives until the binary exits, so every
  // test reaches the same port. `scripted` makes it answer from whatever script was loaded last.
  static TestHttpsServer servidor(TestCertKit(), [] {
    TestHttpsServer::Options o;
    o.scripted = true;
    return o;
  }());
  return servidor;
}

// Builds the path from the VORN_SOURCE_DIR definition, so it does not depend on the working
// directory. For example, "abrasf1_enviar.json" becomes "<source
// dir>/tests/support/roteiros/abrasf1_enviar.json".
std::string Roteiro(const std::string& nome) {
  return std::string(VORN_SOURCE_DIR) + "/tests/support/roteiros/" + nome;
}

// The office's side of the line: the facade with the kit's certificate and
// only the kit's CA trusted.
struct Escritorio : ::testing::Test {
  // The libraries are registered before OpenSSL is picked for both crypto and HTTP. The CA file
  // makes the kit's CA the only one trusted for the server's certificate. The time-out is
  // generous, so no test here fails on slowness alone.
  Escritorio() {
    RegistrarBibliotecasOpenSSL();
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    ssl.SetSSLHttpLib(TSSLHttpLib::httpOpenSSL);
    ssl.SetDadosPFX(kit.Read("cnpj.pfx"));
    ssl.SetSenha(CertKit::kPassword);
    ssl.SetArquivoCA(kit.Path("ca.crt"));
    ssl.SetTimeOut(30000);
  }
  std::string Postar(const std::string& corpo, const std::string& acao = "",
                     const std::string& tipo = kSoap11) {
    // Always posts to the shared server's URL. The facade returns the whole answer, envelope
    // included, and throws when the request fails.
    return ssl.Enviar(corpo, Simulado().Url(), acao, tipo);
  }
  // The failure the facade raises, or "(nenhuma)".
  std::string Falha(const std::string& corpo, const std::string& acao = "") {
    // Only EVornDFeException is caught; any other exception leaves the test as an error, not as a
    // failure text.
    try {
      Postar(corpo, acao);
    } catch (const EVornDFeException& e) {
      return e.what();
    }
    return "(nenhuma)";
  }

  // Declared before `ssl`, so it is bound before the constructor body reads the kit's files
  // through it.
  const CertKit& kit = TestCertKit();
  TDFeSSL ssl;
};

// The server finds the operation from the root element inside nfseDadosMsg, not from the outer
// ws:Operacao, which is the same for every request here.
std::string Envelope(const std::string& dados) {
  return "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
         "<ws:Operacao xmlns:ws=\"urn:ws\"><nfseDadosMsg>" +
         dados + "</nfseDadosMsg></ws:Operacao></soap:Body></soap:Envelope>";
}

// `&` is replaced first. Otherwise the `&` of each `&lt;` would be escaped again: "<a>" gives
// "&lt;a&gt;" in this order, but "&amp;lt;a&amp;gt;" if `&` went last.
std::string Escapar(std::string t) {
  t = ReplaceAll(t, "&", "&amp;");
  t = ReplaceAll(t, "<", "&lt;");
  return ReplaceAll(t, ">", "&gt;");
}

// A lot of two RPS, as the office's generator writes it.
const char kLote[] =
    "<EnviarLoteRpsEnvio xmlns=\"urn:nfse\"><LoteRps Id=\"L17\"><NumeroLote>17</NumeroLote>"
    "<ListaRps><Rps><InfRps Id=\"R5\"><IdentificacaoRps><Numero>5</Numero><Serie>A</Serie>"
    "<Tipo>1</Tipo></IdentificacaoRps></InfRps></Rps><Rps><InfRps Id=\"R6\"><IdentificacaoRps>"
    "<Numero>6</Numero><Serie>A</Serie><Tipo>1</Tipo></IdentificacaoRps></InfRps></Rps>"
    "</ListaRps></LoteRps></EnviarLoteRpsEnvio>";

// "acoes" ties the send to the SOAPAction "urn:enviar". Each list under "respostas" is a queue,
// used one answer per request. The send's answer is escaped inside a "return" element, with
// {{lote}} filled from the request. The lot query repeats its block once per RPS of the last send.
// The query by RPS uses the prefix "env" and an empty "resposta", so its body sits straight in the
// SOAP Body. The cancellation answers status 500 with no envelope and no XML.
const char kRoteiro[] = R"({
  "acoes": {"EnviarLoteRpsEnvio": "urn:enviar"},
  "respostas": {
    "ConsultarSituacaoLoteRpsEnvio": [
      {"corpo": "<Sit><Situacao>2</Situacao></Sit>"},
      {"corpo": "<Sit><Situacao>2</Situacao></Sit>"},
      {"corpo": "<Sit><Situacao>4</Situacao></Sit>"}],
    "EnviarLoteRpsEnvio": [{"embrulho": "escapado", "elemento": "return",
      "corpo": "<EnviarLoteRpsResposta><NumeroLote>{{lote}}</NumeroLote></EnviarLoteRpsResposta>"}],
    "ConsultarLoteRpsEnvio": [
      {"corpo": ["{{#cada_rps}}", "<N n=\"{{n}}\">{{rps.numero}}</N>", "{{/cada_rps}}"]}],
    "ConsultarNfseRpsEnvio": [{"prefixo": "env", "resposta": "",
      "corpo": "<R>{{rps.numero}}|{{rps.serie}}|{{rps.tipo}}|{{rps.id}}</R>"}],
    "CancelarNfseEnvio": [{"status": 500, "embrulho": "nenhum", "corpo": "nao e XML"}]
  }
})";

// Takes the single character after the 10-character "<Situacao>". For example,
// "<Sit><Situacao>4</Situacao></Sit>" gives "4"; an answer without the tag gives "(nenhuma)".
std::string Situacao(const std::string& resposta) {
  size_t i = resposta.find("<Situacao>");
  return i == std::string::npos ? "(nenhuma)" : resposta.substr(i + 10, 1);
}

// The queue holds 2, 2, 4. The fourth post finds it used up and gets the last answer again, giving
// "2244". Loading the same script again restarts the queue at its first answer.
TEST_F(Escritorio, QueuesAnswerInTurnAndStartOverWithEachScript) {
  Simulado().LoadScript(kRoteiro);
  const std::string sit = Envelope("<ConsultarSituacaoLoteRpsEnvio/>");
  std::string vistas;
  for (int i = 0; i < 4; ++i) vistas += Situacao(Postar(sit));
  EXPECT_EQ(vistas, "2244");  // the last answer stays
  Simulado().LoadScript(kRoteiro);
  EXPECT_EQ(Situacao(Postar(sit)), "2");
}

TEST_F(Escritorio, DispatchByTheDataMessageRawOrEscaped) {
  Simulado().LoadScript(kRoteiro);
  // Escaped send: answered escaped inside "return", the lot echoed.
  const std::string envio = Postar(Envelope(Escapar(kLote)), "urn:enviar");
  // The answer element is named after the data root, with "Envio" replaced by "Response". The
  // scripted body arrives escaped, with NumeroLote 17 copied from the lot.
  EXPECT_NE(envio.find("<soap:Body><EnviarLoteRpsResponse><return>&lt;EnviarLoteRpsResposta&gt;"
                       "&lt;NumeroLote&gt;17&lt;/NumeroLote&gt;"),
            std::string::npos)
      << envio;
  EXPECT_NE(envio.find("xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\""),
            std::string::npos);
  // A raw, prefixed lot query after it: one element per RPS of the send, in
  // a SOAP 1.2 envelope for a SOAP 1.2 request.
  const std::string lote =
      Postar(Envelope("<ns2:ConsultarLoteRpsEnvio xmlns:ns2=\"urn:nfse\"/>"), "", kSoap12);
  EXPECT_NE(lote.find("<ConsultarLoteRpsResponse><N n=\"1\">5</N><N n=\"2\">6</N>"
                      "</ConsultarLoteRpsResponse>"),
            std::string::npos)
      << lote;
  EXPECT_NE(lote.find("xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\""), std::string::npos);
  // A query by RPS echoes its own RPS, the Id of its declaration included.
  const std::string rps = Postar(
      Envelope("<ConsultarNfseRpsEnvio><InfDeclaracaoPrestacaoServico Id=\"D9\"><IdentificacaoRps>"
               "<Numero>9</Numero><Serie>B</Serie><Tipo>2</Tipo></IdentificacaoRps>"
               "</InfDeclaracaoPrestacaoServico></ConsultarNfseRpsEnvio>"));
  EXPECT_NE(rps.find("<env:Body><R>9|B|2|D9</R></env:Body>"), std::string::npos) << rps;

  // The same script with every answer escaped.
  Simulado().LoadScript(ReplaceAll(kRoteiro, "\"acoes\"", "\"embrulho\": \"escapado\", \"acoes\""));
  const std::string escapada = Postar(Envelope("<ConsultarSituacaoLoteRpsEnvio/>"));
  EXPECT_NE(escapada.find("<outputXML>&lt;Sit&gt;&lt;Situacao&gt;2&lt;"), std::string::npos)
      << escapada;
}

// An answer in ISO-8859-1, declared in its envelope, named only in the HTTP
// charset, or both, comes out of the transport as UTF-8 with every letter,
// its declaration then naming UTF-8; one in UTF-8 comes out as it went.
TEST_F(Escritorio, AnswersComeOutAsUtf8WhateverTheirEncoding) {
  // Each case sets the script's encoding keys, the start expected on the decoded answer, and the
  // text that must survive the round trip.
  struct Case {
    const char* name;
    const char* chaves;  // of the scripted answer
    const char* declaracao;
    // The source holds this in UTF-8. The server must encode it in the case's charset, and the
    // transport must turn it back into the same bytes.
    const char* mensagem = "Número do RPS inválido";  // as written, in UTF-8
  };
  // When the answer declares ISO-8859-1, the transport rewrites the declaration to UTF-8. When
  // nothing is declared, the answer starts at the envelope. A UTF-8 answer keeps its lowercase
  // declaration untouched.
  const Case cases[] = {
      {"latin1_declared_and_in_http",
       R"("codificacao": "iso-8859-1", "content_type": "text/xml; charset=ISO-8859-1")",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
      {"latin1_declared_only", R"("codificacao": "iso-8859-1")",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
      {"latin1_in_http_only",
       R"("codificacao": "iso-8859-1", "declaracao": false, "content_type": "text/xml; charset=latin1")",
       "<soap:Envelope"},
      {"utf8", R"("codificacao": "utf-8")", "<?xml version=\"1.0\" encoding=\"utf-8\"?>"},
      // Its euro sign (0xA4) is another letter in ISO-8859-1.
      {"iso_8859_15_in_http_only",
       R"("codificacao": "iso-8859-15", "declaracao": false, "content_type": "text/xml; charset=ISO-8859-15")",
       "<soap:Envelope", "Taxa de 10 € no RPS inválido"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Builds a one-answer script, e.g. `{"respostas": {"ConsultarSituacaoLoteRpsEnvio":
    // [{"codificacao": "utf-8", "corpo": "<Sit><Mensagem>...</Mensagem></Sit>"}]}}`.
    Simulado().LoadScript(std::string(R"({"respostas": {"ConsultarSituacaoLoteRpsEnvio": [{)") +
                          c.chaves + R"(, "corpo": "<Sit><Mensagem>)" + c.mensagem +
                          R"(</Mensagem></Sit>"}]}})");
    const std::string resposta = Postar(Envelope("<ConsultarSituacaoLoteRpsEnvio/>"));
    // `rfind(x, 0) == 0` is a starts-with test: it only looks for a match at position 0.
    EXPECT_EQ(resposta.rfind(c.declaracao, 0), 0u) << resposta;
    EXPECT_NE(resposta.find("<Mensagem>" + std::string(c.mensagem) + "</Mensagem>"),
              std::string::npos)
        << resposta;
  }
}

TEST_F(Escritorio, RefusalsAreHttpErrors) {
  Simulado().LoadScript(kRoteiro);
  struct Case {
    const char* name;
    std::string corpo, acao;
  };
  // The first two fail the "acoes" rule for the send. The third names a root with no queue. The
  // fourth is the cancellation's scripted status. The facade reports all four as an HTTP 500.
  const Case cases[] = {
      {"wrong SOAPAction", Envelope(Escapar(kLote)), "urn:outra"},
      {"no SOAPAction", Envelope(Escapar(kLote)), ""},
      {"no operation in the body", Envelope("<Outro/>"), ""},
      {"scripted 500 without XML", Envelope("<CancelarNfseEnvio/>"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string falha = Falha(c.corpo, c.acao);
    EXPECT_NE(falha.find("Erro HTTP: 500"), std::string::npos) << falha;
  }
  // The refused send took nothing from its queue.
  const std::string envio = Postar(Envelope(Escapar(kLote)), "urn:enviar");
  EXPECT_NE(envio.find("&lt;NumeroLote&gt;17&lt;"), std::string::npos) << envio;
}

TEST_F(Escritorio, EveryRequestIsRecorded) {
  Simulado().LoadScript(kRoteiro);
  // Cleared after loading, so the single record can only be this post.
  Simulado().ClearRecords();
  const std::string corpo = Envelope(Escapar(kLote));
  Postar(corpo, "urn:enviar");
  const auto r = Simulado().Records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].method, "POST");
  EXPECT_EQ(r[0].path, "/ws");
  // The facade sends the SOAPAction header wrapped in double quotes.
  EXPECT_EQ(r[0].Header("SOAPAction"), "\"urn:enviar\"");
  EXPECT_EQ(r[0].Header("Content-Type"), kSoap11);
  EXPECT_EQ(r[0].body, corpo);
  // The subject of the certificate the client showed in the handshake, as the server saw it.
  EXPECT_EQ(r[0].peer_subject, kSujeito);
}

TEST_F(Escritorio, WithoutClientCertificateTheHandshakeIsRefused) {
  Simulado().LoadScript(kRoteiro);
  Simulado().ClearRecords();
  // The certificate is loaded first, so turning off its use for HTTP is the only reason the
  // handshake lacks it.
  ssl.CarregarCertificado();
  ssl.SetUseCertificateHTTP(false);
  // The refusal happens in TLS, below HTTP, so the text starts "Erro Interno: " instead of "Erro
  // HTTP". No record is kept because no request was read.
  const std::string falha = Falha(Envelope("<ConsultarSituacaoLoteRpsEnvio/>"));
  EXPECT_EQ(falha.rfind("Erro Interno: ", 0), 0u) << falha;
  EXPECT_TRUE(Simulado().Records().empty());
}

// Started as the program's own runs start it: the repository script, the
// kit's files, a free port printed, no lifetime.
TEST_F(Escritorio, StartsFromTheCommandLine) {
  const std::string pasta = testing::PastaNova("linha_de_comando");
  // The server runs in the background, with its output sent to a file. `echo $!` prints the
  // background job's process id, which is all RunCommand returns. `--port 0` makes the server
  // choose a free port and print it.
  const std::string comando =
      "python3 '" + std::string(VORN_SOURCE_DIR) + "/tests/support/https_server.py' --script '" +
      Roteiro("abrasf1_enviar.json") + "' --cert '" + kit.Path("server_chain.pem") + "' --key '" +
      kit.Path("server.key") + "' --client-ca '" + kit.Path("ca.crt") +
      "' --port 0 --lifetime 0 > '" + pasta + "saida' 2>&1 & echo $!";
  // atoi gives 0 for output with no number, which the assertion rejects before any kill.
  const pid_t pid = std::atoi(testing::RunCommand(comando).c_str());
  ASSERT_GT(pid, 0);
  int porta = 0;
  // Polls the output file every 20 ms for up to 60 seconds. atoi reads 0 while the file is empty,
  // and the port once it is printed.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (porta == 0 && std::chrono::steady_clock::now() < limite) {
    porta = std::atoi(testing::Ler(pasta + "saida").c_str());
    if (porta == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string resposta;
  // Only posts once a port is known. The path and SOAPAction match what the repository script
  // expects for the ABRASF 1 send.
  if (porta > 0) {
    resposta = ssl.Enviar(
        Envelope(Escapar(kLote)), "https://127.0.0.1:" + std::to_string(porta) + "/nfse1/ws",
        "http://127.0.0.1:" + std::to_string(porta) + "/nfse1/ws/RecepcionarLoteRps", kSoap11);
  }
  // The process is killed and reaped before any assertion, so a failing check does not leave the
  // server running. The output file is then shown on failure.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  ASSERT_GT(porta, 0) << testing::Ler(pasta + "saida");
  EXPECT_NE(resposta.find("&lt;Protocolo&gt;PROT-17&lt;/Protocolo&gt;"), std::string::npos)
      << resposta;
}

// --- the scripted answers through the component's readers -----------------

// A probe posting a fixed data message with the settings of one service of
// the provider definition, through the component's own transport.
class SondaDe : public testing::Sonda {
 public:
  // Builds the probe through Construir, then chooses which field of TConfigSoapAction provides the
  // SOAPAction. For example, &TConfigSoapAction::ConsSit posts with the situation query's action
  // from the provider definition.
  static std::unique_ptr<SondaDe> Criar(TVornNFSe* c, std::string TConfigSoapAction::*acao) {
    auto s = Construir<SondaDe>(c);
    s->acao_ = acao;
    return s;
  }

 protected:
  friend class TDFeWebService;
  explicit SondaDe(TVornNFSe* c) : Sonda(c) {}
  // Sets the service name and the action read through the member pointer, then leaves the rest to
  // TNFSeWebService's version.
  void DefinirServicoEAction() override {
    FPServico = "Sonda";
    FPSoapAction = ConfiguracoesNFSe().Geral().ConfigSoapAction().*acao_;
    TNFSeWebService::DefinirServicoEAction();
  }

 private:
  // With no other choice, the probe posts with the send's action.
  std::string TConfigSoapAction::*acao_ = &TConfigSoapAction::Recepcionar;
};

// A component of a fixture provider served by the loopback web service,
// with the kit's certificate and CA.
struct Municipio {
  // `porta` another server's (0: the shared one); `definicao` a variant of
  // the fixture definition (empty: the fixture unchanged).
  Municipio(const std::string& nome, const std::string& provedor_ini, int porta = 0,
            const std::string& definicao = "") {
    RegistrarBibliotecasOpenSSL();
    pasta = testing::PastaNova(nome);
    comp = testing::ComponenteCom(
        pasta, provedor_ini,
        definicao.empty() ? testing::Ler(testing::DadosServicos() + provedor_ini + ".ini")
                          : definicao,
        TpcnTipoAmbiente::taProducao, testing::kMunicipioTeste,
        "127.0.0.1:" + std::to_string(porta ? porta : Simulado().port()));
    // Sets the OpenSSL library, the kit's PFX and password, and its CA file, the same trust the
    // Escritorio facade gets.
    TConfiguracoesNFSe& conf = comp->Configuracoes();
    conf.Geral().SetSSLLib(TSSLLib::libOpenSSL);
    conf.Certificados().SetDadosPFX(TestCertKit().Read("cnpj.pfx"));
    conf.Certificados().SetSenha(CertKit::kPassword);
    conf.Certificados().SetArquivoCA(TestCertKit().Path("ca.crt"));
  }
  // The answer to `dados`, cut out of its envelope as the operations do.
  std::string Resposta(std::string TConfigSoapAction::*acao, const std::string& dados) {
    // A new probe on every call. A failed Executar is recorded but does not stop the test, and
    // RetWS is returned either way.
    auto op = SondaDe::Criar(comp.get(), acao);
    op->corpo = dados;
    EXPECT_TRUE(op->Executar());
    return op->RetWS();
  }
  TRetornoNFSe& Notas(std::string TConfigSoapAction::*acao, const std::string& dados,
                      TnfseProvedor provedor) {
    // Each call replaces `lista`, so a reference returned by an earlier call must not be used
    // after the next one. The tests here switch to the newest reference each time.
    lista = std::make_unique<TRetornoNFSe>();
    lista->Provedor = provedor;
    // The reader is given the component's folder as its path.
    lista->PathIniCidades = pasta;
    lista->Leitor().SetArquivo(Resposta(acao, dados));
    lista->LerXml();
    return *lista;
  }

  std::string pasta;
  std::unique_ptr<TVornNFSe> comp;
  std::unique_ptr<TRetornoNFSe> lista;
};

// RPS 5, series A, type 1: the first RPS of kLote, which both fixture scripts tie to their first
// note.
const char kPorRps5[] =
    "<ConsultarNfseRpsEnvio xmlns=\"urn:nfse\"><IdentificacaoRps><Numero>5</Numero>"
    "<Serie>A</Serie><Tipo>1</Tipo></IdentificacaoRps></ConsultarNfseRpsEnvio>";
// The number 70001 is a placeholder that CancelledInvoiceCarriesItsCancellation replaces with each
// case's note.
const char kCancelar[] =
    "<CancelarNfseEnvio xmlns=\"urn:nfse\"><Pedido><InfPedidoCancelamento Id=\"C1\">"
    "<IdentificacaoNfse><Numero>70001</Numero></IdentificacaoNfse>"
    "<CodigoCancelamento>1</CodigoCancelamento></InfPedidoCancelamento></Pedido>"
    "</CancelarNfseEnvio>";

// SCOPED_TRACE tags each failure with the note number. The series and the RPS type are the same
// for every note of the fixture lots.
void VerificarNota(const TNFSe& n, const std::string& numero, const std::string& verificacao,
                   const std::string& rps, const std::string& id) {
  SCOPED_TRACE(numero);
  EXPECT_EQ(n.Numero, numero);
  EXPECT_EQ(n.CodigoVerificacao, verificacao);
  EXPECT_EQ(n.IdentificacaoRps.Numero, rps);
  EXPECT_EQ(n.IdentificacaoRps.Serie, "A");
  EXPECT_EQ(n.IdentificacaoRps.Tipo, TnfseTipoRPS::trRPS);
  EXPECT_EQ(n.InfID.ID, id);
  // A default TDateTime is the lowest value here, so "greater" only proves the reader filled in an
  // emission date.
  EXPECT_GT(n.DataEmissao, TDateTime());
  // The provider's CNPJ is read from whichever of the two fields the reader filled, since ABRASF 1
  // and ABRASF 2 place it differently.
  EXPECT_EQ(
      n.Prestador.Cnpj.empty() ? n.PrestadorServico.IdentificacaoPrestador.Cnpj : n.Prestador.Cnpj,
      "11222333000181");
}

TEST(RespostasDoSimulado, Abrasf1SendReadsThroughTheReaders) {
  Simulado().LoadScriptFile(Roteiro("abrasf1_enviar.json"));
  // Named folder for the ABRASF 1 fixture provider. Its definition is read from CIGA.ini.
  Municipio m("abrasf1_enviar", "CIGA");

  TretEnvLote recibo;
  recibo.Provedor = TnfseProvedor::proCIGA;
  recibo.Leitor().SetArquivo(m.Resposta(&TConfigSoapAction::Recepcionar, kLote));
  EXPECT_TRUE(recibo.LerXml());
  EXPECT_EQ(recibo.InfRec().NumeroLote, "17");
  EXPECT_EQ(recibo.InfRec().Protocolo, "PROT-17");
  // The receipt's date is the one the script writes into its answer, read back through the
  // reader's date parsing.
  EXPECT_EQ(recibo.InfRec().DataRecebimento, TDateTime::EncodeDateTime(2026, 3, 5, 14, 5, 0));
  EXPECT_EQ(recibo.InfRec().MsgRetorno.Count(), 0);

  std::string situacoes;
  // Three queries use up the script's situation queue in order, giving "224".
  for (int i = 0; i < 3; ++i) {
    TretSitLote sit;
    sit.Provedor = TnfseProvedor::proCIGA;
    sit.Leitor().SetArquivo(m.Resposta(&TConfigSoapAction::ConsSit,
                                       "<ConsultarSituacaoLoteRpsEnvio xmlns=\"urn:nfse\">"
                                       "<Protocolo>PROT-17</Protocolo>"
                                       "</ConsultarSituacaoLoteRpsEnvio>"));
    sit.LerXml();
    EXPECT_EQ(sit.InfSit().NumeroLote, "17");
    situacoes += sit.InfSit().Situacao;
  }
  EXPECT_EQ(situacoes, "224");

  // The lot answer lists the notes for RPS 5 and 6 of the sent lot, in that order.
  TRetornoNFSe& lote = m.Notas(&TConfigSoapAction::ConsLote,
                               "<ConsultarLoteRpsEnvio xmlns=\"urn:nfse\"><Protocolo>PROT-17"
                               "</Protocolo></ConsultarLoteRpsEnvio>",
                               TnfseProvedor::proCIGA);
  ASSERT_EQ(lote.ListaNFSe().CompNFSe.Count(), 2);
  VerificarNota(lote.ListaNFSe().CompNFSe[0].NFSe, "70001", "CV70001-X", "5", "nfse70001");
  VerificarNota(lote.ListaNFSe().CompNFSe[1].NFSe, "70002", "CV70002-X", "6", "nfse70002");
  EXPECT_EQ(lote.Situacao, "4");

  // `lote` is not used after this call, since Notas has replaced the list it referred to.
  TRetornoNFSe& por_rps =
      m.Notas(&TConfigSoapAction::ConsNFSeRps, kPorRps5, TnfseProvedor::proCIGA);
  ASSERT_EQ(por_rps.ListaNFSe().CompNFSe.Count(), 1);
  VerificarNota(por_rps.ListaNFSe().CompNFSe[0].NFSe, "70001", "CV70001-X", "5", "nfse70001");
}

TEST(RespostasDoSimulado, Abrasf2SendReadsThroughTheReaders) {
  Simulado().LoadScriptFile(Roteiro("abrasf2_enviar.json"));
  Municipio m("abrasf2_enviar", "Belford");
  // Turns each ABRASF 1 RPS into an ABRASF 2 declaration. For example, `<InfRps Id="R5">` becomes
  // `<InfDeclaracaoPrestacaoServico Id="D5">`.
  const std::string lote2 =
      ReplaceAll(ReplaceAll(kLote, "<InfRps Id=\"R", "<InfDeclaracaoPrestacaoServico Id=\"D"),
                 "</InfRps>", "</InfDeclaracaoPrestacaoServico>");

  TretEnvLote recibo;
  recibo.Provedor = TnfseProvedor::proBelford;
  recibo.Leitor().SetArquivo(m.Resposta(&TConfigSoapAction::Recepcionar, lote2));
  EXPECT_TRUE(recibo.LerXml());
  EXPECT_EQ(recibo.InfRec().NumeroLote, "17");
  EXPECT_EQ(recibo.InfRec().Protocolo, "PROT-17");
  EXPECT_EQ(recibo.InfRec().DataRecebimento, TDateTime::EncodeDateTime(2026, 3, 5, 10, 0, 0));

  const std::string consulta =
      "<ConsultarLoteRpsEnvio xmlns=\"urn:nfse\"><Protocolo>PROT-17</Protocolo>"
      "</ConsultarLoteRpsEnvio>";
  // The ABRASF 2 script answers the first lot query with situation 2 and no notes, and the second
  // with 4 and both notes.
  TRetornoNFSe& ainda_nao =
      m.Notas(&TConfigSoapAction::ConsLote, consulta, TnfseProvedor::proBelford);
  EXPECT_EQ(ainda_nao.Situacao, "2");
  EXPECT_EQ(ainda_nao.ListaNFSe().CompNFSe.Count(), 0);

  // `ainda_nao` refers to the list this call replaces, so it is not read after this point.
  TRetornoNFSe& lote = m.Notas(&TConfigSoapAction::ConsLote, consulta, TnfseProvedor::proBelford);
  EXPECT_EQ(lote.Situacao, "4");
  ASSERT_EQ(lote.ListaNFSe().CompNFSe.Count(), 2);
  VerificarNota(lote.ListaNFSe().CompNFSe[0].NFSe, "80001", "CV80001", "5", "nf80001");
  VerificarNota(lote.ListaNFSe().CompNFSe[1].NFSe, "80002", "CV80002", "6", "nf80002");

  TRetornoNFSe& por_rps =
      m.Notas(&TConfigSoapAction::ConsNFSeRps, kPorRps5, TnfseProvedor::proBelford);
  ASSERT_EQ(por_rps.ListaNFSe().CompNFSe.Count(), 1);
  VerificarNota(por_rps.ListaNFSe().CompNFSe[0].NFSe, "80001", "CV80001", "5", "nf80001");
}

TEST(RespostasDoSimulado, CancelledInvoiceCarriesItsCancellation) {
  struct Case {
    const char* name;
    const char* roteiro;
    const char* provedor_ini;
    TnfseProvedor provedor;
    const char* numero;
  };
  const Case cases[] = {
      {"ABRASF 1", "abrasf1_cancelar.json", "CIGA", TnfseProvedor::proCIGA, "70001"},
      {"ABRASF 2", "abrasf2_cancelar.json", "Belford", TnfseProvedor::proBelford, "80001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Loaded per case, so each provider gets its own cancellation script.
    Simulado().LoadScriptFile(Roteiro(c.roteiro));
    Municipio m(std::string("cancelar_") + c.provedor_ini, c.provedor_ini);
    TretCancNFSe canc;
    canc.Provedor = c.provedor;
    // The scripted answer copies the number from the request. For example, ABRASF 2 sends 80001
    // and gets the confirmation "canc80001".
    canc.Leitor().SetArquivo(
        m.Resposta(&TConfigSoapAction::Cancelar, ReplaceAll(kCancelar, "70001", c.numero)));
    EXPECT_TRUE(canc.LerXml());
    EXPECT_EQ(canc.InfCanc().DataHora, TDateTime::EncodeDateTime(2026, 3, 6, 9, 30, 0));
    EXPECT_EQ(canc.InfCanc().Confirmacao, std::string("canc") + c.numero);
    EXPECT_EQ(canc.InfCanc().Pedido.IdentificacaoNfse.Numero, c.numero);
    EXPECT_EQ(canc.InfCanc().Pedido.CodigoCancelamento, "1");
    EXPECT_EQ(canc.InfCanc().MsgRetorno.Count(), 0);
    // The note read by RPS carries the same cancellation time as the cancellation receipt.
    TRetornoNFSe& r = m.Notas(&TConfigSoapAction::ConsNFSeRps, kPorRps5, c.provedor);
    ASSERT_EQ(r.ListaNFSe().CompNFSe.Count(), 1);
    const TNFSe& n = r.ListaNFSe().CompNFSe[0].NFSe;
    EXPECT_EQ(n.Numero, c.numero);
    EXPECT_EQ(n.NfseCancelamento.DataHora, TDateTime::EncodeDateTime(2026, 3, 6, 9, 30, 0));
  }
}

// Faults sent with status 200, straight in the SOAP body, as the readers take
// them: SOAP 1.1 on a situation query, SOAP 1.2 on a send.
TEST(RespostasDoSimulado, FaultsReachTheReadersMessages) {
  // An empty "resposta" puts the Fault straight into the SOAP Body with no answer element around
  // it. The status stays 200.
  Simulado().LoadScript(R"({"respostas": {
    "ConsultarSituacaoLoteRpsEnvio": [{"resposta": "",
      "corpo": "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Lote em manutencao</faultstring></soap:Fault>"}],
    "EnviarLoteRpsEnvio": [{"resposta": "",
      "corpo": "<soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang=\"pt\">Servico indisponivel</soap:Text></soap:Reason></soap:Fault>"}]
  }})");
  // The ABRASF 1 fixture's situation reader turns a SOAP 1.1 faultstring into the situation "Erro"
  // plus one message.
  Municipio ciga("falha_ciga", "CIGA");
  TretSitLote sit;
  sit.Provedor = TnfseProvedor::proCIGA;
  sit.Leitor().SetArquivo(
      ciga.Resposta(&TConfigSoapAction::ConsSit, "<ConsultarSituacaoLoteRpsEnvio/>"));
  sit.LerXml();
  EXPECT_EQ(sit.InfSit().Situacao, "Erro");
  ASSERT_EQ(sit.InfSit().MsgRetorno.Count(), 1);
  EXPECT_EQ(sit.InfSit().MsgRetorno[0].Mensagem, "Lote em manutencao");

  // The ABRASF 2 fixture's receipt reader takes the SOAP 1.2 Reason text as a message and leaves
  // the protocol empty.
  Municipio belford("falha_belford", "Belford");
  TretEnvLote recibo;
  recibo.Provedor = TnfseProvedor::proBelford;
  recibo.Leitor().SetArquivo(belford.Resposta(&TConfigSoapAction::Recepcionar, kLote));
  recibo.LerXml();
  ASSERT_EQ(recibo.InfRec().MsgRetorno.Count(), 1);
  EXPECT_NE(recibo.InfRec().MsgRetorno[0].Mensagem.find("Servico indisponivel"), std::string::npos)
      << recibo.InfRec().MsgRetorno[0].Mensagem;
  EXPECT_EQ(recibo.InfRec().Protocolo, "");
}

// --- the component's public operations against the loopback web service ---

std::string Desescapar(std::string t) {
  // `&amp;` is undone last, so the text is decoded exactly once. For example, "&amp;lt;" becomes
  // "&lt;", not "<".
  t = ReplaceAll(t, "&lt;", "<");
  t = ReplaceAll(t, "&gt;", ">");
  t = ReplaceAll(t, "&quot;", "\"");
  return ReplaceAll(t, "&amp;", "&");
}

// The text between the first `<tag` start and its closing `</tag>`, tags
// included, with `prefixo` on both when given.
std::string Recortar(const std::string& texto, const std::string& tag) {
  // The tag has to be written as it appears, prefix included, since this looks for "<tag"
  // literally. If no start is found, the search for the end also starts at npos and finds nothing.
  const size_t i = texto.find("<" + tag);
  const size_t f = texto.find("</" + tag + ">", i);
  if (i == std::string::npos || f == std::string::npos) return "";
  // The extra 3 characters are "</" and ">". For example, in "x<A b>y</A>z" with tag "A", i=1 and
  // f=7, so the length is 7+1+3-1 = 10, giving "<A b>y</A>".
  return texto.substr(i, f + tag.size() + 3 - i);
}

// The content of the first element named `tag`, whatever its prefix.
std::string Conteudo(const std::string& texto, const std::string& tag) {
  // Searching for "tag>" matches "<tag>" and "<p:tag>" alike, but not a start tag that has
  // attributes.
  const size_t a = texto.find(tag + ">");
  if (a == std::string::npos) return "";
  const size_t i = a + tag.size() + 1;
  // The content runs up to the next "</". This fits an escaped data message, which contains no raw
  // "</". For example, "<a:nfseDadosMsg>&lt;X/&gt;</a:nfseDadosMsg>" gives "&lt;X/&gt;".
  const size_t f = texto.find("</", i);
  return texto.substr(i, f - i);
}

// The default namespace of the root element.
std::string NamespaceDe(const std::string& xml) {
  // Takes the first `xmlns="` in the text, which is the root's when the root declares one. The 7
  // is the length of `xmlns="`. For example, `<E xmlns="urn:nfse">` gives "urn:nfse".
  const size_t i = xml.find("xmlns=\"");
  if (i == std::string::npos) return "";
  return xml.substr(i + 7, xml.find('"', i + 7) - i - 7);
}

// A fixture component ready for the real road: the kit's certificate and
// CA, saving everything, a fake clock and a sleeper that records the waits.
struct Emissao {
  // Members are built in the order they are declared. So `registrado` runs the registrations, and
  // the clock and the sleeper exist, before `m` builds the component.
  Emissao(const std::string& nome, const std::string& provedor_ini, int porta = 0,
          const std::string& definicao = "")
      : m(nome, provedor_ini, porta, definicao) {
    TVornNFSe& c = *m.comp;
    testing::PreencherEmitente(c);
    TConfiguracoesNFSe& conf = c.Configuracoes();
    // The PFX data is cleared and a file path set, so this component loads its certificate from
    // the kit's file, unlike Municipio.
    conf.Certificados().SetDadosPFX("");
    conf.Certificados().SetArquivoPFX(TestCertKit().Path("cnpj.pfx"));
    conf.Geral().SetSalvar(true);
    // A send is followed by its result queries, so one Enviar reaches the server more than once.
    conf.Geral().SetConsultaLoteAposEnvio(true);
    conf.WebServices().SetSalvar(true);
    conf.WebServices().SetTimeOutPorThread(false);
    // The wait before the first query, the number of attempts and the pause between them. The
    // tests compare the recorded waits against these values, e.g. {2000, 3000} for the ABRASF 2
    // send.
    conf.WebServices().SetAguardarConsultaRet(2000);
    conf.WebServices().SetTentativas(10);
    conf.WebServices().SetIntervaloTentativas(3000);
    conf.Arquivos().SetSalvar(true);
    conf.Arquivos().SetPathNFSe(m.pasta + "notas");
    // Cleared last, after the component is built, so each test's records only hold its own
    // operation's requests.
    Simulado().ClearRecords();
  }
  TNFSe& Nota() {
    // Adds a note to the component's list and fills it from the shared test note.
    TNFSe& n = m.comp->NotasFiscais().Add().NFSe();
    teste::NotaTeste().Preencher(n);
    return n;
  }
  NotaFiscal& Primeira() { return m.comp->NotasFiscais().Items(0); }
  // The recorded requests whose SOAPAction holds `acao`.
  std::vector<testing::TestHttpsServer::Record> Pedidos(const std::string& acao) {
    std::vector<testing::TestHttpsServer::Record> r;
    for (const auto& p : Simulado().Records())
      if (p.Header("SOAPAction").find(acao) != std::string::npos ||
          p.Header("Content-Type").find(acao) != std::string::npos)
        r.push_back(p);
    return r;
  }

  // As the program starts: the signers registered before any component.
  const bool registrado = (RegistrarBibliotecasOpenSSL(), RegistrarAssinadoresXml(), true);
  testing::FixedClock relogio{TDateTime::EncodeDateTime(2026, 3, 5, 14, 0, 0)};
  testing::SonoGravado sono;
  Municipio m;
};

TEST(PontaAPonta, Abrasf1SendConfirmsTheNoteAfterTheSituationQueries) {
  Simulado().LoadScriptFile(Roteiro("abrasf1_enviar.json"));
  Emissao e("e2e_abrasf1_enviar", "CIGA");
  e.Nota();
  // Enviar("17", false) sends lot 17, then queries its situation and the lot, as the configuration
  // asks.
  ASSERT_TRUE(e.m.comp->Enviar("17", false));

  NotaFiscal& nota = e.Primeira();
  EXPECT_TRUE(nota.Confirmada());
  EXPECT_EQ(nota.NFSe().Numero, "70001");
  EXPECT_EQ(nota.NFSe().CodigoVerificacao, "CV70001-X");
  // The recorded waits of the send's queries, compared exactly as the component asked for them.
  EXPECT_EQ(e.sono.duracoes, (std::vector<int64_t>{2000, 3000, 3000, 2000}));

  // The invoice file, named by number and series, with the template filled.
  ASSERT_FALSE(nota.NomeArq().empty());
  // The file name is built from the number, series and type, so "70001A1-nfse.xml" means note
  // 70001, series A, type 1.
  EXPECT_NE(nota.NomeArq().find("70001A1-nfse.xml"), std::string::npos) << nota.NomeArq();
  const std::string arquivo = testing::Ler(nota.NomeArq());
  EXPECT_NE(arquivo.find("<Numero>70001</Numero>"), std::string::npos) << arquivo;
  EXPECT_NE(arquivo.find("CV70001-X"), std::string::npos) << arquivo;

  // Send, three situations, the lot; each over the client certificate.
  const auto records = Simulado().Records();
  // Five requests: the send, three situation queries (2, 2, 4), and the lot query.
  ASSERT_EQ(records.size(), 5u);
  for (const auto& r : records) EXPECT_EQ(r.peer_subject, kSujeito);

  // The lot signature, checked on the data message as the web service
  // reads it.
  const auto envio = e.Pedidos("RecepcionarLoteRps");
  ASSERT_EQ(envio.size(), 1u);
  // The ABRASF 1 data message travels escaped, so it is cut out of nfseDadosMsg and decoded once
  // before being checked.
  const std::string lote = Desescapar(Conteudo(envio[0].body, "nfseDadosMsg"));
  ASSERT_NE(lote.find("<Signature"), std::string::npos) << lote;
  // The signed element is LoteRps, with an Id in the lot's own namespace. The verifier writes the
  // document and its log into the folder.
  EXPECT_TRUE(testing::Xmlsec1Verifica(lote, e.m.pasta + "lote.xml",
                                       "--id-attr:Id " + NamespaceDe(lote) + ":LoteRps"))
      << testing::Ler(e.m.pasta + "lote.xml.log");
}

TEST(PontaAPonta, Abrasf2SendQueriesTheLotAgainWhileNotProcessed) {
  Simulado().LoadScriptFile(Roteiro("abrasf2_enviar.json"));
  Emissao e("e2e_abrasf2_enviar", "Belford");
  e.Nota();
  ASSERT_TRUE(e.m.comp->Enviar("17", false));

  NotaFiscal& nota = e.Primeira();
  EXPECT_TRUE(nota.Confirmada());
  EXPECT_EQ(nota.NFSe().Numero, "80001");
  EXPECT_EQ(nota.NFSe().CodigoVerificacao, "CV80001");
  EXPECT_EQ(e.sono.duracoes, (std::vector<int64_t>{2000, 3000}));
  const auto records = Simulado().Records();
  // Under ABRASF 2 no situation query is made. The lot is queried until it is processed: situation
  // 2, then 4.
  ASSERT_EQ(records.size(), 3u);  // the send and two lot queries
  for (const auto& r : records) {
    EXPECT_EQ(r.peer_subject, kSujeito);
    EXPECT_NE(r.Header("Content-Type").find("application/soap+xml"), std::string::npos);
  }
  EXPECT_NE(records[1].body.find("ConsultarLoteRpsEnvio"), std::string::npos);
  EXPECT_NE(records[2].body.find("ConsultarLoteRpsEnvio"), std::string::npos);

  // The data message as a document of its own: each signature in turn.
  const std::string lote = Recortar(records[0].body, "EnviarLoteRpsEnvio");
  ASSERT_FALSE(lote.empty()) << records[0].body;
  const std::string ns = NamespaceDe(lote);
  const std::string ids =
      "--id-attr:Id " + ns + ":InfDeclaracaoPrestacaoServico --id-attr:Id " + ns + ":LoteRps";
  // A one-note lot has two signatures: the RPS's, then the lot's. Both Id types are registered for
  // every check.
  const size_t assinaturas = testing::Contar(lote, "</Signature>");
  EXPECT_EQ(assinaturas, 2u) << lote;  // the RPS's, then the lot's
  // The XPath index starts at 1, so i selects each Signature in document order.
  for (size_t i = 1; i <= assinaturas; ++i) {
    SCOPED_TRACE(i);
    const std::string arquivo = e.m.pasta + "lote" + std::to_string(i) + ".xml";
    EXPECT_TRUE(testing::Xmlsec1Verifica(
        lote, arquivo,
        ids + " --node-xpath \"(//*[local-name()='Signature'])[" + std::to_string(i) + "]\""))
        << testing::Ler(arquivo + ".log");
  }
}

// The data message rooted at `raiz` as a document of its own, whether it
// travelled raw or escaped.
std::string Mensagem(const std::string& corpo, const std::string& raiz) {
  // If the escaped root appears, the whole body is decoded once before cutting. Otherwise the
  // message travelled raw and is cut directly.
  if (corpo.find("&lt;" + raiz) != std::string::npos) return Recortar(Desescapar(corpo), raiz);
  return Recortar(corpo, raiz);
}

struct Abrasf {
  const char* name;
  const char* provedor_ini;
  const char* enviar;
  const char* cancelar;
  const char* numero;
};
// The number of each row is the note number its scripts assign, so cancellations and queries can
// be checked against it.
const Abrasf kAbrasf[] = {
    {"ABRASF 1", "CIGA", "abrasf1_enviar.json", "abrasf1_cancelar.json", "70001"},
    {"ABRASF 2", "Belford", "abrasf2_enviar.json", "abrasf2_cancelar.json", "80001"},
};

TEST(PontaAPonta, CancellationIsSignedAndMergedIntoTheNote) {
  for (const Abrasf& c : kAbrasf) {
    SCOPED_TRACE(c.name);
    Simulado().LoadScriptFile(Roteiro(c.cancelar));
    Emissao e(std::string("e2e_cancelar_") + c.provedor_ini, c.provedor_ini);
    // The note carries the number being cancelled, so the component can match the answer to it.
    e.Nota().Numero = c.numero;
    ASSERT_TRUE(e.m.comp->CancelarNFSe("1", c.numero, "Erro de digitacao", ""));

    const auto records = Simulado().Records();
    // A successful cancellation is followed by a query by RPS, which brings the cancellation into
    // the note.
    ASSERT_EQ(records.size(), 2u);  // the cancellation, then the query by RPS
    EXPECT_NE(records[1].body.find("ConsultarNfseRpsEnvio"), std::string::npos);
    const std::string pedido = Mensagem(records[0].body, "CancelarNfseEnvio");
    ASSERT_FALSE(pedido.empty()) << records[0].body;
    EXPECT_NE(pedido.find("<Numero>" + std::string(c.numero) + "</Numero>"), std::string::npos);
    const std::string arquivo = e.m.pasta + "cancelamento.xml";
    // The cancellation request is signed on InfPedidoCancelamento, with the Id in the request's
    // namespace.
    EXPECT_TRUE(testing::Xmlsec1Verifica(
        pedido, arquivo, "--id-attr:Id " + NamespaceDe(pedido) + ":InfPedidoCancelamento"))
        << testing::Ler(arquivo + ".log");

    const TNFSe& n = e.Primeira().NFSe();
    EXPECT_EQ(n.NfseCancelamento.DataHora, TDateTime::EncodeDateTime(2026, 3, 6, 9, 30, 0));
    EXPECT_EQ(n.Status, TnfseStatusRPS::srCancelado);
  }
}

TEST(PontaAPonta, QueryByRpsMergesTheInvoice) {
  for (const Abrasf& c : kAbrasf) {
    SCOPED_TRACE(c.name);
    Simulado().LoadScriptFile(Roteiro(c.enviar));
    Emissao e(std::string("e2e_por_rps_") + c.provedor_ini, c.provedor_ini);
    e.Nota();
    // A single record proves the query by RPS needed no other request.
    ASSERT_TRUE(e.m.comp->ConsultarNFSeporRps("123", "A1", "1", ""));
    ASSERT_EQ(Simulado().Records().size(), 1u);
    EXPECT_NE(Simulado().Records()[0].body.find("ConsultarNfseRpsEnvio"), std::string::npos);
    EXPECT_EQ(e.Primeira().NFSe().Numero, c.numero);
  }
}

// The web password of ABRASF 1 travels in the data message; what is saved
// shows "***" instead, and no saved file holds the user or the password in
// any form.
TEST(PontaAPonta, NoSecretInTheSavedFiles) {
  Simulado().LoadScriptFile(Roteiro("abrasf1_enviar.json"));
  Emissao e("e2e_segredo", "CIGA");
  TEmitenteConfNFSe& emitente = e.m.comp->Configuracoes().Geral().Emitente();
  emitente.WebUser = "usuario-distinto-q";
  // The password holds `&` and `<`, which are escaped in the message. Searching for its tail "zq7"
  // finds it in any form.
  emitente.WebSenha = "S&<zq7";
  e.Nota();
  ASSERT_TRUE(e.m.comp->Enviar("17", false));

  const auto envio = e.Pedidos("RecepcionarLoteRps");
  ASSERT_EQ(envio.size(), 1u);
  EXPECT_NE(envio[0].body.find("usuario-distinto-q"), std::string::npos) << envio[0].body;
  EXPECT_NE(envio[0].body.find("zq7"), std::string::npos) << envio[0].body;

  size_t arquivos = 0, soap_com_mascara = 0;
  // Walks every file the component wrote under its folder, including the saved requests, the
  // answers and the invoices.
  for (const auto& f : std::filesystem::recursive_directory_iterator(e.m.pasta)) {
    if (!f.is_regular_file()) continue;
    ++arquivos;
    const std::string nome = f.path().string();
    const std::string texto = testing::Ler(nome);
    EXPECT_EQ(texto.find("usuario-distinto-q"), std::string::npos) << nome;
    EXPECT_EQ(texto.find("zq7"), std::string::npos) << nome;
    // A saved SOAP file with "***" shows the mask was applied where the password would otherwise
    // appear.
    if (nome.ends_with("-soap.xml") && texto.find("***") != std::string::npos) ++soap_com_mascara;
  }
  // More than five files written proves the checks above had files to look at.
  EXPECT_GT(arquivos, 5u);
  EXPECT_GT(soap_com_mascara, 0u);
}

// What the office sees when the web service says no, or says nothing useful.
TEST(PontaAPonta, FailuresCarryTheWebServicesText) {
  const std::string ns1 = "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd";
  // A send answer carrying a protocol, so the last case gets past the send and fails on the
  // situation query instead.
  const std::string recibo1 =
      R"({"embrulho": "escapado", "corpo": "<EnviarLoteRpsResposta xmlns=\")" + ns1 +
      R"(\"><NumeroLote>17</NumeroLote><Protocolo>PROT-17</Protocolo></EnviarLoteRpsResposta>"})";
  struct Case {
    const char* name;
    const char* provedor_ini;
    std::string roteiro;
    bool consulta;  // the situation query instead of the send
    const char* texto;
  };
  const Case cases[] = {
      {"receipt with messages", "CIGA",
       R"({"respostas": {"EnviarLoteRpsEnvio": [{"embrulho": "escapado", "corpo": "<EnviarLoteRpsResposta xmlns=\")" +
           ns1 +
           R"(\"><ListaMensagemRetorno><MensagemRetorno><Codigo>E10</Codigo><Mensagem>RPS ja informado</Mensagem><Correcao>Altere o numero</Correcao></MensagemRetorno></ListaMensagemRetorno></EnviarLoteRpsResposta>"}]}})",
       false, "RPS ja informado"},
      {"SOAP 1.1 Fault on a query", "CIGA",
       R"({"respostas": {"ConsultarSituacaoLoteRpsEnvio": [{"resposta": "", "corpo": "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Lote em manutencao</faultstring></soap:Fault>"}]}})",
       true, "Lote em manutencao"},
      {"SOAP 1.2 Fault on the send", "Belford",
       R"({"respostas": {"EnviarLoteRpsEnvio": [{"resposta": "", "corpo": "<soap:Fault><soap:Code><soap:Value>soap:Receiver</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang=\"pt\">Servico indisponivel</soap:Text></soap:Reason></soap:Fault>"}]}})",
       false, "Servico indisponivel"},
      {"status 500 with a Fault", "CIGA",
       R"({"respostas": {"EnviarLoteRpsEnvio": [{"status": 500, "resposta": "", "corpo": "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Falha interna</faultstring></soap:Fault>"}]}})",
       false, "Erro HTTP: 500"},
      {"status 500 without a body", "CIGA",
       R"({"respostas": {"EnviarLoteRpsEnvio": [{"status": 500, "embrulho": "nenhum", "corpo": ""}]}})",
       false, "Erro HTTP: 500"},
      {"situation with another code than E92", "CIGA",
       R"({"respostas": {"EnviarLoteRpsEnvio": [)" + recibo1 +
           R"(], "ConsultarSituacaoLoteRpsEnvio": [{"embrulho": "escapado", "corpo": "<ConsultarSituacaoLoteRpsResposta xmlns=\")" +
           ns1 +
           R"(\"><ListaMensagemRetorno><MensagemRetorno><Codigo>E160</Codigo><Mensagem>Lote inexistente</Mensagem><Correcao>-</Correcao></MensagemRetorno></ListaMensagemRetorno></ConsultarSituacaoLoteRpsResposta>"}]}})",
       false, "Lote inexistente"},
      {"an answer that is not XML", "CIGA",
       R"({"respostas": {"EnviarLoteRpsEnvio": [{"embrulho": "nenhum", "corpo": "isto nao e XML"}]}})",
       false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Simulado().LoadScript(c.roteiro);
    Emissao e(std::string("e2e_falha_") + c.provedor_ini, c.provedor_ini);
    e.Nota();
    // Mensagem runs the operation and gives back its failure text. An expected text of "" matches
    // any text, so the non-XML case only requires that some failure happened.
    const std::string falha = testing::Mensagem([&] {
      if (c.consulta)
        e.m.comp->ConsultarSituacao("PROT-17", "17");
      else
        e.m.comp->Enviar("17", false);
    });
    EXPECT_FALSE(falha.empty());
    EXPECT_NE(falha.find(c.texto), std::string::npos) << falha;
    // After a failure no note is confirmed and none has a number.
    EXPECT_FALSE(e.Primeira().Confirmada());
    EXPECT_EQ(e.Primeira().NFSe().Numero, "");
  }
}

// A server the configured CA does not vouch for is refused before anything
// is sent: no CA file at all, and the kit's certificate for another host.
TEST(PontaAPonta, UntrustedServerIsRefused) {
  Simulado().LoadScriptFile(Roteiro("abrasf1_enviar.json"));
  {
    Emissao e("e2e_sem_ca", "CIGA");
    // With no CA file, nothing vouches for the kit's server, so the handshake fails before any
    // request.
    e.m.comp->Configuracoes().Certificados().SetArquivoCA("");
    e.Nota();
    const std::string falha = testing::Mensagem([&] { e.m.comp->Enviar("17", false); });
    EXPECT_NE(falha.find("Certificado do servidor não confiável"), std::string::npos) << falha;
    EXPECT_TRUE(Simulado().Records().empty());
  }
  {
    // A second server for this block only, showing a certificate for another host, so trust fails
    // on the name. It is destroyed when the block ends.
    TestHttpsServer outro(TestCertKit(), [] {
      TestHttpsServer::Options o;
      o.scripted = true;
      o.cert = "wrong_host.crt";
      return o;
    }());
    outro.LoadScriptFile(Roteiro("abrasf1_enviar.json"));
    // The component is pointed at the other server's port; the shared server gets no request.
    Emissao e("e2e_outro_host", "CIGA", outro.port());
    e.Nota();
    const std::string falha = testing::Mensagem([&] { e.m.comp->Enviar("17", false); });
    EXPECT_NE(falha.find("Certificado do servidor não confiável"), std::string::npos) << falha;
    EXPECT_TRUE(outro.Records().empty());
  }
}

// The definition says the connection goes without the client certificate;
// a web service that demands one refuses the handshake.
TEST(PontaAPonta, WithoutTheClientCertificateTheSendFailsClearly) {
  Simulado().LoadScriptFile(Roteiro("abrasf1_enviar.json"));
  // The variant definition turns off the client certificate.
  Emissao e("e2e_sem_certificado", "CIGA", 0,
            ReplaceAll(testing::Ler(testing::DadosServicos() + "CIGA.ini"), "UseCertificado=1",
                       "UseCertificado=0"));
  e.Nota();
  const std::string falha = testing::Mensagem([&] { e.m.comp->Enviar("17", false); });
  EXPECT_NE(falha.find("Erro Interno: "), std::string::npos) << falha;
  // In TLS 1.3 the server refuses after the client's handshake is done: the
  // refusal arrives as its alert, or, when the server closes on the unread
  // request first, as a reset of the connection.
  EXPECT_TRUE(falha.find("certificate required") != std::string::npos ||
              falha.find("conexão com o servidor foi redefinida ou encerrada") != std::string::npos)
      << falha;
  EXPECT_TRUE(Simulado().Records().empty());
  EXPECT_FALSE(e.Primeira().Confirmada());
}

// The web service reads the request and holds its answer past the time-out:
// the send and the cancellation fail as sends that may have arrived,
// through every layer of the component, with the transport's text.
TEST(PontaAPonta, UnansweredRequestFailsAsOneThatMayHaveArrived) {
  struct Case {
    const char* name;
    TSSLHttpLib lib;
    const char* operacao;  // held by the web service
    bool cancelar;
  };
  const Case cases[] = {
      {"send, OpenSSL", TSSLHttpLib::httpOpenSSL, "EnviarLoteRpsEnvio", false},
      {"send, WinHTTP", TSSLHttpLib::httpWinHttp, "EnviarLoteRpsEnvio", false},
      {"cancellation, OpenSSL", TSSLHttpLib::httpOpenSSL, "CancelarNfseEnvio", true},
      {"cancellation, WinHTTP", TSSLHttpLib::httpWinHttp, "CancelarNfseEnvio", true},
  };
  RegistrarBibliotecasHttp();
  int vez = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `segurar_ms` makes the server read the request and hold its answer for 60000 ms, far past
    // the 3000 ms time-out below.
    Simulado().LoadScript(std::string(R"({"respostas": {")") + c.operacao +
                          R"(": [{"segurar_ms": 60000, "corpo": "<nada/>"}]}})");
    // The counter gives each case its own folder.
    Emissao e("e2e_incerto_" + std::to_string(++vez), "CIGA");
    e.m.comp->Configuracoes().Geral().SetSSLHttpLib(c.lib);
    // Past the handshake on a loaded machine, well before the answer.
    e.m.comp->Configuracoes().WebServices().SetTimeOut(3000);
    e.Nota().Numero = "70001";
    std::string tipo = "nenhuma", texto;
    try {
      if (c.cancelar)
        e.m.comp->CancelarNFSe("1", "70001", "Erro de digitacao", "");
      else
        e.m.comp->Enviar("17", false);
    } catch (const EVornDFeEnvioIncerto& ex) {
      tipo = "incerta";
      texto = ex.what();
    } catch (const EVornDFeException& ex) {
      tipo = "comum";
      texto = ex.what();
    }
    EXPECT_EQ(tipo, "incerta") << texto;
    EXPECT_NE(texto.find("TimeOut de Requisição"), std::string::npos) << texto;
    // One record shows the request did reach the server, and that the time-out did not lead to a
    // second attempt.
    EXPECT_EQ(Simulado().Records().size(), 1u);
  }
}

enum class Operacao { kEnvio, kCancelamento, kConsulta };

// How the operation ended: "nenhuma" (no failure), "incerta" (a request
// that may have arrived) or "comum", with the failure's text.
struct Desfecho {
  std::string tipo = "nenhuma";
  std::string texto;
};

// Runs one public operation with the same fixed arguments used elsewhere in this file and sorts
// how it ended. A throw that is not an EVornDFeException escapes to the test.
Desfecho Executar(TVornNFSe& comp, Operacao op) {
  Desfecho d;
  try {
    switch (op) {
      case Operacao::kEnvio:
        comp.Enviar("17", false);
        break;
      case Operacao::kCancelamento:
        comp.CancelarNFSe("1", "70001", "Erro de digitacao", "");
        break;
      case Operacao::kConsulta:
        comp.ConsultarSituacao("PROT-17", "17");
        break;
    }
  } catch (const EVornDFeEnvioIncerto& ex) {
    d = {"incerta", ex.what()};
  } catch (const EVornDFeException& ex) {
    d = {"comum", ex.what()};
  }
  return d;
}

// An answer that came back but is not the provider's readable answer
// leaves a send or a cancellation uncertain, on every transport; a refusal
// (4xx but 408, a SOAP Client or Sender fault, or the provider's own
// messages) stays a plain failure, and so does a query's failure status.
TEST(PontaAPonta, AnswerThatIsNoRefusalLeavesTheRequestUncertain) {
  const std::string ns1 = "http://www.abrasf.org.br/ABRASF/arquivos/nfse.xsd";
  const std::string mensagem =
      "<ListaMensagemRetorno><MensagemRetorno><Codigo>E10</Codigo><Mensagem>Pedido recusado"
      "</Mensagem><Correcao>-</Correcao></MensagemRetorno></ListaMensagemRetorno>";
  // Builds a JSON answer object carrying the provider's own refusal message, escaped, under the
  // given root element.
  auto recusa = [&](const std::string& raiz) {
    return R"({"embrulho": "escapado", "corpo": "<)" + raiz + R"( xmlns=\")" + ns1 + R"(\">)" +
           mensagem + "</" + raiz + ">\"}";
  };
  // A whole SOAP 1.2 answer with a Fault, as JSON string content.
  auto falha12 = [](const std::string& codigo, const std::string& texto) {
    return R"(<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body><env:Fault><env:Code><env:Value>)" +
           codigo + R"(</env:Value></env:Code><env:Reason><env:Text xml:lang=\"pt\">)" + texto +
           "</env:Text></env:Reason></env:Fault></env:Body></env:Envelope>";
  };
  struct Case {
    const char* name;
    std::string resposta;  // of the send; of the cancellation too unless given
    bool incerta;
    // An empty expected text matches any failure text.
    const char* texto = "";  // today's message, kept in front
    std::string resposta_cancelamento = "";
  };
  // Each case states whether a send or a cancellation that gets this answer is left uncertain. 408
  // counts as uncertain, unlike the other 4xx answers. Client and Sender faults, and the
  // provider's own messages, are refusals.
  const Case cases[] = {
      {"504 from a gateway",
       R"({"status": 504, "embrulho": "nenhum", "content_type": "text/html", "corpo": "<html>Gateway Timeout</html>"})",
       true, "Erro HTTP: 504"},
      {"500 with a Fault",
       R"({"status": 500, "resposta": "", "corpo": "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Falha interna</faultstring></soap:Fault>"})",
       true, "Falha interna"},
      {"503 without a body", R"({"status": 503, "embrulho": "nenhum", "corpo": ""})", true,
       "Erro HTTP: 503"},
      {"408", R"({"status": 408, "embrulho": "nenhum", "corpo": ""})", true, "Erro HTTP: 408"},
      {"body over the cap",
       R"({"tamanho": )" + std::to_string(platform::kMaxResponseBytes + 1) + "}", true},
      {"empty 200", R"({"embrulho": "nenhum", "corpo": ""})", true},
      {"proxy's page with 200",
       R"({"embrulho": "nenhum", "content_type": "text/html", "corpo": "<html><body>Proxy</body></html>"})",
       true},
      {"answer cut short", R"({"cortar": true, "corpo": "<nada/>"})", true},
      {"200 with a Server fault",
       R"({"resposta": "", "corpo": "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Lote em manutencao</faultstring></soap:Fault>"})",
       true, "Lote em manutencao"},
      {"200 with a Receiver fault",
       R"({"embrulho": "nenhum", "content_type": "application/soap+xml", "corpo": ")" +
           falha12("env:Receiver", "Servico em manutencao") + "\"}",
       true},
      {"500 with a Receiver fault",
       R"({"status": 500, "embrulho": "nenhum", "content_type": "application/soap+xml", "corpo": ")" +
           falha12("env:Receiver", "Servico em manutencao") + "\"}",
       true},
      {"500 with a Client fault",
       R"({"status": 500, "resposta": "", "corpo": "<soap:Fault><faultcode>soap:Client</faultcode><faultstring>Pedido malformado</faultstring></soap:Fault>"})",
       false, "Pedido malformado"},
      {"500 with a Sender fault",
       R"({"status": 500, "embrulho": "nenhum", "content_type": "application/soap+xml", "corpo": ")" +
           falha12("env:Sender", "Lote sem assinatura") + "\"}",
       false, "Lote sem assinatura"},
      {"404", R"({"status": 404, "embrulho": "nenhum", "corpo": ""})", false, "Erro HTTP: 404"},
      {"400", R"({"status": 400, "embrulho": "nenhum", "corpo": "pedido invalido"})", false,
       "Erro HTTP: 400"},
      {"the provider's messages", recusa("EnviarLoteRpsResposta"), false, "Pedido recusado",
       recusa("CancelarNfseResposta")},
  };
  struct Transporte {
    const char* nome;
    TSSLHttpLib lib;
  };
  const Transporte transportes[] = {{"OpenSSL", TSSLHttpLib::httpOpenSSL},
                                    {"WinHTTP", TSSLHttpLib::httpWinHttp},
                                    {"WinINet", TSSLHttpLib::httpWinINet},
                                    {"Indy", TSSLHttpLib::httpIndy}};
  // Registers the HTTP libraries so each transport below can be selected.
  RegistrarBibliotecasHttp();
  int vez = 0;
  for (const Transporte& t : transportes) {
    for (const Case& c : cases) {
      // There are 16 cases. With three operations, and the query only run for the 504 case, each
      // transport runs 16×2+1 = 33 operations; four transports give 132.
      for (Operacao op : {Operacao::kEnvio, Operacao::kCancelamento, Operacao::kConsulta}) {
        // A query's failure status stays what it is.
        if (op == Operacao::kConsulta && std::string(c.name) != "504 from a gateway") continue;
        SCOPED_TRACE(std::string(t.nome) + ", " + c.name + ", " +
                     (op == Operacao::kEnvio          ? "send"
                      : op == Operacao::kCancelamento ? "cancellation"
                                                      : "query"));
        // The cancellation gets its own answer only where one is given. The provider's-messages
        // case needs one because its root must be CancelarNfseResposta.
        const std::string cancelamento =
            c.resposta_cancelamento.empty() ? c.resposta : c.resposta_cancelamento;
        // The same script answers the send, the cancellation and the situation query, so the
        // operation choice alone decides which queue is used.
        Simulado().LoadScript(R"({"respostas": {"EnviarLoteRpsEnvio": [)" + c.resposta +
                              R"(], "CancelarNfseEnvio": [)" + cancelamento +
                              R"(], "ConsultarSituacaoLoteRpsEnvio": [)" + c.resposta + "]}}");
        // The counter keeps the 132 runs in separate folders.
        Emissao e("e2e_sem_recusa_" + std::to_string(++vez), "CIGA");
        e.m.comp->Configuracoes().Geral().SetSSLHttpLib(t.lib);
        e.Nota().Numero = "70001";
        const Desfecho d = Executar(*e.m.comp, op);
        // A query's failure is never uncertain. For sends and cancellations, only the case's flag
        // decides.
        EXPECT_EQ(d.tipo, c.incerta && op != Operacao::kConsulta ? "incerta" : "comum") << d.texto;
        EXPECT_NE(d.texto.find(c.texto), std::string::npos) << d.texto;
        // The request reached the web service once; nothing followed it.
        EXPECT_EQ(Simulado().Records().size(), 1u);
      }
    }
  }
}

// The web service took a send or a cancellation (2xx) but its answer could
// not be handled here: a key missing for a note of a provider that gives
// one per note, the answer not saved. The request stays uncertain, with the
// text it fails with, and the notes keep the protocol that came; a query
// failing so stays a plain failure.
TEST(PontaAPonta, FailureWhileHandlingATakenAnswerLeavesTheRequestUncertain) {
  struct Case {
    const char* name;
    const char* provedor_ini;
    std::string definicao;
    std::string roteiro;
    Operacao op;
    int notas;
    const char* ocupado;    // a folder put where the answer is saved ("": none)
    bool notas_so_leitura;  // the invoices folder read-only
    bool incerta;
    const char* texto;
    const char* protocolo;  // on every note afterwards
  };
  // A successful send answer with one key, for RPS 1, while two notes are sent.
  const std::string chave_cta =
      R"({"respostas": {"EnviarLoteRpsEnvio": [{"resposta": "", "corpo": "<RetornoEnvioLoteRPS><Cabecalho><Sucesso>true</Sucesso><NumeroLote>90</NumeroLote><DataEnvioLote>2026-03-05T14:05:00</DataEnvioLote></Cabecalho><ChaveNFSeRPS><NumeroNFe>101</NumeroNFe><CodigoVerificacao>V1</CodigoVerificacao><NumeroRPS>1</NumeroRPS></ChaveNFSeRPS></RetornoEnvioLoteRPS>"}]}})";
  const std::string ciga = testing::Ler(testing::DadosServicos() + "CIGA.ini");
  // The one-key provider on the ABRASF fixture's services, its lot unsigned.
  const std::string cta = ReplaceAll(ciga, "[Assinar]\nLote=1", "[Assinar]\nLote=0");
  // Each case names the folder to put in the answer's place ("" for none) and the protocol every
  // note must carry afterwards.
  const Case cases[] = {
      {"fewer keys than notes", "CTA", cta, chave_cta, Operacao::kEnvio, 2, "", false, true,
       "Resposta com 1 chave(s) para 2 nota(s)", "90"},
      {"the send's answer not saved", "CIGA", ciga, testing::Ler(Roteiro("abrasf1_enviar.json")),
       Operacao::kEnvio, 1, "17-rec.xml", false, true, "Erro ao salvar.", "PROT-17"},
      {"the cancellation's answer not saved, invoices folder read-only", "CIGA", ciga,
       testing::Ler(Roteiro("abrasf1_cancelar.json")), Operacao::kCancelamento, 1, "", true, true,
       "Erro ao salvar.", ""},
      {"a query's answer not saved", "CIGA", ciga, testing::Ler(Roteiro("abrasf1_enviar.json")),
       Operacao::kConsulta, 1, "PROT-17-sit.xml", false, false, "Erro ao salvar.", ""},
  };
  int vez = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Simulado().LoadScript(c.roteiro);
    Emissao e("e2e_resposta_tomada_" + std::to_string(++vez), c.provedor_ini, 0, c.definicao);
    e.m.comp->Configuracoes().Geral().Emitente().WebChaveAcesso =
        "0123456789abcdef0123456789abcdef";
    for (int i = 0; i < c.notas; ++i) {
      TNFSe& n = e.m.comp->NotasFiscais().Add().NFSe();
      // RPS numbers run 1, 2, … so the single key matches only the first note.
      teste::NotaTeste().Rps(std::to_string(i + 1)).Preencher(n);
      n.Numero = "70001";
    }
    // A folder with the answer file's name, e.g. "salvos/17-rec.xml", makes writing that file
    // fail.
    if (*c.ocupado) std::filesystem::create_directories(e.m.pasta + "salvos/" + c.ocupado);
    const std::string notas = e.m.pasta + "notas";
    std::filesystem::create_directories(notas);
    // Owner read and execute only, so the invoice files cannot be written.
    if (c.notas_so_leitura)
      std::filesystem::permissions(
          notas, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    Desfecho d;
    {
      // Held only around the operation, so the failure comes from the permissions the case set up.
      const test::SemContornoDePermissoes sem_contorno;
      d = Executar(*e.m.comp, c.op);
    }
    // Write access is given back before the checks, so a failed expectation does not leave the
    // folder read-only.
    std::filesystem::permissions(notas, std::filesystem::perms::owner_all);
    EXPECT_EQ(d.tipo, c.incerta ? "incerta" : "comum") << d.texto;
    EXPECT_NE(d.texto.find(c.texto), std::string::npos) << d.texto;
    EXPECT_EQ(Simulado().Records().size(), 1u);
    for (int i = 0; i < c.notas; ++i) {
      const TNFSe& n = e.m.comp->NotasFiscais().Items(i).NFSe();
      EXPECT_EQ(n.Protocolo, c.protocolo) << i;
      // A receipt time is set exactly when a protocol was expected, i.e. when the send's answer
      // had been taken before the failure.
      EXPECT_EQ(n.dhRecebimento.IsZero(), !*c.protocolo) << i;
    }
  }
}

// The same ABRASF 2 send with every answer escaped in "outputXML".
TEST(PontaAPonta, Abrasf2SendWithEscapedAnswers) {
  const std::string roteiro = testing::Ler(Roteiro("abrasf2_enviar.json"));
  // Inserts a top-level "embrulho" right after the script's first '{'. For example, `{"respostas":
  // …}` becomes `{"embrulho": "escapado","respostas": …}`.
  Simulado().LoadScript("{\"embrulho\": \"escapado\"," + roteiro.substr(roteiro.find('{') + 1));
  Emissao e("e2e_abrasf2_escapado", "Belford");
  e.Nota();
  ASSERT_TRUE(e.m.comp->Enviar("17", false));
  EXPECT_TRUE(e.Primeira().Confirmada());
  EXPECT_EQ(e.Primeira().NFSe().Numero, "80001");
  EXPECT_EQ(Simulado().Records().size(), 3u);
  // Escaping the answers changes neither the requests nor the waits of the plain ABRASF 2 send.
  EXPECT_EQ(e.sono.duracoes, (std::vector<int64_t>{2000, 3000}));
  // The envelope saved as it came, escapes and all; the answer it carries
  // saved decoded once, as the municipality wrote it.
  const std::string recibo = testing::Ler(e.m.pasta + "salvos/17-rec-soap.xml");
  // The saved envelope still has the escapes and is still well-formed XML, since the escapes are
  // valid entities.
  EXPECT_NE(recibo.find("<outputXML>&lt;EnviarLoteRpsResposta"), std::string::npos) << recibo;
  EXPECT_EQ(MotivoXmlMalFormado(recibo), "") << recibo;
  // The saved data message is the envelope's content decoded once, so the provider's answer reads
  // as plain XML.
  const std::string dados = testing::Ler(e.m.pasta + "salvos/17-rec.xml");
  EXPECT_NE(dados.find("<EnviarLoteRpsResposta xmlns="), std::string::npos) << dados;
  EXPECT_NE(dados.find("<Protocolo>PROT-17</Protocolo>"), std::string::npos) << dados;
  EXPECT_EQ(MotivoXmlMalFormado(dados), "") << dados;
}

}  // namespace
}  // namespace vorn
