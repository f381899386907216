/*
 * Tests TOperacoesManuais, the manual operation handlers, against an NFSe component driven either
 * by a scripted in-process transport or over HTTPS by a loopback municipality server. Each test
 * builds a Janela, which owns the component, fake dialogs, settings fields and four text pages,
 * and queues answers in the fake dialogs. A handler then asks its questions in order, taking one
 * queued answer each. The test checks the questions asked, the messages shown and logged, what was
 * sent or recorded by the server, and what landed on the pages. Separate tests cover the sample
 * RPS filler, the XML display with CRLF line ends and the real Qt input box.
 */
#include "app/windows/operacoes_manuais.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/security/registro_openssl.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/currency.h"
#include "platform/base/datetime.h"
#include "platform/base/files.h"
#include "tests/app/windows/dialogos_falsos.h"
#include "tests/nfse/services/apoio.h"
#include "tests/nfse/services/componente_teste.h"
#include "tests/support/cert_kit.h"
#include "tests/support/scoped_globals.h"
#include "tests/support/test_https_server.h"

namespace vorn {
namespace {

using testing::Escrever;
using testing::Ler;
using testing::PastaNova;

using Resposta = std::optional<std::string>;
// An empty answer stands for a question or file dialog the user cancelled.
const Resposta kCancela = std::nullopt;

// Receipt for lot 7 with protocol P7; the scripted lot tests queue it as the first answer.
const std::string kRecibo =
    "<EnviarLoteRpsResposta><NumeroLote>7</NumeroLote><Protocolo>P7</Protocolo>"
    "</EnviarLoteRpsResposta>";
// Situation answer for lot 7, queued second in the scripted lot tests, between the receipt and the
// lot query.
const std::string kSituacaoProcessado =
    "<ConsultarSituacaoLoteRpsResposta><NumeroLote>7</NumeroLote><Situacao>4</Situacao>"
    "</ConsultarSituacaoLoteRpsResposta>";

// Builds one invoice entry whose verification code is "CV" plus its number; CompNfse("900", "5")
// gives invoice 900, code CV900, issued from RPS 5 of series UNICA.
std::string CompNfse(const std::string& numero, const std::string& rps) {
  return "<CompNfse><Nfse><InfNfse><Numero>" + numero + "</Numero><CodigoVerificacao>CV" + numero +
         "</CodigoVerificacao><DataEmissao>2024-03-05T10:00:00</DataEmissao><IdentificacaoRps>"
         "<Numero>" +
         rps +
         "</Numero><Serie>UNICA</Serie><Tipo>1</Tipo></IdentificacaoRps>"
         "</InfNfse></Nfse></CompNfse>";
}

// Wraps invoice entries in a lot query answer; concatenating two CompNfse results gives a lot with
// two notes.
std::string Lote(const std::string& notas) {
  return "<ConsultarLoteRpsResposta><ListaNfse>" + notas +
         "</ListaNfse></ConsultarLoteRpsResposta>";
}

// The loopback municipality, demanding the kit's client certificate; each
// test loads its own script.
testing::TestHttpsServer& Municipio() {
  // A function-local static, so the server is built on the first call and shared by every later
  // test; records from earlier tests stay until ClearRecords is called.
  static testing::TestHttpsServer servidor(testing::TestCertKit(), [] {
    testing::TestHttpsServer::Options o;
    o.scripted = true;
    return o;
  }());
  return servidor;
}

// The fixture definition with the generation, the synchronous send and the
// substitution it lacks, in its own envelope.
std::string DefinicaoComTodasAsOperacoes() {
  // Starts from the CIGA fixture text and appends three sections; each Texto1 is a SOAP envelope
  // whose body element is named after the operation, so the Gerar section wraps its data in
  // ws:GerarNfse, with the %NameSpace%, %CabMsg% and %DadosMsg% markers left as they are.
  std::string d = Ler(testing::DadosServicos() + "CIGA.ini");
  const std::pair<const char*, const char*> secoes[] = {
      {"Gerar", "GerarNfse"},
      {"RecSincrono", "RecepcionarLoteRpsSincrono"},
      {"Substituir", "SubstituirNfse"}};
  for (const auto& [secao, operacao] : secoes)
    d += std::string("[") + secao +
         "]\nTexto1=<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:ws=\"%NameSpace%\"><soap:Body><ws:" +
         operacao +
         "><nfseCabecMsg>%CabMsg%</nfseCabecMsg><nfseDadosMsg>%DadosMsg%</nfseDadosMsg></ws:" +
         operacao + "></soap:Body></soap:Envelope>\n";
  return d;
}

// The component on a scripted transport, or over HTTPS on the loopback
// municipality at `porta`, the window's answer pages and settings fields,
// and the operations over them.
struct Janela {
  std::string pasta;
  std::string pasta_programa;
  std::unique_ptr<TVornNFSe> nfse;
  // Only attached when no port is given; the tests queue its respostas and read its envios.
  testing::TransporteRoteirizado transporte;
  testing::SonoGravado sono;
  DialogosFalsos dialogos;
  CamposConfiguracao campos;
  // Passed to the operations in this order as the TPaginasResposta, so MemoResp, WBResposta,
  // memoRespWS and MemoDados each receive a different part of a result.
  QPlainTextEdit MemoResp, WBResposta, memoRespWS, MemoDados;
  // Declared last, so it is built after, and destroyed before, the component, fields, dialogs and
  // pages it is handed.
  std::unique_ptr<TOperacoesManuais> op;

  explicit Janela(const std::string& nome, const std::string& programa = "programa/",
                  int porta = 0) {
    pasta = PastaNova("operacoes_" + nome);
    // programa is appended as given, so "programa" without a slash yields a folder path with no
    // trailing separator, the case ShowXmlWritesInsideTheProgramFolder relies on.
    pasta_programa = pasta + programa;
    std::filesystem::create_directories(pasta_programa);
    nfse = testing::ComponenteCom(
        pasta, "CIGA",
        porta ? DefinicaoComTodasAsOperacoes() : Ler(testing::DadosServicos() + "CIGA.ini"),
        TpcnTipoAmbiente::taProducao, testing::kMunicipioTeste,
        porta ? "127.0.0.1:" + std::to_string(porta) : "");
    testing::PreencherEmitente(*nfse);
    // Every XML passed to the before-signing hook gets a marker comment appended, on both
    // transports.
    nfse->SetOnAntesDeAssinar([](std::string& xml, const std::string&, const std::string&,
                                 const std::string&, const std::string&,
                                 const std::string&) { xml += "<!--assinado-->"; });
    // With the lot query after a send turned on, the scripted lot tests queue three answers:
    // receipt, situation, then the lot itself.
    nfse->Configuracoes().Geral().SetConsultaLoteAposEnvio(true);
    if (porta) {
      // The OpenSSL libraries are registered before the component is told to use them.
      RegistrarBibliotecasOpenSSL();
      TConfiguracoesNFSe& conf = nfse->Configuracoes();
      conf.Geral().SetSSLLib(TSSLLib::libOpenSSL);
      conf.Certificados().SetDadosPFX(testing::TestCertKit().Read("cnpj.pfx"));
      conf.Certificados().SetSenha(testing::CertKit::kPassword);
      conf.Certificados().SetArquivoCA(testing::TestCertKit().Path("ca.crt"));
    } else {
      transporte.Ligar(*nfse);
    }
    // Settings the handlers read; SampleNote expects the CNPJ, IM, web password, phrase and
    // company name back in the generated note's provider.
    campos.edtEmitCNPJ = "11222333000181";
    campos.edtEmitIM = "12345";
    campos.edtEmitRazao = "Prestador de Teste";
    campos.edtSenhaWeb = "senha-web";
    campos.edtFraseSecWeb = "frase";
    campos.edtCodCidade = std::to_string(testing::kMunicipioTeste);
    campos.edtEmitUF = "SP";
    campos.edtEmitCEP = "15130000";
    // Kept read-only; exibeXml must still be able to fill it.
    WBResposta.setReadOnly(true);
    op = std::make_unique<TOperacoesManuais>(
        *nfse, campos, pasta_programa, dialogos,
        TPaginasResposta{&MemoResp, &WBResposta, &memoRespWS, &MemoDados});
  }
  TNotasFiscais& Notas() const { return nfse->NotasFiscais(); }
  // Splits the data page into lines; empty text returns no lines, since QString::split on an empty
  // string would give one empty element.
  std::vector<std::string> Dados() const {
    const QString texto = MemoDados.toPlainText();
    std::vector<std::string> linhas;
    if (texto.isEmpty()) return linhas;
    for (const QString& l : texto.split('\n')) linhas.push_back(l.toStdString());
    return linhas;
  }
};

TEST(OperacoesManuais, SampleNote) {
  // The clock is fixed so the note's DataEmissao can be compared with Now exactly.
  testing::FixedClock relogio(TDateTime::EncodeDateTime(2024, 3, 5, 10, 30));
  Janela j("amostra");
  // The padded " 0012 " must come out as RPS number "12", trimmed and without its leading zeros,
  // in lot "7".
  j.op->preencheRpsExemplo(" 0012 ", "7");
  ASSERT_EQ(j.Notas().Count(), 1);
  const TNFSe& n = j.Notas().Items(0).NFSe();
  const TValores& v = n.Servico.Valores;
  // Two decimals with a dot separator, so 100 reads as "100.00".
  auto dinheiro = [](Currency c) { return c.Format(2, '.'); };
  struct Caso {
    const char* nome;
    std::string obtido;
    std::string esperado;
  };
  // One row per field, each named in the failure output; the values agree with one another: ISS
  // 4.00 is 4.00 percent of the 100.00 base, and the net stays 100.00 because no ISS is withheld.
  const Caso casos[] = {
      {"lote", j.Notas().NumeroLote, "7"},
      {"transacao", j.Notas().Transacao ? "1" : "0", "1"},
      {"numero", n.IdentificacaoRps.Numero, "12"},
      {"serie", n.IdentificacaoRps.Serie, "UNICA"},
      {"tipo", n.IdentificacaoRps.Tipo == TnfseTipoRPS::trRPS ? "RPS" : "?", "RPS"},
      {"data", n.DataEmissao == relogio.Now() ? "agora" : "?", "agora"},
      {"regime",
       n.RegimeEspecialTributacao == TnfseRegimeEspecialTributacao::retEstimativa ? "est" : "?",
       "est"},
      {"simples e producao",
       n.OptanteSimplesNacional == TnfseSimNao::snNao && n.Producao == TnfseSimNao::snNao &&
               n.IncentivadorCultural == TnfseSimNao::snNao
           ? "nao"
           : "?",
       "nao"},
      {"outras informacoes", n.OutrasInformacoes, "Pagamento a Vista"},
      {"servicos", dinheiro(v.ValorServicos), "100.00"},
      {"aliquota", dinheiro(v.Aliquota), "4.00"},
      {"base", dinheiro(v.BaseCalculo), "100.00"},
      {"iss", dinheiro(v.ValorIss), "4.00"},
      {"iss retido", dinheiro(v.ValorIssRetido), "0.00"},
      {"liquido", dinheiro(v.ValorLiquidoNfse), "100.00"},
      {"item lista", n.Servico.ItemListaServico, "09.01"},
      {"cnae", n.Servico.CodigoCnae, "8711505"},
      {"discriminacao", n.Servico.Discriminacao, "discriminacao I;discriminacao II"},
      {"municipio", n.Servico.CodigoMunicipio, "1234567"},
      {"incidencia", std::to_string(n.Servico.MunicipioIncidencia), "1234567"},
      {"pais", std::to_string(n.Servico.CodigoPais), "1058"},
      {"itens", std::to_string(n.Servico.ItemServico.Count()), "1"},
      {"item", n.Servico.ItemServico[0].Descricao, "SERVICO 1"},
      {"item quantidade", dinheiro(n.Servico.ItemServico[0].Quantidade), "1.00"},
      {"item valor", dinheiro(n.Servico.ItemServico[0].ValorUnitario), "15.00"},
      {"prestador cnpj", n.Prestador.Cnpj, "11222333000181"},
      {"prestador im", n.Prestador.InscricaoMunicipal, "12345"},
      {"prestador senha", n.Prestador.Senha, "senha-web"},
      {"prestador frase", n.Prestador.FraseSecreta, "frase"},
      {"prestador uf", std::to_string(n.Prestador.cUF), "33"},
      {"prestador municipio", n.PrestadorServico.Endereco.CodigoMunicipio, "1234567"},
      {"prestador razao", n.PrestadorServico.RazaoSocial, "Prestador de Teste"},
      {"tomador cnpj", n.Tomador.IdentificacaoTomador.CpfCnpj, "99999999000191"},
      {"tomador im", n.Tomador.IdentificacaoTomador.InscricaoMunicipal, "17331600"},
      {"tomador nome", n.Tomador.RazaoSocial, "INSCRICAO DE TESTE"},
      {"tomador endereco",
       n.Tomador.Endereco.Endereco + "," + n.Tomador.Endereco.Numero + "," +
           n.Tomador.Endereco.Complemento + "," + n.Tomador.Endereco.Bairro,
       "RUA PRINCIPAL,100,APTO 11,CENTRO"},
      {"tomador municipio",
       n.Tomador.Endereco.CodigoMunicipio + "/" + n.Tomador.Endereco.UF + "/" +
           n.Tomador.Endereco.CEP,
       "1234567/SP/15130000"},
      {"tomador pais",
       std::to_string(n.Tomador.Endereco.CodigoPais) + " " + n.Tomador.Endereco.xPais,
       "1058 BRASIL"},
      {"tomador fone", n.Tomador.Contato.Telefone, "1122223333"},
  };
  for (const Caso& c : casos) EXPECT_EQ(c.obtido, c.esperado) << c.nome;

  // A non-integer number is rejected with this message, and the note count staying at 1 shows that
  // the failed call added no note.
  EXPECT_EQ(testing::Mensagem([&] { j.op->preencheRpsExemplo("doze", "7"); }),
            "'doze' não é um valor inteiro válido");
  EXPECT_EQ(j.Notas().Count(), 1);
}

TEST(OperacoesManuais, ShowXmlWritesInsideTheProgramFolder) {
  struct Caso {
    const char* nome;
    const char* programa;
  };
  // Both folder spellings must write to programa/temp.xml.
  const Caso casos[] = {{"com barra", "programa/"}, {"sem barra", "programa"}};
  for (const Caso& c : casos) {
    Janela j("exibe", c.programa);
    j.MemoResp.setPlainText("<a>\n<b>ção</b>\n</a>");
    j.op->exibeXml(&j.MemoResp, &j.WBResposta);
    // Each line, the last one included, is written with a CRLF ending, while the page keeps the LF
    // text as it was.
    EXPECT_EQ(Ler(j.pasta + "programa/temp.xml"), "<a>\r\n<b>ção</b>\r\n</a>\r\n") << c.nome;
    // A plain concatenation without a separator would have produced this sibling file.
    EXPECT_FALSE(std::filesystem::exists(j.pasta + "programatemp.xml")) << c.nome;
    EXPECT_EQ(j.WBResposta.toPlainText().toStdString(), "<a>\n<b>ção</b>\n</a>") << c.nome;
  }
}

// The handlers that stop before the component: a cancelled question or
// dialog, or an answer that is no number or date.
TEST(OperacoesManuais, NoCallWithoutValidAnswers) {
  using Handler = void (TOperacoesManuais::*)();
  // entradas are taken in order, one per question; perguntas are recorded as "title|label" and
  // compared in full.
  struct Caso {
    const char* nome;
    Handler handler;
    std::vector<Resposta> entradas;
    Resposta arquivo;  // any text picks the fixture invoice
    std::vector<std::string> perguntas;
    std::string mensagem;
  };
  // Title of the questions shared by the lot generating handlers, the lot file one included.
  const std::string lote = "Gerar e Enviar Lote|";
  // Each case must stop before any send and leave MemoDados empty. In "lot: over the maximum" all
  // three questions are still asked, and only then are 51 RPS refused against the 50 limit. The
  // substitution titles are checked exactly as the handler spells them, "NFS-e" in two and "NFSe"
  // in one.
  const Caso casos[] = {
      {"lot: count cancelled",
       &TOperacoesManuais::btnGerarEnviarLoteClick,
       {kCancela},
       {},
       {lote + "Quantidade de RPS"},
       ""},
      {"lot: lot number cancelled",
       &TOperacoesManuais::btnGerarEnviarLoteClick,
       {"2", "5", kCancela},
       {},
       {lote + "Quantidade de RPS", lote + "Numero do RPS", lote + "Numero do Lote"},
       ""},
      {"lot: over the maximum",
       &TOperacoesManuais::btnGerarEnviarLoteClick,
       {"51", "5", "7"},
       {},
       {lote + "Quantidade de RPS", lote + "Numero do RPS", lote + "Numero do Lote"},
       "ERRO: Conjunto de RPS transmitidos (máximo de 50 RPS) excedido. Quantidade atual: 51"},
      {"generate: cancelled",
       &TOperacoesManuais::btnGerarEnviarNFSeClick,
       {kCancela},
       {},
       {"Gerar e Enviar NFSe|Numero do RPS"},
       ""},
      {"generate: no number",
       &TOperacoesManuais::btnGerarEnviarNFSeClick,
       {"x1"},
       {},
       {"Gerar e Enviar NFSe|Numero do RPS"},
       "'x1' não é um valor inteiro válido"},
      {"lot file: lot cancelled",
       &TOperacoesManuais::btnGerarLoteRPSClick,
       {"5", kCancela},
       {},
       {lote + "Numero do RPS", lote + "Numero do Lote"},
       ""},
      {"synchronous: cancelled",
       &TOperacoesManuais::btnGerarEnviarSincronoClick,
       {kCancela},
       {},
       {"Gerar e Enviar Lote - Sincrono|Numero do RPS"},
       ""},
      {"lot query: numbers cancelled",
       &TOperacoesManuais::btnConsultarLoteClick,
       {"7", kCancela},
       {kCancela},
       {"Consultar Lote|Número do Lote", "Consultar Lote|Número do Protocolo"},
       ""},
      {"situation: cancelled",
       &TOperacoesManuais::btnConsultarSitLoteClick,
       {kCancela},
       {},
       {"Consultar Situação do Lote|Número do Protocolo"},
       ""},
      {"by RPS: file cancelled",
       &TOperacoesManuais::btnConsultarNFSeRPSClick,
       {},
       {kCancela},
       {},
       ""},
      {"period: end cancelled",
       &TOperacoesManuais::btnConsultarNFSePeriodoClick,
       {"01/03/2024", kCancela},
       {},
       {"Consultar NFSe por Período|Data Inicial (DD/MM/AAAA):",
        "Consultar NFSe por Período|Data Final (DD/MM/AAAA):"},
       ""},
      {"period: no date",
       &TOperacoesManuais::btnConsultarNFSePeriodoClick,
       {"01/03/2024", "31/02/2024"},
       {},
       {"Consultar NFSe por Período|Data Inicial (DD/MM/AAAA):",
        "Consultar NFSe por Período|Data Final (DD/MM/AAAA):"},
       "'31/02/2024' não é uma data válida"},
      {"cancel: file cancelled", &TOperacoesManuais::btnCancNFSeClick, {}, {kCancela}, {}, ""},
      {"cancel: code cancelled",
       &TOperacoesManuais::btnCancNFSeClick,
       {kCancela},
       {"nfse"},
       {"Cancelar NFSe|Código de Cancelamento"},
       ""},
      {"substitute: number cancelled",
       &TOperacoesManuais::btnSubsNFSeClick,
       {"8", "1", kCancela},
       {},
       {"Substituir NFS-e|Numero do novo RPS", "Substituir NFSe|Código de Cancelamento",
        "Substituir NFS-e|Numero da NFS-e"},
       ""},
      {"print: file cancelled", &TOperacoesManuais::btnImprimirClick, {}, {kCancela}, {}, ""},
      {"mail: address cancelled",
       &TOperacoesManuais::btnEnviaremailClick,
       {kCancela},
       {"nfse"},
       {"Enviar e-mail|Destinatário"},
       ""},
      {"link: code cancelled",
       &TOperacoesManuais::btnLinkNFSeClick,
       {"900", kCancela},
       {},
       {"Gerar o Link da NFSe|Numero da NFSe", "Gerar o Link da NFSe|Codigo de Verificacao"},
       ""},
  };
  // A fresh Janela per case, so the fake dialogs and transport records start empty.
  for (const Caso& c : casos) {
    Janela j("sem_chamada");
    // Fixture invoice 900, issued from RPS 5, in the test folder.
    const std::string nfse = j.pasta + "900-NFSe.xml";
    Escrever(nfse, CompNfse("900", "5"));
    j.dialogos.entradas.assign(c.entradas.begin(), c.entradas.end());
    // kCancela is empty, so in the file-cancelled cases the fake's file answer is left untouched.
    if (c.arquivo) j.dialogos.arquivo = nfse;
    // Calls the case's handler through a pointer to member; a validation error is expected to
    // arrive as the single entry in mensagens.
    ExecutaComRelato(j.dialogos, [&] { (j.op.get()->*c.handler)(); });
    EXPECT_EQ(j.dialogos.perguntas, c.perguntas) << c.nome;
    // An empty mensagem means no message at all, not one empty message.
    EXPECT_EQ(j.dialogos.mensagens,
              c.mensagem.empty() ? std::vector<std::string>{} : std::vector{c.mensagem})
        << c.nome;
    EXPECT_TRUE(j.transporte.envios.empty()) << c.nome;
    EXPECT_TRUE(j.MemoDados.toPlainText().isEmpty()) << c.nome;
  }
}

// A send, a generation, a cancellation or a substitution the municipality
// may have acted on (a gateway's 504, its own Server fault) names, in the box
// and in the log alike, what may already be done there, beside what the
// answer said; a refusal and a query keep the transport's text as it is.
TEST(OperacoesManuais, UncertainSendNamesWhatMayHaveArrived) {
  using Handler = void (TOperacoesManuais::*)();
  // corpo defaults to a bare HTML gateway page; motivo is empty except in the Server fault case,
  // where the faultstring is expected before the notice.
  struct Caso {
    const char* nome;
    Handler handler;
    std::vector<Resposta> entradas;
    bool arquivo;       // the fixture invoice 900 is chosen
    int status;         // the municipality's answer
    std::string aviso;  // after the transport's text
    std::string corpo = R"("embrulho": "nenhum", "content_type": "text/html", )"
                        R"("corpo": "<html>Gateway</html>")";
    std::string motivo = "";  // what the transport read in the answer
  };
  // Shared tail of every uncertainty notice.
  const std::string confira =
      " pode ter chegado à prefeitura: confira na prefeitura se foi processado antes de tentar de "
      "novo";
  // The lot answers "2", "5", "7" mean two RPS starting at 5 in lot 7, which gives "lote 7 (RPS 5
  // a 6)"; the synchronous case sends only RPS 5, giving "(RPS 5)". The 404 refusal and the query
  // expect no notice.
  const Caso casos[] = {
      {"lot",
       &TOperacoesManuais::btnGerarEnviarLoteClick,
       {"2", "5", "7"},
       false,
       504,
       " - o lote 7 (RPS 5 a 6)" + confira},
      {"generation",
       &TOperacoesManuais::btnGerarEnviarNFSeClick,
       {"5"},
       false,
       504,
       " - o RPS 5" + confira},
      {"synchronous",
       &TOperacoesManuais::btnGerarEnviarSincronoClick,
       {"5", "7"},
       false,
       504,
       " - o lote 7 (RPS 5)" + confira},
      {"cancellation",
       &TOperacoesManuais::btnCancNFSeClick,
       {"1"},
       true,
       504,
       " - o cancelamento da nota 900" + confira},
      {"substitution",
       &TOperacoesManuais::btnSubsNFSeClick,
       {"8", "1", "900"},
       false,
       504,
       " - a substituição da nota 900 pelo RPS 8" + confira},
      {"lot with the municipality's Server fault",
       &TOperacoesManuais::btnGerarEnviarLoteClick,
       {"2", "5", "7"},
       false,
       500,
       " - o lote 7 (RPS 5 a 6)" + confira,
       R"("resposta": "", "corpo": "<soap:Fault><faultcode>soap:Server</faultcode>)"
       R"(<faultstring>Falha interna</faultstring></soap:Fault>")",
       "Falha interna"},
      {"lot refused", &TOperacoesManuais::btnGerarEnviarLoteClick, {"1", "5", "7"}, false, 404, ""},
      {"query", &TOperacoesManuais::btnConsultarSitLoteClick, {"P7"}, false, 504, ""},
  };
  for (const Caso& c : casos) {
    // The script has a single padrao entry carrying the case's status and body.
    Municipio().LoadScript(R"({"padrao": {"status": )" + std::to_string(c.status) + ", " + c.corpo +
                           "}}");
    // Cleared so that the count below sees only this case's request.
    Municipio().ClearRecords();
    // Passing the server's port selects the HTTPS path.
    Janela j("incerto", "programa/", Municipio().port());
    const std::string nfse = j.pasta + "900-NFSe.xml";
    Escrever(nfse, CompNfse("900", "5"));
    j.dialogos.entradas.assign(c.entradas.begin(), c.entradas.end());
    if (c.arquivo) j.dialogos.arquivo = nfse;
    std::vector<std::string> log;
    ExecutaComRelato(
        j.dialogos, [&] { (j.op.get()->*c.handler)(); },
        [&](const std::string& linha) { log.push_back(linha); });
    // For the 504 lot this reads "Erro Interno: 0", "Erro HTTP: 504", the /nfse1/ws URL, each
    // followed by CRLF, then motivo and the lot notice.
    const std::string esperada = "Erro Interno: 0\r\nErro HTTP: " + std::to_string(c.status) +
                                 "\r\nURL: " + Municipio().Url("/nfse1/ws") + "\r\n" + c.motivo +
                                 c.aviso;
    EXPECT_EQ(j.dialogos.mensagens, std::vector{esperada}) << c.nome;
    // The log must carry exactly the text shown in the box.
    EXPECT_EQ(log, std::vector{esperada}) << c.nome;
    // Exactly one request reaches the server: nothing is sent again after the failure.
    EXPECT_EQ(Municipio().Records().size(), 1u) << c.nome;
  }
}

TEST(OperacoesManuais, LotQueryStillAsksWhenTheFileIsCancelled) {
  Janela j("consulta_lote");
  // Only the lot answer is queued, as this handler sends a single query.
  j.transporte.respostas = {Lote(CompNfse("900", "5"))};
  // Cancelling the RPS file dialog must not stop the lot number and protocol questions.
  j.dialogos.arquivo = kCancela;
  j.dialogos.entradas = {"7", "P7"};
  j.op->btnConsultarLoteClick();
  // The file request is recorded as title, filter pairs and the save folder as the starting
  // folder, joined by "|".
  EXPECT_EQ(j.dialogos.pedidos_arquivo,
            std::vector<std::string>{"Selecione o RPS|*-rps.xml|Arquivos RPS (*-rps.xml)|*-rps.xml|"
                                     "Arquivos XML (*.xml)|*.xml|Todos os Arquivos (*.*)|*.*|" +
                                     j.nfse->Configuracoes().Arquivos().PathSalvar()});
  EXPECT_EQ(j.transporte.envios.size(), 1u);
  // The answer lands in MemoResp, the same text in WBResposta, and something is shown in
  // memoRespWS.
  EXPECT_NE(j.MemoResp.toPlainText().toStdString().find("<Numero>900</Numero>"), std::string::npos);
  EXPECT_EQ(j.WBResposta.toPlainText(), j.MemoResp.toPlainText());
  EXPECT_FALSE(j.memoRespWS.toPlainText().isEmpty());
}

TEST(OperacoesManuais, LotSendAppendsEveryNote) {
  Janela j("envio_lote");
  // Answers in the order the send uses them: receipt, situation, then a lot of notes 900 and 901.
  j.transporte.respostas = {kRecibo, kSituacaoProcessado,
                            Lote(CompNfse("900", "5") + CompNfse("901", "6"))};
  j.dialogos.entradas = {"2", "5", "7"};
  j.op->btnGerarEnviarLoteClick();
  ASSERT_GE(j.transporte.envios.size(), 1u);
  // The first send carries the series UNICA of the generated RPS.
  EXPECT_NE(j.transporte.envios[0].dados.find("UNICA"), std::string::npos);
  const std::vector<std::string> dados = j.Dados();
  // Three lines per note: XML file name, note number and verification code.
  ASSERT_EQ(dados.size(), 6u);
  const std::string nomes[] = {dados[0], dados[3]};
  for (const std::string& nome : nomes) {
    ASSERT_EQ(nome.rfind("Nome XML: ", 0), 0u) << nome;
    // substr(10) drops the ten-character "Nome XML: " prefix, leaving a path that must exist.
    EXPECT_TRUE(FileExists(nome.substr(10))) << nome;
  }
  EXPECT_EQ(dados[1], "Nota Numero: 900");
  EXPECT_EQ(dados[2], "Código de Verificação: CV900");
  EXPECT_EQ(dados[4], "Nota Numero: 901");
  EXPECT_EQ(dados[5], "Código de Verificação: CV901");
  // The notes list is emptied after the send.
  EXPECT_EQ(j.Notas().Count(), 0);
}

// A lot the municipality received whose query then failed is no refusal:
// its protocol is named, and its RPS may already be invoices.
TEST(OperacoesManuais, ReceivedLotWhoseQueryFailsSaysItWasReceived) {
  Janela j("recebido");
  // The receipt and situation succeed, and only the lot query answers with error E999.
  j.transporte.respostas = {kRecibo, kSituacaoProcessado,
                            "<ConsultarLoteRpsResposta><ListaMensagemRetorno><MensagemRetorno>"
                            "<Codigo>E999</Codigo><Mensagem>Falha interna</Mensagem>"
                            "</MensagemRetorno></ListaMensagemRetorno></ConsultarLoteRpsResposta>"};
  j.dialogos.entradas = {"2", "5", "7"};
  std::vector<std::string> log;
  ExecutaComRelato(
      j.dialogos, [&] { j.op->btnGerarEnviarLoteClick(); },
      [&](const std::string& linha) { log.push_back(linha); });
  ASSERT_EQ(j.dialogos.mensagens.size(), 1u);
  // The notice names protocol P7 from the receipt and the RPS range 5 to 6 from the answers, not a
  // possible arrival.
  const std::string aviso =
      " - o lote 7 foi recebido pela prefeitura com o protocolo P7, e o RPS 5 a 6 pode já ser uma "
      "nota: confira na prefeitura antes de tentar de novo";
  EXPECT_TRUE(j.dialogos.mensagens[0].ends_with(aviso)) << j.dialogos.mensagens[0];
  EXPECT_NE(j.dialogos.mensagens[0].find("Falha interna"), std::string::npos);
  // The log holds the same single message as the box.
  EXPECT_EQ(log, j.dialogos.mensagens);
}

// A cancellation the municipality accepted whose query then failed is no
// failure of the cancellation, nor one that may have reached it: the box
// says it was accepted, with its date, and what the query said.
TEST(OperacoesManuais, AcceptedCancellationWhoseQueryFailsSaysItWasAccepted) {
  // Per operation answers: the cancellation gets a confirmation in the escapado wrapping, and the
  // query that follows gets a 503 HTML page.
  Municipio().LoadScript(
      R"({"respostas": {"CancelarNfseEnvio": [{"embrulho": "escapado", "corpo": )"
      R"("<CancelarNfseResposta><Cancelamento><Confirmacao>)"
      R"(<DataHoraCancelamento>2026-12-13T10:00:00</DataHoraCancelamento>)"
      R"(</Confirmacao></Cancelamento></CancelarNfseResposta>"}],)"
      R"( "ConsultarNfseRpsEnvio": [{"status": 503, "embrulho": "nenhum", )"
      R"("content_type": "text/html", "corpo": "<html>Fora do ar</html>"}]}})");
  Municipio().ClearRecords();
  Janela j("cancelada", "programa/", Municipio().port());
  const std::string nfse = j.pasta + "900-NFSe.xml";
  Escrever(nfse, CompNfse("900", "5"));
  j.dialogos.entradas = {"1"};
  j.dialogos.arquivo = nfse;
  std::vector<std::string> log;
  ExecutaComRelato(
      j.dialogos, [&] { j.op->btnCancNFSeClick(); },
      [&](const std::string& linha) { log.push_back(linha); });
  // The confirmation's ISO timestamp must appear reformatted as day/month/year with time, followed
  // by the query's transport error.
  const std::string esperada =
      "O cancelamento da nota 900 foi aceito pela prefeitura em 13/12/2026 10:00:00, mas a "
      "consulta que o confirma falhou: Erro Interno: 0\r\nErro HTTP: 503\r\nURL: " +
      Municipio().Url("/nfse1/ws");
  EXPECT_EQ(j.dialogos.mensagens, std::vector{esperada});
  EXPECT_EQ(log, std::vector{esperada});
  // Two requests only: the cancellation and its query.
  EXPECT_EQ(Municipio().Records().size(), 2u);
}

TEST(OperacoesManuais, QtInputBox) {
  struct Caso {
    const char* nome;
    bool aceita;
    Resposta esperada;
  };
  const Caso casos[] = {{"ok", true, "42"}, {"cancel", false, kCancela}};
  for (const Caso& c : casos) {
    std::string titulo, rotulo;
    // Queued before the dialog opens, so it runs inside the modal dialog's event loop, records its
    // title and label, enters 42, then accepts or rejects.
    QTimer::singleShot(0, [&] {
      auto* caixa = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      // Without an active input dialog it returns, leaving title and label empty so the checks
      // fail instead of crashing.
      if (caixa == nullptr) return;
      titulo = caixa->windowTitle().toStdString();
      rotulo = caixa->labelText().toStdString();
      caixa->setTextValue("42");
      c.aceita ? caixa->accept() : caixa->reject();
    });
    TDialogosQt dialogos;
    // Accepting returns the typed "42"; rejecting returns an empty answer.
    EXPECT_EQ(dialogos.Entrada("Consultar Lote", "Número do Lote"), c.esperada) << c.nome;
    EXPECT_EQ(titulo, "Consultar Lote") << c.nome;
    EXPECT_EQ(rotulo, "Número do Lote") << c.nome;
  }
}

}  // namespace
}  // namespace vorn
