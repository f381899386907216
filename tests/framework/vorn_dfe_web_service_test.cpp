/*
 * Tests the Executar sequence of TDFeWebService with the network, the certificate and the clock
 * replaced. SetUp registers a scripted HTTP class and a certificate class with set expiry under
 * library enums, freezes the clock so saved names get a fixed timestamp prefix, and builds a
 * TOperacaoTeste whose URL, service, action and data come from public fields. Roteiro is one
 * shared script: each send records its call and takes the next Passo. TearDown destroys the
 * operation, then the component, then puts back the previous registrations.
 */
#include "framework/vorn_dfe_web_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "framework/vorn_dfe.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_util.h"
#include "platform/base/files.h"
#include "tests/support/scoped_globals.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// What the scripted HTTP library answers, call by call: an answer, or a
// failure with its HTTP status when `erro` is set.
struct Passo {
  std::string resposta;
  std::string erro;
};
// What one send received, kept in call order.
struct Chamada {
  std::string xml, url, soap_action, mime_type;
};
struct RoteiroHttp {
  std::vector<Passo> passos;
  std::vector<Chamada> chamadas;
};
// A function-local static shared by the tests and by the HTTP objects the component creates. Tests
// reset it with Roteiro() = {} before scripting.
RoteiroHttp& Roteiro() {
  static RoteiroHttp r;
  return r;
}

class HttpRoteirizado : public TDFeSSLHttpClass {
 public:
  using TDFeSSLHttpClass::TDFeSSLHttpClass;
  const char* ClassName() const override { return "HttpRoteirizado"; }
  int HTTPResultCode() const override { return codigo_; }
  std::string Enviar(const std::string& ConteudoXML, const std::string& AURL,
                     const std::string& ASoapAction, const std::string& AMimeType) override {
    RoteiroHttp& r = Roteiro();
    // The number of calls made so far picks this call's step. Calls past the script answer
    // "<resposta/>".
    size_t i = r.chamadas.size();
    r.chamadas.push_back({ConteudoXML, AURL, ASoapAction, AMimeType});
    Passo p = i < r.passos.size() ? r.passos[i] : Passo{"<resposta/>", ""};
    // Any scripted failure reports 500 through HTTPResultCode, and that is the status
    // OnTransmitError receives.
    codigo_ = p.erro.empty() ? 200 : 500;
    if (!p.erro.empty()) throw EVornDFeException(p.erro);
    return p.resposta;
  }

 private:
  int codigo_ = 0;
};

// A certificate that expires when the test says.
class CryptComValidade : public TDFeSSLCryptClass {
 public:
  using TDFeSSLCryptClass::TDFeSSLCryptClass;
  const char* ClassName() const override { return "CryptComValidade"; }
  // Counts loads so tests can tell whether the expiry check loaded the certificate. The serial
  // "01" and the due date vencimento are fixed by the test.
  void CarregarCertificado() override {
    ++cargas;
    FDadosCertificado.SetNumeroSerie("01");
    FDadosCertificado.SetDataVenc(vencimento);
    FCertificadoLido = true;
  }
  static inline TDateTime vencimento;
  static inline int cargas = 0;
};

class RelogioParado : public Clock {
 public:
  // Returns the fixed time, which becomes the prefix of saved file names.
  TDateTime Now() const override { return agora; }
  TDateTime agora = TDateTime::EncodeDateTime(2026, 12, 12, 10, 20, 30);
};

// One exchange whose steps the test scripts.
class TOperacaoTeste : public TDFeWebService {
 public:
  // The first test checks that construction runs this class's Clear override once.
  static std::unique_ptr<TOperacaoTeste> Criar(TVornDFe* dono) {
    return Construir<TOperacaoTeste>(dono);
  }
  const char* ClassName() const override { return "TOperacaoTeste"; }

  std::string url = "https://nfse.exemplo.gov.br/ws";
  std::string servico = "http://svc";
  std::string acao = "http://svc/Recepcionar";
  std::string dados = "<Pedido/>";
  std::string mime;
  std::string erro_resposta;  // TratarResposta raises it when not empty
  int encerramentos = 0;
  int limpezas = 0;

  // Runs the protected signing step with the given failure text. The signed result lands in
  // DadosMsg.
  void Assinar(const std::string& xml, const std::string& msg_erro) {
    AssinarDadosMsg(xml, "Pedido", "Pedido", msg_erro);
  }
  // Sets the raw and parsed answers, then calls ExigirResposta, which raises when the parsed
  // answer is empty.
  void Exigir(const std::string& retorno, const std::string& ret_ws) {
    FPRetornoWS = retorno;
    FPRetWS = ret_ws;
    ExigirResposta();
  }
  // An empty name leaves the Header out of the envelope.
  void UsarCabecalho(bool sim) { FPHeaderElement = sim ? "nfeCabecMsg" : ""; }
  // Base names for the saved request and answer. When both are empty, nothing is saved.
  void Arquivos(const std::string& env, const std::string& resp) {
    FPArqEnv = env;
    FPArqResp = resp;
  }

 protected:
  friend class TDFeWebService;
  using TDFeWebService::TDFeWebService;

  void Clear() override {
    ++limpezas;
    TDFeWebService::Clear();
  }
  void DefinirURL() override { FPURL = url; }
  void DefinirServicoEAction() override {
    FPServico = servico;
    FPSoapAction = acao;
  }
  void DefinirDadosMsg() override {
    FPDadosMsg = dados;
    FPMimeType = mime;
  }
  std::string GerarVersaoDadosSoap() override { return "<versaoDados>1.00</versaoDados>"; }
  // Copies the raw answer as the parsed one. It raises erro_resposta after the answer has been
  // received, and it returns false on an empty answer.
  bool TratarResposta() override {
    FPRetWS = FPRetornoWS;
    if (!erro_resposta.empty()) throw EVornDFeException(erro_resposta);
    return !FPRetWS.empty();
  }
  // This text is both logged and shown when viewing is on.
  std::string TextoLogResposta() override { return "Resposta lida"; }
  // Counted so tests can see that the closing step runs even when a step failed.
  void EncerrarServico() override { ++encerramentos; }
};

class IntegradorFalso : public TVornIntegrador {
 public:
  // Records the parameters the component set, and the sessao flag, then hands back proximas as the
  // answer fields. The returned string is ignored.
  std::string Enviar(bool adicionar) override {
    sessao = adicionar;
    enviados = parametros_;
    respostas_ = proximas;
    return "ignorado";
  }
  TStringList proximas;
  TStringList enviados;
  bool sessao = false;
};

class WebServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each registration returns the class it replaced, which TearDown puts back.
    http_ = RegistrarClasseHttp(TSSLHttpLib::httpOpenSSL,
                                &CriarInstancia<TDFeSSLHttpClass, HttpRoteirizado>);
    crypt_ = RegistrarClasseCrypt(TSSLCryptLib::cryWinCrypt,
                                  &CriarInstancia<TDFeSSLCryptClass, CryptComValidade>);
    Roteiro() = {};
    CryptComValidade::cargas = 0;
    // One folder per test: ctest runs the tests in parallel processes.
    pasta_ = std::string(VORN_TEST_TMP) + "/ws_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(pasta_);
    dfe_ = TVornDFe::Criar();
    dfe_->Configuracoes().Arquivos().SetPathSalvar(pasta_);
    dfe_->Configuracoes().Geral().SetSSLHttpLib(TSSLHttpLib::httpOpenSSL);
    dfe_->Configuracoes().Geral().SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
    // Saving starts off, so only the tests that turn it on write files.
    dfe_->Configuracoes().Geral().SetSalvar(false);
    dfe_->OnGerarLog = [this](const std::string& linha, bool& tratado) {
      log_.push_back(linha);
      tratado = tratar_;
    };
    // The operation is built on dfe_ and must be destroyed before it, as TearDown does.
    op_ = TOperacaoTeste::Criar(dfe_.get());
  }
  void TearDown() override {
    op_.reset();
    dfe_.reset();
    RegistrarClasseHttp(TSSLHttpLib::httpOpenSSL, http_);
    RegistrarClasseCrypt(TSSLCryptLib::cryWinCrypt, crypt_);
  }
  // Runs the exchange; the message it raised, empty when none.
  std::string Executar(bool* resultado = nullptr) {
    try {
      bool r = op_->Executar();
      if (resultado) *resultado = r;
    } catch (const EVornDFeException& e) {
      return e.Message();
    }
    return "";
  }
  std::set<std::string> ArquivosSalvos() const {
    std::set<std::string> nomes;
    if (fs::exists(pasta_))
      for (const auto& e : fs::directory_iterator(pasta_)) nomes.insert(e.path().filename());
    return nomes;
  }

  TDFeSSLHttpClassOf http_;
  TDFeSSLCryptClassOf crypt_;
  RelogioParado relogio_;
  // Declared after relogio_, so the frozen clock is installed after it is built and removed before
  // it is destroyed.
  testing::ScopedClock relogio_instalado_{&relogio_};
  std::string pasta_;
  std::unique_ptr<TVornDFe> dfe_;
  std::unique_ptr<TOperacaoTeste> op_;
  std::vector<std::string> log_;
  bool tratar_ = false;
};

const std::string kAtributos =
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"";

TEST_F(WebServiceTest, CreationRunsTheDescendantsClear) {
  // Clear ran once when the object was created.
  EXPECT_EQ(op_->limpezas, 1);
  EXPECT_EQ(op_->SoapVersion(), "soap12");
  EXPECT_EQ(op_->BodyElement(), "nfeDadosMsg");
  EXPECT_EQ(op_->SoapEnvelopeAtributtes(), kAtributos);
}

TEST_F(WebServiceTest, SavedFilesAcrossTheFlags) {
  // The prefix is the frozen clock's timestamp followed by a dash.
  const std::string p = "20261212102030-";
  struct Case {
    const char* name;
    bool geral, ws;
    std::string env, resp;
    Passo passo;
    std::string erro_resposta;
    std::set<std::string> arquivos;
  } cases[] = {
      {"both on",
       true,
       true,
       "env",
       "ret",
       {"<r/>", ""},
       "",
       {p + "env.xml", p + "env-soap.xml", p + "ret.xml", p + "ret-soap.xml"}},
      {"data only", true, false, "env", "ret", {"<r/>", ""}, "", {p + "env.xml", p + "ret.xml"}},
      {"envelopes only",
       false,
       true,
       "env",
       "ret",
       {"<r/>", ""},
       "",
       {p + "env-soap.xml", p + "ret-soap.xml"}},
      {"both off", false, false, "env", "ret", {"<r/>", ""}, "", {}},
      {"no names", true, true, "", "", {"<r/>", ""}, "", {}},
      {"transmission fails: request kept",
       true,
       false,
       "env",
       "ret",
       {"", "sem rede"},
       "",
       {p + "env.xml"}},
      {"answer handling fails: answer kept",
       true,
       false,
       "env",
       "ret",
       {"<r/>", ""},
       "ilegível",
       {p + "env.xml", p + "ret.xml"}},
  };
  // For each row the folder is emptied and one step is scripted. The Geral flag saves data files,
  // and the WebServices flag saves the -soap envelopes. Empty names save nothing. A failed send
  // keeps only the request, while a failure while handling the answer still keeps the answer.
  for (const auto& c : cases) {
    fs::remove_all(pasta_);
    Roteiro() = {};
    Roteiro().passos = {c.passo};
    dfe_->Configuracoes().Geral().SetSalvar(c.geral);
    dfe_->Configuracoes().WebServices().SetSalvar(c.ws);
    op_->Arquivos(c.env, c.resp);
    op_->erro_resposta = c.erro_resposta;
    std::string erro = Executar();
    // An error is expected exactly when the row scripts a send failure or an answer error.
    EXPECT_EQ(erro.empty(), c.passo.erro.empty() && c.erro_resposta.empty()) << c.name << erro;
    EXPECT_EQ(ArquivosSalvos(), c.arquivos) << c.name;
  }
  const std::string decl(kDeclaracaoUTF8);
  // These files come from the last row: the declaration is prepended to both the data and the
  // answer.
  EXPECT_EQ(ReadFileBytes(pasta_ + "/" + p + "ret.xml"), decl + "<r/>");
  EXPECT_EQ(ReadFileBytes(pasta_ + "/" + p + "env.xml"), decl + "<Pedido/>");

  // A signed body is saved as the UTF-8 it already is, markers removed.
  fs::remove_all(pasta_);
  op_->erro_resposta.clear();
  // The markers are dropped and the accented signed text is saved byte for byte.
  op_->dados = "<Pedido><-><-><Signature>é</Signature></Pedido>";
  EXPECT_EQ(Executar(), "");
  EXPECT_EQ(ReadFileBytes(pasta_ + "/" + p + "env.xml"),
            decl + "<Pedido><Signature>é</Signature></Pedido>");
}

TEST_F(WebServiceTest, EnvelopeAndWhatIsSent) {
  const std::string decl(kDeclaracaoUTF8);
  const std::string corpo = "<soap12:Body><nfeDadosMsg xmlns=\"http://svc\">";
  const std::string fim = "</nfeDadosMsg></soap12:Body></soap12:Envelope>";
  const std::string cabecalho =
      "<soap12:Header><nfeCabecMsg xmlns=\"http://svc\"><cUF>35</cUF>"
      "<versaoDados>1.00</versaoDados></nfeCabecMsg></soap12:Header>";
  const std::string assinado = "<Pedido><Signature>x</Signature></Pedido>";
  struct Case {
    const char* name;
    bool cabecalho;
    std::string dados;
    std::string mime;
    std::string envelope;
    std::string enviado;
  } cases[] = {
      {"default envelope with header", true, "<Pedido/>", "",
       "<soap12:Envelope " + kAtributos + ">" + cabecalho + corpo + "<Pedido/>" + fim, "decl"},
      {"no header element", false, "<Pedido/>", "",
       "<soap12:Envelope " + kAtributos + ">" + corpo + "<Pedido/>" + fim, "decl"},
      {"signed body goes unchanged", false, assinado, "",
       "<soap12:Envelope " + kAtributos + ">" + corpo + assinado + fim, "same"},
      {"non-XML content type goes unchanged", false, "<Pedido/>", "text/plain",
       "<soap12:Envelope " + kAtributos + ">" + corpo + "<Pedido/>" + fim, "same"},
  };
  // "decl" means the UTF-8 declaration is prepended to the envelope before sending. Signed bodies
  // and non-XML content types go exactly as built.
  for (const auto& c : cases) {
    Roteiro() = {};
    op_->UsarCabecalho(c.cabecalho);
    op_->dados = c.dados;
    op_->mime = c.mime;
    EXPECT_EQ(Executar(), "") << c.name;
    ASSERT_EQ(Roteiro().chamadas.size(), 1u) << c.name;
    const Chamada& ch = Roteiro().chamadas[0];
    EXPECT_EQ(ch.xml, c.enviado == "decl" ? decl + c.envelope : c.envelope) << c.name;
    EXPECT_EQ(ch.url, "https://nfse.exemplo.gov.br/ws") << c.name;
    EXPECT_EQ(ch.soap_action, "http://svc/Recepcionar") << c.name;
    // The facade fills in its SOAP 1.2 default for an empty type.
    EXPECT_EQ(ch.mime_type, c.mime.empty() ? "application/soap+xml; charset=utf-8" : c.mime)
        << c.name;
  }
}

TEST_F(WebServiceTest, SoapActionStarAndEmpty) {
  // An action of "*" is sent as empty and read back as empty.
  op_->acao = "*";
  EXPECT_EQ(Executar(), "");
  ASSERT_EQ(Roteiro().chamadas.size(), 1u);
  EXPECT_EQ(Roteiro().chamadas[0].soap_action, "");
  EXPECT_EQ(op_->SoapAction(), "");

  op_->acao = "";
  op_->encerramentos = 0;
  log_.clear();
  // An empty action raises before anything is sent. The log shows only the start line and the
  // error.
  EXPECT_EQ(Executar(), "SoapAction não definido para: TOperacaoTeste");
  EXPECT_EQ(Roteiro().chamadas.size(), 1u);  // nothing more sent
  EXPECT_EQ(op_->encerramentos, 1);          // the closing step still ran
  EXPECT_EQ(log_, (std::vector<std::string>{"Inicio TOperacaoTeste",
                                            "ERRO: SoapAction não definido para: TOperacaoTeste"}));
}

TEST_F(WebServiceTest, RetryLoopDrivenByOnTransmitError) {
  // Four failures are scripted, one for each call that may follow.
  Roteiro().passos = {{"", "falha 1"}, {"", "falha 2"}, {"", "falha 3"}, {"", "falha 4"}};
  std::vector<int> codigos;
  dfe_->OnTransmitError = [&](int http, int, const std::string& url, const std::string& dados,
                              const std::string&, bool& retentar, bool& tratado) {
    codigos.push_back(http);
    EXPECT_EQ(url, "https://nfse.exemplo.gov.br/ws");
    EXPECT_NE(dados.find("<Pedido/>"), std::string::npos);
    // The callback asks for three retries and then handles the fourth failure. That makes 4 calls,
    // each with status 500, and the run ends with a false result and an empty answer.
    if (codigos.size() < 4)
      retentar = true;
    else
      tratado = true;
  };
  bool resultado = true;
  EXPECT_EQ(Executar(&resultado), "");
  EXPECT_EQ(Roteiro().chamadas.size(), 4u);
  EXPECT_EQ(codigos, (std::vector<int>{500, 500, 500, 500}));
  EXPECT_EQ(op_->RetornoWS(), "");
  EXPECT_FALSE(resultado);

  // Unhandled, the failure leaves through the template's error.
  dfe_->OnTransmitError = nullptr;
  Roteiro() = {};
  Roteiro().passos = {{"", "sem rede"}};
  // Without the callback, the scripted message surfaces unchanged.
  EXPECT_EQ(Executar(), "sem rede");
}

TEST_F(WebServiceTest, OnTransmitReplacesTheTransport) {
  int internos = 0;
  std::vector<int> oferecidos;
  // OnTransmit takes the place of the HTTP object, so the script records no calls. The data it
  // receives already carries the declaration.
  dfe_->OnTransmit = [&](const std::string& dados, const std::string& url, const std::string& acao,
                         const std::string&, std::string& resposta, int& http, int& interno) {
    EXPECT_TRUE(dados.starts_with(std::string(kDeclaracaoUTF8)));
    EXPECT_EQ(url, "https://nfse.exemplo.gov.br/ws");
    EXPECT_EQ(acao, "http://svc/Recepcionar");
    resposta = "<pelo-evento/>";
    http = 200;
    // A nonzero internal code marks the send as failed. With 12, the run raises "Erro ao
    // Transmitir" and OnTransmitError is offered 12.
    interno = internos;
  };
  dfe_->OnTransmitError = [&](int, int interno, const std::string&, const std::string&,
                              const std::string&, bool&, bool&) { oferecidos.push_back(interno); };
  bool resultado = false;
  EXPECT_EQ(Executar(&resultado), "");
  EXPECT_TRUE(resultado);
  EXPECT_EQ(op_->RetWS(), "<pelo-evento/>");

  internos = 12;
  EXPECT_EQ(Executar(), "Erro ao Transmitir");
  EXPECT_EQ(oferecidos, std::vector<int>{12});
  EXPECT_TRUE(Roteiro().chamadas.empty());
}

TEST_F(WebServiceTest, CertificateExpiryCheck) {
  // Dates one day either side of the frozen clock.
  const TDateTime ontem = relogio_.agora.AddDays(-1);
  const TDateTime amanha = relogio_.agora.AddDays(1);
  struct Case {
    const char* name;
    std::string numero_serie;
    bool verificar;
    TDateTime vencimento;
    std::string erro;
    int cargas;
  } cases[] = {
      {"expired and checked", "01", true, ontem,
       "Data de Validade do Certificado já expirou: 11/12/2026", 1},
      {"valid and checked", "01", true, amanha, "", 1},
      {"expired, check off", "01", false, ontem, "", 0},
      {"no certificate setting", "", true, ontem, "", 0},
  };
  // Posts without the client certificate, so only the expiry test loads it.
  dfe_->SSL().SetUseCertificateHTTP(false);
  // Unloading before each row forces a fresh load. An expired certificate with checking on raises
  // before sending. With checking off or no serial set, the certificate is never loaded.
  for (const auto& c : cases) {
    Roteiro() = {};
    CryptComValidade::cargas = 0;
    CryptComValidade::vencimento = c.vencimento;
    dfe_->SSL().DescarregarCertificado();
    dfe_->Configuracoes().Certificados().SetNumeroSerie(c.numero_serie);
    dfe_->Configuracoes().Certificados().SetVerificarValidade(c.verificar);
    EXPECT_EQ(Executar(), c.erro) << c.name;
    EXPECT_EQ(Roteiro().chamadas.size(), c.erro.empty() ? 1u : 0u) << c.name;
    EXPECT_EQ(CryptComValidade::cargas, c.cargas) << c.name;
  }
}

TEST_F(WebServiceTest, HandledLogTurnsFailuresIntoFalse) {
  // The error is logged and handled, the result is false, and the closing step still runs.
  tratar_ = true;
  op_->erro_resposta = "resposta inválida";
  bool resultado = true;
  EXPECT_EQ(Executar(&resultado), "");
  EXPECT_FALSE(resultado);
  EXPECT_EQ(log_, (std::vector<std::string>{"Inicio TOperacaoTeste", "Resposta lida",
                                            "ERRO: resposta inválida"}));
  EXPECT_EQ(op_->encerramentos, 1);
}

TEST_F(WebServiceTest, MessageBoxOnlyWhenAskedAndNotHandled) {
  std::vector<std::string> exibidas;
  // Of the four runs, only the second one shows a message: viewing is on, the error is not handled
  // and a display function is set.
  DefinirExibirMensagem([&](const std::string& m) { exibidas.push_back(m); });
  EXPECT_EQ(Executar(), "");
  dfe_->Configuracoes().WebServices().SetVisualizar(true);
  EXPECT_EQ(Executar(), "");
  tratar_ = true;
  EXPECT_EQ(Executar(), "");
  DefinirExibirMensagem(nullptr);
  EXPECT_EQ(Executar(), "");
  EXPECT_EQ(exibidas, std::vector<std::string>{"Resposta lida"});
}

TEST_F(WebServiceTest, SavedRequestsHaveSecretsRedacted) {
  dfe_->Configuracoes().Geral().SetSalvar(true);
  dfe_->Configuracoes().WebServices().SetSalvar(true);
  op_->Arquivos("ped", "");
  op_->dados =
      "<Pedido><Usuario>joao</Usuario><Senha>s&amp;nh@</Senha><Frase>s&nh@</Frase></Pedido>";
  // The empty secret has no visible effect: the other elements stay intact.
  op_->AdicionarSegredo("s&nh@");
  op_->AdicionarSegredo("");
  EXPECT_EQ(Executar(), "");
  ASSERT_EQ(Roteiro().chamadas.size(), 1u);
  // Only the saved copies are redacted; the request that is sent keeps the secret in escaped form.
  EXPECT_NE(Roteiro().chamadas[0].xml.find("<Senha>s&amp;nh@</Senha>"), std::string::npos);
  for (const char* nome : {"/20261212102030-ped.xml", "/20261212102030-ped-soap.xml"}) {
    const std::string arquivo = pasta_ + nome;
    std::string salvo = ReadFileBytes(arquivo);
    EXPECT_EQ(salvo.find("nh@"), std::string::npos) << nome;
    EXPECT_NE(salvo.find("<Usuario>joao</Usuario><Senha>***</Senha><Frase>***</Frase>"),
              std::string::npos)
        << nome;
    struct stat st {};
    ASSERT_EQ(stat(arquivo.c_str(), &st), 0);
    // Saved files that hold redacted secrets are written owner-only.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << nome;
  }
}

TEST_F(WebServiceTest, SavedAnswersEchoingTheRequestHaveSecretsRedacted) {
  dfe_->Configuracoes().Geral().SetSalvar(true);
  dfe_->Configuracoes().WebServices().SetSalvar(true);
  op_->Arquivos("ped", "ret");
  // The writers' text filter folds accents, collapses blank runs and escapes.
  op_->dados = "<Pedido><Usuario>joao</Usuario><Senha>Se nha&amp;1</Senha></Pedido>";
  // The accents and double blank are folded by the writer's filter. The echo carries the secret
  // raw, escaped, and filtered then escaped again, and all three forms must be redacted.
  op_->AdicionarSegredo("Sé  nha&1");
  Roteiro().passos = {
      {"<Fault><Pedido><Usuario>joao</Usuario><Senha>Se nha&amp;1</Senha>"
       "</Pedido><Eco>Sé  nha&1|Sé  nha&amp;1|Se nha&amp;amp;1</Eco></Fault>",
       ""}};
  EXPECT_EQ(Executar(), "");
  ASSERT_EQ(Roteiro().chamadas.size(), 1u);
  EXPECT_NE(Roteiro().chamadas[0].xml.find("<Senha>Se nha&amp;1</Senha>"), std::string::npos);
  struct Case {
    const char* name;
    const char* arquivo;
    const char* esperado;
  } cases[] = {
      {"request", "/20261212102030-ped.xml", "<Senha>***</Senha>"},
      {"request envelope", "/20261212102030-ped-soap.xml", "<Senha>***</Senha>"},
      {"answer", "/20261212102030-ret.xml", "<Senha>***</Senha></Pedido><Eco>***|***|***</Eco>"},
      {"answer envelope", "/20261212102030-ret-soap.xml",
       "<Senha>***</Senha></Pedido><Eco>***|***|***</Eco>"},
  };
  for (const auto& c : cases) {
    const std::string arquivo = pasta_ + c.arquivo;
    const std::string salvo = ReadFileBytes(arquivo);
    // No fragment of the secret remains in any saved copy.
    EXPECT_EQ(salvo.find("nha&"), std::string::npos) << c.name;
    EXPECT_NE(salvo.find(c.esperado), std::string::npos) << c.name << ": " << salvo;
    struct stat st {};
    ASSERT_EQ(stat(arquivo.c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
  }
}

TEST_F(WebServiceTest, OnlyWholeSecretsAreRedacted) {
  dfe_->Configuracoes().Geral().SetSalvar(true);
  op_->Arquivos("ped", "");
  // The secret "1" must not touch the digits in Data or the 1 in x1. It is only replaced where a
  // whole element text, or text followed by ";", equals it.
  op_->dados = "<P><Data>2019-10-01</Data><Senha>1</Senha><S2>x1</S2><S3>1;</S3></P>";
  op_->AdicionarSegredo("1");
  EXPECT_EQ(Executar(), "");
  EXPECT_NE(ReadFileBytes(pasta_ + "/20261212102030-ped.xml")
                .find("<P><Data>2019-10-01</Data><Senha>***</Senha><S2>x1</S2><S3>***;</S3></P>"),
            std::string::npos);
}

TEST_F(WebServiceTest, SigningAndAnswerHelpers) {
  // The hook rewrites the XML in place, and it raises for any input containing "recusar".
  dfe_->SetOnAntesDeAssinar([](std::string& xml, const std::string&, const std::string&,
                               const std::string&, const std::string&, const std::string&) {
    if (xml.find("recusar") != std::string::npos) throw EVornDFeException("sem chave");
    xml = "<Pedido><Signature/></Pedido>";
  });
  op_->Assinar("<Pedido/>", "Falha ao Assinar - Teste: ");
  EXPECT_EQ(op_->DadosMsg(), "<Pedido><Signature/></Pedido>");
  struct Case {
    const char* name;
    std::string msg_erro;
    std::string esperado;
  } cases[] = {
      {"with failure text",
       "Falha ao Assinar - Teste: ", "Falha ao Assinar - Teste: \r\nsem chave"},
      {"without failure text", "", "sem chave"},
  };
  for (const auto& c : cases) {
    try {
      // A non-empty failure text is followed by a CRLF and then the hook's message. An empty
      // failure text lets the message through alone.
      op_->Assinar("<recusar/>", c.msg_erro);
      ADD_FAILURE() << c.name;
    } catch (const EVornDFeException& e) {
      EXPECT_EQ(e.Message(), c.esperado) << c.name;
    }
  }

  // A non-empty parsed answer passes. An empty one raises with the raw answer after a CRLF.
  EXPECT_NO_THROW(op_->Exigir("<bruto/>", "<corpo/>"));
  try {
    op_->Exigir("<bruto/>", "");
    ADD_FAILURE();
  } catch (const EVornDFeException& e) {
    EXPECT_EQ(e.Message(), "Erro ao obter resposta do webservice.\r\n<bruto/>");
  }

  dfe_->Configuracoes().Geral().SetRetirarAcentos(false);
  dfe_->Configuracoes().Geral().SetIdentarXML(true);
  dfe_->Configuracoes().WebServices().SetQuebradeLinha(";");
  TGeradorOpcoes opcoes;
  // The generator options are copied from the settings. RetirarEspacos comes back true even though
  // this test never sets it.
  op_->ConfigurarOpcoesGerador(opcoes);
  EXPECT_FALSE(opcoes.RetirarAcentos);
  EXPECT_TRUE(opcoes.RetirarEspacos);
  EXPECT_TRUE(opcoes.IdentarXML);
  EXPECT_EQ(opcoes.QuebraLinha, ";");
  EXPECT_EQ(opcoes.FormatoAlerta, dfe_->Configuracoes().Geral().FormatoAlerta());
}

TEST_F(WebServiceTest, IntegratorRelaysTheEnvelope) {
  IntegradorFalso integrador;
  // With an integrator linked, the envelope is relayed through it and no HTTP call is made.
  dfe_->SetIntegrador(&integrador);
  op_->UsarCabecalho(false);
  auto campos = [](std::vector<std::string> v) {
    TStringList l;
    for (auto& s : v) l.Add(s);
    return l;
  };
  struct Case {
    const char* name;
    TStringList respostas;
    std::string retorno;
    std::string erro;
  } cases[] = {
      {"seventh field in Base64", campos({"0", "1", "2", "3", "4", "5", EncodeBase64("<r/>")}),
       "<r/>", ""},
      {"seventh field as text", campos({"0", "1", "2", "3", "4", "5", "<r>ok</r>"}), "<r>ok</r>",
       ""},
      {"third field is the error", campos({"0", "1", "Falha no integrador"}), "",
       "Falha no integrador"},
      {"too short", campos({"0"}), "", "Resposta do Integrador inválida"},
  };
  // The seventh answer field carries the answer, decoded from Base64 or taken as plain text as the
  // first two rows show. A third field alone is the error, and a single field is invalid.
  for (const auto& c : cases) {
    integrador.proximas = c.respostas;
    EXPECT_EQ(Executar(), c.erro) << c.name;
    if (c.erro.empty()) {
      EXPECT_EQ(op_->RetornoWS(), c.retorno) << c.name;
    }
    EXPECT_TRUE(integrador.sessao) << c.name;
    // The integrator receives cUF 35, no versaoDados, and the whole envelope in Base64.
    EXPECT_EQ(integrador.enviados.Values("cUF"), "35") << c.name;
    EXPECT_EQ(integrador.enviados.Values("versaoDados"), "") << c.name;
    EXPECT_EQ(DecodeBase64(integrador.enviados.Values("dados")), op_->EnvelopeSoap()) << c.name;
  }
  EXPECT_TRUE(Roteiro().chamadas.empty());
}

}  // namespace
}  // namespace vorn
