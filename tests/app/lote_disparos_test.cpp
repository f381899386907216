#include "app/lote_disparos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nfse/model/pnfs_nfse.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/exception.h"
#include "platform/base/files.h"
#include "platform/firebird/firebird.h"
#include "tests/support/firebird_test.h"

namespace vorn {
namespace {

namespace fb = platform::firebird;

TEST(InterpretaNomeDisparoTest, OnlyNumbersAndLowerCaseCancPrefix) {
  using T = Disparo::Tipo;
  struct Case {
    const char* nome;
    T tipo;
    int32_t numero;
  };
  const Case cases[] = {
      {"123.txt", T::kEmissao, 123},
      {"123.TXT", T::kEmissao, 123},
      {"0.txt", T::kEmissao, 0},
      {"canc_7.txt", T::kCancelamento, 7},
      {"canc_7.Txt", T::kCancelamento, 7},
      {"2147483647.txt", T::kEmissao, 2147483647},
      {"CANC_7.txt", T::kInvalido, 0},
      {"Canc_7.txt", T::kInvalido, 0},
      {"cancelar.txt", T::kInvalido, 0},
      {"canc_.txt", T::kInvalido, 0},
      {"abc.txt", T::kInvalido, 0},
      {".txt", T::kInvalido, 0},
      {"12.3.txt", T::kInvalido, 0},
      {"-5.txt", T::kInvalido, 0},
      {"+5.txt", T::kInvalido, 0},
      {"99999999999.txt", T::kInvalido, 0},
      {"2147483648.txt", T::kInvalido, 0},
      {"123.xml", T::kInvalido, 0},
      {"canc_canc_7.txt", T::kInvalido, 0},
  };
  for (const Case& k : cases) {
    const Disparo d = InterpretaNomeDisparo(k.nome);
    EXPECT_EQ(d.tipo, k.tipo) << k.nome;
    EXPECT_EQ(d.numero, k.numero) << k.nome;
  }
}

TEST(MensagemDeFalhaTest, CleansLineBreaksAndNamesAnEmptyFailure) {
  EXPECT_EQ(MensagemDeFalha("a\r\nb", "X"), "a-b");
  EXPECT_EQ(MensagemDeFalha("a\nb\rc", "X"), "ab-c");
  EXPECT_EQ(MensagemDeFalha("", "EDatabaseError"), "Falha sem mensagem (EDatabaseError)");
  EXPECT_EQ(MensagemDeFalha("\n", "Exception"), "Falha sem mensagem (Exception)");
}

// What the fake send or cancel does for a trigger.
struct Roteiro;
Roteiro Com(int acao, std::string mensagem = "");

struct Roteiro {
  enum class Acao { kConfirmar, kDeixar, kFalhar };
  Acao acao = Acao::kConfirmar;
  std::string mensagem;  // kFalhar
  std::string numero = "2026000000045";
  std::string link = "https://nfse.exemplo/consulta?c=AB12";
  std::string codigo = "AB12-ç";
  std::string nome_arq = "nfse-123.xml";
};

Roteiro Com(int acao, std::string mensagem) {
  Roteiro r;
  r.acao = static_cast<Roteiro::Acao>(acao);
  r.mensagem = std::move(mensagem);
  return r;
}
constexpr int kConfirmar = 0, kDeixar = 1, kFalhar = 2;

class LoteDisparosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta_ = test::TestFolder() + "/";
    for (const char* p : {"XML/GERADAS", "XML/PROCESSADAS", "XML/AUTORIZADAS", "XML/CANCELADAS"})
      ForceDirectories(pasta_ + p);
    componente_ = TVornNFSe::Criar();
    notas_ = std::make_unique<TNotasFiscais>(*componente_);
    ctx_.pasta_programa = pasta_;
    ctx_.notas = notas_.get();
    ctx_.log = [this](const std::string& m) { log_.push_back(m); };
    ctx_.geraNFSE = [this](const std::string& caminho, bool cancelamento) {
      const std::string nome = ExtractFileName(caminho);
      construidos_.push_back((cancelamento ? "C:" : "E:") + nome);
      if (falha_na_construcao_.count(nome)) throw Exception(falha_na_construcao_[nome]);
      notas_->NumeroLote = "77";
      NotaFiscal& n = notas_->Add();
      n.NFSe().IdentificacaoRps.Numero = "123";
      n.SetXMLOriginal("<Rps><Numero>123</Numero></Rps>");
      std::vector<fb::Cell> linha(2);
      linha[0].kind = linha[1].kind = fb::Cell::Kind::kText;
      linha[0].text = "Serviço cobrado em duplicidade";
      linha[1].text = "2026000000045";
      return std::make_unique<TConsulta>(std::make_unique<fb::Result>(
          std::vector<std::string>{"MOTIVO_CANCELAMENTO", "NUMERO_NOTA"},
          std::vector<std::vector<fb::Cell>>{linha}));
    };
    const auto executar = [this](const std::string& chamada) {
      chamadas_.push_back(chamada);
      const Roteiro r = roteiro_.count(disparo_atual()) ? roteiro_[disparo_atual()] : Roteiro{};
      if (r.acao == Roteiro::Acao::kFalhar) throw Exception(r.mensagem);
      NotaFiscal& n = notas_->Items(0);
      n.NFSe().Numero = r.numero;
      n.NFSe().Link = r.link;
      n.NFSe().CodigoVerificacao = r.codigo;
      n.SetNomeArq(r.nome_arq);
      n.SetConfirmada(r.acao == Roteiro::Acao::kConfirmar);
    };
    ctx_.operacoes.Enviar = [executar](const std::string& lote, bool imprimir) {
      executar("Enviar(" + lote + "," + (imprimir ? "true" : "false") + ")");
    };
    ctx_.operacoes.CancelarNFSe = [executar](const std::string& cod, const std::string& num,
                                             const std::string& motivo, const std::string& lote) {
      executar("CancelarNFSe(" + cod + "," + num + "," + motivo + "," + lote + ")");
    };
  }
  std::string disparo_atual() const {
    return construidos_.empty() ? "" : construidos_.back().substr(2);
  }
  void Soltar(const std::string& nome) { WriteFileBytes(pasta_ + "XML/GERADAS/" + nome, "x"); }
  std::string Resultado(const std::string& nome) {
    return ReadFileBytes(pasta_ + "XML/PROCESSADAS/" + nome);
  }
  bool Ficou(const std::string& nome) { return FileExists(pasta_ + "XML/GERADAS/" + nome); }

  std::string pasta_;
  std::unique_ptr<TVornNFSe> componente_;
  std::unique_ptr<TNotasFiscais> notas_;
  ContextoLote ctx_;
  std::vector<std::string> log_, construidos_, chamadas_;
  std::map<std::string, Roteiro> roteiro_;
  std::map<std::string, std::string> falha_na_construcao_;
};

TEST_F(LoteDisparosTest, ConfirmedIssueGivesExactResultAndTheRps) {
  Soltar("123.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 1);
  EXPECT_EQ(chamadas_, (std::vector<std::string>{"Enviar(77,true)"}));
  EXPECT_EQ(Resultado("123.txt"),
            "NUMERO_NOTA=2026000000045\r\nRETORNO_ENVIO=AUTORIZADA\r\n"
            "LINKIMPRESSAO=https://nfse.exemplo/consulta?c=AB12\r\n"
            "PROTOCOLO_RETORNO=AB12-\xE7\r\nNOME_ARQ=nfse-123.xml\r\n");
  EXPECT_NE(
      ReadFileBytes(pasta_ + "XML/AUTORIZADAS/123.txt").find("<Rps><Numero>123</Numero></Rps>"),
      std::string::npos);
  EXPECT_FALSE(Ficou("123.txt"));
  EXPECT_EQ(notas_->Count(), 0);  // cleared after a successful issue
}

TEST_F(LoteDisparosTest, OutcomesOfSendAndCancel) {
  struct Case {
    const char* nome;
    const char* disparo;
    Roteiro roteiro;
    std::string resultado;
    bool autorizada;
  };
  Roteiro deixar = Com(kDeixar);
  deixar.link = deixar.codigo = deixar.nome_arq = "";
  Roteiro falhar = Com(kFalhar, "Erro E160: linha um\r\nlinha dois");
  Roteiro vazia = Com(kFalhar);
  Roteiro cancelada = Com(kConfirmar);
  cancelada.link = cancelada.codigo = "";
  const Case cases[] = {
      {"unconfirmed note", "124.txt", deixar, "NUMERO_NOTA=2026000000045\r\n", false},
      {"failure with two lines", "125.txt", falhar,
       "ERRO_ENVIO_NFE=Erro E160: linha um-linha dois\r\n", false},
      {"failure without message", "126.txt", vazia,
       "ERRO_ENVIO_NFE=Falha sem mensagem (Exception)\r\n", false},
      // The follow-up query found the invoice: read as confirmed.
      {"cancellation confirmed", "canc_300.txt", cancelada,
       "NUMERO_NOTA=2026000000045\r\nRETORNO_ENVIO=AUTORIZADA\r\nNOME_ARQ=nfse-123.xml\r\n", true},
  };
  for (const Case& k : cases) {
    roteiro_[k.disparo] = k.roteiro;
    Soltar(k.disparo);
  }
  EXPECT_EQ(ProcessarDisparos(ctx_), 4);
  for (const Case& k : cases) {
    EXPECT_EQ(Resultado(k.disparo), k.resultado) << k.nome;
    EXPECT_EQ(FileExists(pasta_ + "XML/AUTORIZADAS/" + k.disparo), k.autorizada) << k.nome;
    EXPECT_FALSE(Ficou(k.disparo)) << k.nome;
  }
  EXPECT_EQ(chamadas_.back(), "CancelarNFSe(1,2026000000045,Serviço cobrado em duplicidade,)");
  EXPECT_TRUE(std::filesystem::is_empty(pasta_ + "XML/CANCELADAS"));
}

TEST_F(LoteDisparosTest, FailingCancellationIsRecordedAndThePassGoesOn) {
  roteiro_["canc_7.txt"] = Com(kFalhar, "Nota já cancelada");
  Soltar("canc_7.txt");
  Soltar("8.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 2);
  EXPECT_EQ(Resultado("canc_7.txt"), "ERRO_ENVIO_NFE=Nota j\xE1 cancelada\r\n");
  EXPECT_EQ(Resultado("8.txt").substr(0, 26), "NUMERO_NOTA=2026000000045\r");
  EXPECT_FALSE(Ficou("canc_7.txt"));
  EXPECT_FALSE(Ficou("8.txt"));
}

TEST_F(LoteDisparosTest, FailureBeforeAnyNoteGivesTheErrorAlone) {
  falha_na_construcao_["9.txt"] = "Conexão com o banco de dados do escritório não está aberta";
  Soltar("9.txt");
  ProcessarDisparos(ctx_);
  EXPECT_EQ(
      Resultado("9.txt"),
      "ERRO_ENVIO_NFE=Conex\xE3o com o banco de dados do escrit\xF3rio n\xE3o est\xE1 aberta\r\n");
  EXPECT_TRUE(chamadas_.empty());
}

TEST_F(LoteDisparosTest, NamesDecideWhatIsHandled) {
  for (const char* n :
       {"123.TXT", "123.xml", "CANC_7.txt", "cancelar.txt", "abc.txt", "99999999999.txt", "canc_7"})
    Soltar(n);
  ForceDirectories(pasta_ + "XML/GERADAS/5.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 5);
  EXPECT_EQ(construidos_, (std::vector<std::string>{"E:123.TXT"}));
  for (const char* n : {"CANC_7.txt", "cancelar.txt", "abc.txt", "99999999999.txt"}) {
    EXPECT_EQ(Resultado(n),
              std::string("ERRO_ENVIO_NFE=Nome de arquivo de disparo inv\xE1lido: ") + n + "\r\n")
        << n;
    EXPECT_FALSE(Ficou(n)) << n;
  }
  EXPECT_TRUE(Ficou("123.xml"));
  EXPECT_TRUE(Ficou("canc_7"));
  EXPECT_TRUE(DirectoryExists(pasta_ + "XML/GERADAS/5.txt"));
  EXPECT_TRUE(FileExists(pasta_ + "XML/PROCESSADAS/123.TXT"));
}

TEST_F(LoteDisparosTest, ReappearingTriggerIsHandledAgainAndItsResultReplaced) {
  Soltar("123.txt");
  ProcessarDisparos(ctx_);
  roteiro_["123.txt"] = Com(kFalhar, "segunda vez");
  Soltar("123.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 1);
  EXPECT_EQ(Resultado("123.txt"), "ERRO_ENVIO_NFE=segunda vez\r\n");
  EXPECT_EQ(ProcessarDisparos(ctx_), 0);  // an empty folder: nothing happens
}

TEST_F(LoteDisparosTest, UnwritableResultsFolderLogsTheOutcomeAndStillDeletes) {
  std::filesystem::remove_all(pasta_ + "XML/PROCESSADAS");
  WriteFileBytes(pasta_ + "XML/PROCESSADAS", "no lugar da pasta");
  Soltar("123.txt");
  Soltar("124.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 2);
  EXPECT_FALSE(Ficou("123.txt"));
  EXPECT_FALSE(Ficou("124.txt"));
  int linhas = 0;
  for (const std::string& l : log_)
    if (l == "Disparo 123.txt: PROTOCOLO_RETORNO=AB12-ç") ++linhas;
  EXPECT_EQ(linhas, 1);
}

TEST_F(LoteDisparosTest, StopRequestLeavesTheRestInTheFolder) {
  Soltar("1.txt");
  Soltar("2.txt");
  int perguntas = 0;
  EXPECT_EQ(ProcessarDisparos(ctx_, [&] { return ++perguntas < 2; }), 1);
  EXPECT_FALSE(Ficou("1.txt"));
  EXPECT_TRUE(Ficou("2.txt"));
}

}  // namespace
}  // namespace vorn
