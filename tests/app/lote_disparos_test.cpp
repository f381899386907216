#include "app/lote_disparos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/disparo_em_maos.h"
#include "app/execucao.h"
#include "app/passada.h"
#include "app/pastas_quietas.h"
#include "app/posse_disparo.h"
#include "app/posses_respondidas.h"
#include "app/verificacao_inicio.h"
#include "framework/vorn_dfe_exception.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/exception.h"
#include "platform/base/file_lock.h"
#include "platform/base/files.h"
#include "platform/base/string_list.h"
#include "platform/base/windows1252.h"
#include "platform/firebird/firebird.h"
#include "tests/app/respondidas_teste.h"
#include "tests/support/compartilhamento_falho.h"
#include "tests/support/escrita_morta.h"
#include "tests/support/firebird_test.h"
#include "tests/support/imutavel.h"
#include "tests/support/outro_usuario.h"
#include "tests/support/scoped_globals.h"
#include "tests/support/sem_contorno_permissoes.h"
#include "tests/support/tmpfs_montado.h"

namespace vorn {
namespace {

namespace fb = platform::firebird;

TEST(MensagemDeFalhaTest, CleansLineBreaksAndNamesAnEmptyFailure) {
  EXPECT_EQ(MensagemDeFalha("a\r\nb", "X"), "a-b");
  EXPECT_EQ(MensagemDeFalha("a\nb\rc", "X"), "ab-c");
  EXPECT_EQ(MensagemDeFalha("", "EDatabaseError"), "Falha sem mensagem (EDatabaseError)");
  EXPECT_EQ(MensagemDeFalha("\n", "Exception"), "Falha sem mensagem (Exception)");
}

// The address space this process uses now, in bytes; 0 when unknown.
size_t EspacoUsado() {
  std::ifstream status("/proc/self/status");
  for (std::string linha; std::getline(status, linha);)
    if (linha.starts_with("VmSize:")) return std::stoull(linha.substr(7)) * 1024;
  return 0;
}

// A file of any size dropped as a trigger is read no further than a record's
// first line, and a record no further than a record may hold: read in a
// child whose address space reading a 2 GiB file whole would break, with
// the child's verdict as its exit status.
TEST(PosseDisparoTest, ReadsNoMoreThanARecordHolds) {
  struct Case {
    const char* nome;
    std::string inicio;  // then holes up to 2 GiB
    std::string erro;    // part of the failure's text; empty: a claim of no run
  };
  const Case cases[] = {
      {"the office's content", "conteúdo do escritório", ""},
      {"the start of a header alone", "#vorn-nfse: tomad", ""},
      {"a record that goes on", "#vorn-nfse: tomado\r\nTOMADAS=2\r\n",
       "tem mais de 32 MB e não é lido como disparo em andamento"},
  };
  const std::string caminho = test::TestFolder() + "/123.txt";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    WriteFileBytes(caminho, k.inicio);
    ASSERT_EQ(::truncate(caminho.c_str(), off_t{2} << 30), 0);
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
      const rlimit limite{EspacoUsado() + (256u << 20), RLIM_INFINITY};
      if (limite.rlim_cur == 256u << 20 || ::setrlimit(RLIMIT_AS, &limite) != 0) _exit(3);
      std::string erro;
      PosseDisparo p;
      try {
        p = LerPosse(caminho);
      } catch (const EFileError& e) {
        erro = e.what();
      } catch (const std::exception& e) {
        std::cerr << "LerPosse: " << e.what() << "\n";
        _exit(2);
      }
      const bool de_ninguem = p.fase == PosseDisparo::Fase::kTomado && p.tomadas == 0;
      if (k.erro.empty() ? !erro.empty() || !de_ninguem : erro.find(k.erro) == std::string::npos) {
        std::cerr << "LerPosse: " << erro << "\n";
        _exit(1);
      }
      _exit(0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(filho, &status, 0), filho);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another outcome, 2: out of memory, 3: no limit";
  }
  // The longest record GravarPosse writes is read back; a longer one is
  // never written.
  PosseDisparo p;
  p.fase = PosseDisparo::Fase::kResultado;
  p.resultado = std::string((32u << 20) - std::string("#vorn-nfse: resultado\r\n").size(), 'x');
  GravarPosse(caminho, p);
  EXPECT_EQ(LerPosse(caminho).resultado, p.resultado);
  p.resultado += 'x';
  EXPECT_THROW(GravarPosse(caminho, p), EFileError);
  EXPECT_EQ(LerPosse(caminho).resultado.size(), p.resultado.size() - 1);
}

// A kept result with the saves that wait before it reads back as written,
// whatever bytes the saves hold; one cut short (a disk that filled, a copy
// broken off) is refused, never taken for a result with fewer saves.
TEST(PosseDisparoTest, ResultWithItsSavesReadsBackWhole) {
  const std::string caminho = test::TestFolder() + "/123.txt";
  PosseDisparo p;
  p.fase = PosseDisparo::Fase::kResultado;
  p.resultado = "NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\n";
  p.salvos = {{"/s/202603/NFSe/Notas/70001-nfse.xml",
               {"/s/202603/NFSe/Notas/.tmp0123456789abcdef", "/s/.tmp00000000ffffffff"},
               "<Nfse>\r\nRESULTADO\r\nARQUIVO novo 1 0 1\r\n</Nfse>",
               FileMode::kAsNew},
              {"/s/77-soap.xml", {}, std::string("<s>\0</s>", 9), FileMode::kOwnerOnly},
              {"/s/vazio.xml", {}, "", FileMode::kKeep}};
  GravarPosse(caminho, p);
  const PosseDisparo lida = LerPosse(caminho);
  EXPECT_EQ(lida.fase, PosseDisparo::Fase::kResultado);
  EXPECT_EQ(lida.resultado, p.resultado);
  ASSERT_EQ(lida.salvos.size(), p.salvos.size());
  for (size_t i = 0; i < p.salvos.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lida.salvos[i].caminho, p.salvos[i].caminho);
    EXPECT_EQ(lida.salvos[i].temporarios, p.salvos[i].temporarios);
    EXPECT_EQ(lida.salvos[i].dados, p.salvos[i].dados);
    EXPECT_EQ(lida.salvos[i].modo, p.salvos[i].modo);
  }
  const std::string inteira = ReadFileBytes(caminho);
  for (const size_t corte : {inteira.size() - p.resultado.size() - 12, inteira.size() / 2,
                             std::string("#vorn-nfse: resultado com arquivos\r\n").size() + 3}) {
    SCOPED_TRACE(corte);
    WriteFileBytes(caminho, inteira.substr(0, corte));
    EXPECT_THROW(LerPosse(caminho), EFileError);
  }
}

// A claim is read as itself: a link (to a record of another's, to a
// device) or a FIFO is refused, nothing read through it, and a FIFO never
// blocks the reader.
TEST(PosseDisparoTest, NeverReadsThroughALinkNorAFifo) {
  const std::string pasta = test::TestFolder() + "/";
  WriteFileBytes(pasta + "privado", "#vorn-nfse: resultado\r\nNUMERO_NOTA=1\r\n");
  std::filesystem::create_symlink(pasta + "privado", pasta + "1090.txt");
  std::filesystem::create_symlink("/dev/zero", pasta + "1091.txt");
  ASSERT_EQ(mkfifo((pasta + "1092.txt").c_str(), 0644), 0);
  ForceDirectories(pasta + "1093.txt");
  struct Case {
    const char* nome;
    const char* o_que;
  };
  const Case cases[] = {{"1090.txt", "a link to a record"},
                        {"1091.txt", "a link to a device"},
                        {"1092.txt", "a FIFO"},
                        {"1093.txt", "a folder"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.o_que);
    EXPECT_THROW(LerPosse(pasta + k.nome), EFileNotRegular);
  }
  EXPECT_EQ(LerPosse(pasta + "privado").resultado, "NUMERO_NOTA=1\r\n");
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
  std::string protocolo;             // set by the lot's receipt, before any failure
  bool incerto = false;              // kFalhar after the request went out
  std::vector<std::string> alertas;  // the municipality's, beside its answer
  // Raised with `mensagem` once the note holds what the answer brought: a
  // cancellation that is not done.
  enum class Depois { kNada, kAceito, kJaCancelada } depois = Depois::kNada;
};

Roteiro Com(int acao, std::string mensagem) {
  Roteiro r;
  r.acao = static_cast<Roteiro::Acao>(acao);
  r.mensagem = std::move(mensagem);
  return r;
}
constexpr int kConfirmar = 0, kDeixar = 1, kFalhar = 2;

// The file layer's move made of other calls while the object lives.
class ChamadasDeMovimento {
 public:
  explicit ChamadasDeMovimento(MoveCalls chamadas) { SetMoveCalls(std::move(chamadas)); }
  ~ChamadasDeMovimento() { SetMoveCalls({}); }
  ChamadasDeMovimento(const ChamadasDeMovimento&) = delete;
  ChamadasDeMovimento& operator=(const ChamadasDeMovimento&) = delete;
};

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
    // Taken at first sight, but where a test waits for a trigger to settle.
    ctx_.espera_estavel = std::chrono::milliseconds(0);
    ctx_.log = [this](const std::string& m) { log_.push_back(m); };
    ctx_.geraNFSE = [this](const std::string& caminho, const Disparo& disparo) {
      const bool cancelamento = disparo.tipo == Disparo::Tipo::kCancelamento;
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
      if (durante_envio_) durante_envio_();
      const Roteiro r = roteiro_.count(disparo_atual()) ? roteiro_[disparo_atual()] : Roteiro{};
      NotaFiscal& n = notas_->Items(0);
      n.NFSe().Protocolo = r.protocolo;
      for (const std::string& a : r.alertas) n.AdicionarAlertaRetorno(a);
      if (r.acao == Roteiro::Acao::kFalhar && r.incerto) throw EVornDFeEnvioIncerto(r.mensagem);
      if (r.acao == Roteiro::Acao::kFalhar) throw Exception(r.mensagem);
      n.NFSe().Numero = r.numero;
      n.NFSe().Link = r.link;
      n.NFSe().CodigoVerificacao = r.codigo;
      n.SetNomeArq(r.nome_arq);
      n.SetConfirmada(r.acao == Roteiro::Acao::kConfirmar);
      if (r.depois == Roteiro::Depois::kAceito) throw EVornDFeCancelamentoAceito(r.mensagem);
      if (r.depois == Roteiro::Depois::kJaCancelada) throw EVornDFeNotaJaCancelada(r.mensagem);
      if (ao_autorizar_) ao_autorizar_();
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
  // A claim of this run.
  std::string Posse(const std::string& nome) const { return PastaDaExecucao(pasta_) + "/" + nome; }
  // A claim of the run `execucao` (its folder's name).
  std::string PosseDe(const std::string& execucao, const std::string& nome) const {
    const std::string pasta = pasta_ + "XML/ANDAMENTO/" + execucao;
    ForceDirectories(pasta);
    return pasta + "/" + nome;
  }
  // A fresh run on the same folders: nothing kept, nothing said.
  void NovaExecucao() {
    log_.clear();
    chamadas_.clear();
    construidos_.clear();
    ctx_.avisados->clear();
    ctx_.execucao = std::make_shared<EstadoExecucao>();
  }
  int LinhasDoLog(const std::string& trecho) const {
    int n = 0;
    for (const std::string& l : log_)
      if (l.find(trecho) != std::string::npos) ++n;
    return n;
  }

  std::string pasta_;
  std::unique_ptr<TVornNFSe> componente_;
  std::unique_ptr<TNotasFiscais> notas_;
  ContextoLote ctx_;
  std::vector<std::string> log_, construidos_, chamadas_;
  std::map<std::string, Roteiro> roteiro_;
  std::map<std::string, std::string> falha_na_construcao_;
  std::function<void()> durante_envio_;
  // What the component does once the answer is in (its saves).
  std::function<void()> ao_autorizar_;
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

// A cancellation that is not done says what the answer showed, alone: the
// note may hold what the query brought (another invoice, one not
// cancelled), which the office must not read as the trigger's; the log
// says it as what it is, no failure.
TEST_F(LoteDisparosTest, CancellationNotDoneGivesItsTextAlone) {
  struct Case {
    const char* disparo;
    Roteiro::Depois depois;
    const char* mensagem;
    const char* log;
  };
  const Case cases[] = {
      {"canc_7.txt", Roteiro::Depois::kAceito,
       "O cancelamento da nota 7 foi aceito, mas a consulta trouxe a nota 79999",
       "Disparo canc_7.txt: cancelamento aceito, sem confirmação: O cancelamento da nota 7"},
      {"canc_8.txt", Roteiro::Depois::kJaCancelada, "A nota 8 ja estava cancelada",
       "Disparo canc_8.txt: nota já cancelada: A nota 8 ja estava cancelada"},
  };
  for (const Case& k : cases) {
    Roteiro r = Com(kConfirmar, k.mensagem);
    r.numero = "79999";
    r.depois = k.depois;
    roteiro_[k.disparo] = r;
    Soltar(k.disparo);
  }
  EXPECT_EQ(ProcessarDisparos(ctx_), 2);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.disparo);
    EXPECT_EQ(Resultado(k.disparo), std::string("ERRO_ENVIO_NFE=") + k.mensagem + "\r\n");
    EXPECT_FALSE(FileExists(pasta_ + "XML/AUTORIZADAS/" + k.disparo));
    EXPECT_EQ(LinhasDoLog(k.log), 1);
  }
  EXPECT_EQ(LinhasDoLog("falha"), 0);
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

// Two refused names never share one result file, nor take the file of a
// name that is handled; the log and the result name each as it is.
TEST_F(LoteDisparosTest, RefusedNamesEachGetTheirOwnResult) {
  struct Case {
    const char* nome;
    std::string disparo;
    std::string arquivo;            // in XML/PROCESSADAS
    std::string visivel;            // in the log and the result
    std::string no_resultado = {};  // in the result, when not `visivel`
  };
  const std::string longo = std::string(200, ' ') + "1.txt";
  // 83 escapes of 3 bytes and "ab.txt": 255 bytes, as long as a name gets.
  std::string no_limite;
  for (int i = 0; i < 83; ++i) no_limite += "%20";
  no_limite += "ab.txt";
  const Case cases[] = {
      {"each range's edges kept", "09AZaz._- .txt", "09AZaz._-%20.txt", "09AZaz._- .txt"},
      {"the bytes just outside each range", ":@[`{ 1.txt", "%3A%40%5B%60%7B%201.txt",
       ":@[`{ 1.txt"},
      {"outside the result's code page", "\u65e5\u672c.txt", "%E6%97%A5%E6%9C%AC.txt",
       "\u65e5\u672c.txt", "%E6%97%A5%E6%9C%AC.txt"},
      {"space", "211 .txt", "211%20.txt", "211 .txt"},
      {"tab", "211\t.txt", "211%09.txt", "211\\t.txt"},
      {"what the sanitiser makes of both", "211_.txt", "211_.txt", "211_.txt"},
      {"an escape written out", "211%09.txt", "211%2509.txt", "211%09.txt"},
      {"line feed", "2\n12.txt", "2%0A12.txt", "2\\n12.txt"},
      {"backslash", "2\\n12.txt", "2%5Cn12.txt", "2\\\\n12.txt"},
      {"control byte", std::string("3\x01.txt"), "3%01.txt", "3\\x01.txt"},
      {"too long once escaped", longo, "", longo},
      {"as long as a name gets once escaped", std::string(83, ' ') + "ab.txt", no_limite,
       std::string(83, ' ') + "ab.txt"},
  };
  for (const Case& k : cases) Soltar(k.disparo);
  Soltar("212.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 13);
  std::set<std::string> arquivos;
  for (const auto& f : std::filesystem::directory_iterator(pasta_ + "XML/PROCESSADAS"))
    arquivos.insert(f.path().filename());
  EXPECT_EQ(arquivos.size(), 13u);
  EXPECT_TRUE(arquivos.count("212.txt"));
  EXPECT_EQ(construidos_, (std::vector<std::string>{"E:212.txt"}));
  for (const Case& k : cases) {
    std::string arquivo = k.arquivo;
    if (arquivo.empty())
      for (const std::string& a : arquivos)
        if (a.starts_with("%20%20") && a.size() <= 255 && a.find("%H") != std::string::npos)
          arquivo = a;
    ASSERT_TRUE(arquivos.count(arquivo)) << k.nome << ": " << arquivo;
    const std::string no_resultado = k.no_resultado.empty() ? k.visivel : k.no_resultado;
    EXPECT_EQ(Resultado(arquivo),
              "ERRO_ENVIO_NFE=Nome de arquivo de disparo inv\xE1lido: " + no_resultado + "\r\n")
        << k.nome;
    EXPECT_EQ(LinhasDoLog("Disparo " + k.visivel + ": nome inv\u00e1lido"), 1) << k.nome;
    EXPECT_FALSE(Ficou(k.disparo)) << k.nome;
  }
  EXPECT_EQ(LinhasDoLog("Disparo 212.txt: emiss"), 1);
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

// The outcome waits in the claim, is logged once, and reaches the results
// folder at the first pass that can write it.
TEST_F(LoteDisparosTest, UnwritableResultsFolderKeepsTheOutcomeUntilItCanBeWritten) {
  std::filesystem::remove_all(pasta_ + "XML/PROCESSADAS");
  WriteFileBytes(pasta_ + "XML/PROCESSADAS", "no lugar da pasta");
  Soltar("123.txt");
  Soltar("124.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 2);
  EXPECT_EQ(ProcessarDisparos(ctx_), 2);  // the two kept results, still unwritable
  EXPECT_FALSE(Ficou("123.txt"));
  EXPECT_TRUE(FileExists(Posse("123.txt")));
  EXPECT_EQ(LinhasDoLog("Disparo 123.txt: PROTOCOLO_RETORNO=AB12-ç"), 1);
  EXPECT_EQ(chamadas_.size(), 2u);

  std::filesystem::remove(pasta_ + "XML/PROCESSADAS");
  EXPECT_EQ(ProcessarDisparos(ctx_), 2);
  EXPECT_EQ(Resultado("123.txt").substr(0, 26), "NUMERO_NOTA=2026000000045\r");
  EXPECT_EQ(Resultado("124.txt").substr(0, 26), "NUMERO_NOTA=2026000000045\r");
  EXPECT_FALSE(FileExists(Posse("123.txt")));
  EXPECT_EQ(chamadas_.size(), 2u);  // nothing sent again
  EXPECT_EQ(ProcessarDisparos(ctx_), 0);
}

// The lot went out and neither the results folder nor the claim can be
// written: the run keeps the outcome (in the claim when it can, in memory
// always), says where it is, and writes it at a later pass. A claim of this
// very run is never "interrupted".
TEST_F(LoteDisparosTest, OutcomeThatCannotBeWrittenIsKeptByTheRun) {
  struct Case {
    const char* nome;
    const char* disparo;
    bool posse_gravavel;
    std::string onde;
  };
  const Case cases[] = {
      {"kept in the claim", "123.txt", true, "fica guardado em "},
      {"kept in memory", "124.txt", false, "fica na memória desta execução"},
  };
  const std::string processadas = pasta_ + "XML/PROCESSADAS";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    log_.clear();
    chamadas_.clear();
    std::filesystem::remove_all(processadas);
    WriteFileBytes(processadas, "no lugar da pasta");
    const std::string minha = PastaDaExecucao(pasta_);
    durante_envio_ = [&] {
      if (!k.posse_gravavel) chmod(minha.c_str(), 0555);
    };
    Soltar(k.disparo);
    {
      test::SemContornoDePermissoes sem;
      EXPECT_EQ(ProcessarDisparos(ctx_), 1);
      EXPECT_EQ(ProcessarDisparos(ctx_), 1);
    }
    chmod(minha.c_str(), 0755);
    EXPECT_EQ(LinhasDoLog("Disparo " + std::string(k.disparo) +
                          ": o arquivo de resultado ainda não pôde ser gravado"),
              1);
    EXPECT_EQ(LinhasDoLog(k.onde), 1) << k.onde;
    EXPECT_EQ(LinhasDoLog("PROTOCOLO_RETORNO=AB12-ç"), 1);
    EXPECT_EQ(LinhasDoLog("interrompid"), 0);
    EXPECT_EQ(LerPosse(Posse(k.disparo)).fase,
              k.posse_gravavel ? PosseDisparo::Fase::kResultado : PosseDisparo::Fase::kEnviando);

    std::filesystem::remove(processadas);
    EXPECT_EQ(ProcessarDisparos(ctx_), 1);
    EXPECT_EQ(
        Resultado(k.disparo).rfind("NUMERO_NOTA=2026000000045\r\nRETORNO_ENVIO=AUTORIZADA\r\n", 0),
        0u);
    EXPECT_FALSE(FileExists(Posse(k.disparo)));
    EXPECT_EQ(chamadas_.size(), 1u);  // nothing sent again
    EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  }
}

// A lock that is no longer this run's: nothing is claimed, the pass says
// why once, and the run is told to end.
TEST_F(LoteDisparosTest, LostLockClaimsNothing) {
  ctx_.execucao->verificar_trava = [] {
    return SituacaoTrava{SituacaoTrava::Estado::kPerdida, "trava perdida", "em-uso", ""};
  };
  Soltar("123.txt");
  for (int passe = 0; passe < 3; ++passe) EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  EXPECT_EQ(ctx_.execucao->encerrar, "trava perdida");
  EXPECT_EQ(LinhasDoLog("trava perdida"), 1);
  EXPECT_TRUE(Ficou("123.txt"));
  EXPECT_TRUE(construidos_.empty());
}

// A claim file that cannot be told for a while (a share away): nothing is
// claimed and the run goes on; the pass says so once, and once more when
// the claim names the run again, and the triggers then go.
TEST_F(LoteDisparosTest, ClaimInDoubtClaimsNothingUntilItIsTold) {
  bool em_duvida = true;
  ctx_.execucao->verificar_trava = [&em_duvida] {
    return em_duvida ? SituacaoTrava{SituacaoTrava::Estado::kEmDuvida,
                                     "a pasta p não pode ser alcançada (EIO)", "p/em-uso", ""}
                     : SituacaoTrava{SituacaoTrava::Estado::kEstaExecucao, "", "p/em-uso", ""};
  };
  Soltar("123.txt");
  for (int passe = 0; passe < 3; ++passe) EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  EXPECT_EQ(ctx_.execucao->encerrar, "");
  EXPECT_EQ(LinhasDoLog("Não é possível saber se o arquivo de uso da pasta p/em-uso ainda indica "
                        "esta execução: a pasta p não pode ser alcançada (EIO); nenhum disparo é "
                        "tomado"),
            1);
  EXPECT_TRUE(Ficou("123.txt"));
  EXPECT_TRUE(construidos_.empty());
  em_duvida = false;
  EXPECT_EQ(ProcessarDisparos(ctx_), 1);
  EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  EXPECT_EQ(LinhasDoLog("O arquivo de uso da pasta p/em-uso pode ser lido de novo e ainda indica "
                        "esta execução: os disparos seguem"),
            1);
  EXPECT_EQ(chamadas_.size(), 1u);
  EXPECT_EQ(
      Resultado("123.txt").rfind("NUMERO_NOTA=2026000000045\r\nRETORNO_ENVIO=AUTORIZADA\r\n", 0),
      0u);
}

// Another user's copy of the run's own use file, owner-only, put in its
// place while the run goes on (what names it cannot be known): the pass
// waits, claiming nothing, and its line gives the file's owner and mode,
// the system's reason and both fixes; once the file can be read again it
// holds, and the trigger goes.
TEST_F(LoteDisparosTest, UseFileAnotherUserMadeUnreadableWaitsNamingItsOwnerAndFix) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root faz um arquivo de outro usuário";
  const std::string arquivo_trava = pasta_ + "vorn-nfse.lock";
  const std::string em_uso = pasta_ + "vorn-nfse.em-uso";
  LockHolder dono;
  ExclusiveFileLock::Refusal recusa{};
  const std::unique_ptr<ExclusiveFileLock> trava =
      ExclusiveFileLock::TryAcquire(arquivo_trava, em_uso, dono, recusa);
  ASSERT_TRUE(trava);
  const uid_t outro = test::kOutroUsuario;
  const std::string copia = em_uso + ".copia";
  WriteFileBytes(copia, ReadFileBytes(em_uso), FileMode::kOwnerOnly);
  ASSERT_EQ(chown(copia.c_str(), outro, outro), 0);
  ASSERT_EQ(rename(copia.c_str(), em_uso.c_str()), 0);
  ctx_.execucao->verificar_trava = [&] {
    // As any user but root reads it.
    const test::SemContornoDePermissoes sem_contorno;
    return VerificarTrava(*trava, ctx_.log);
  };
  const std::string nome_outro =
      getpwuid(outro) != nullptr ? getpwuid(outro)->pw_name : std::to_string(outro);
  const std::string eu = getpwuid(0) != nullptr ? getpwuid(0)->pw_name : "0";
  const std::string linha =
      "Não é possível saber se o arquivo de uso da pasta " + em_uso +
      " ainda indica esta execução: o arquivo de uso da pasta " + em_uso +
      " não pode ser lido pelo programa (Permission denied; dono " + nome_outro +
      ", modo 0600); nenhum disparo é tomado até que ele possa ser lido de novo, e a execução "
      "espera. Deixe-o legível para o usuário do programa (" +
      eu +
      "), pela umask do usuário do programa na outra máquina ou pela máscara de criação do "
      "compartilhamento; ou, se o programa não está em execução em nenhuma outra máquina, remova "
      "o arquivo " +
      em_uso + ": esta execução então encerra, e o programa pode ser iniciado de novo";
  Soltar("123.txt");
  for (int passe = 0; passe < 3; ++passe) EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  EXPECT_EQ(LinhasDoLog(linha), 1) << (log_.empty() ? "" : log_.back());
  EXPECT_EQ(ctx_.execucao->encerrar, "");
  EXPECT_TRUE(Ficou("123.txt"));
  EXPECT_TRUE(construidos_.empty());
  ASSERT_EQ(chmod(em_uso.c_str(), 0644), 0);
  EXPECT_EQ(ProcessarDisparos(ctx_), 1);
  EXPECT_EQ(ctx_.execucao->encerrar, "");
  EXPECT_EQ(construidos_, std::vector<std::string>{"E:123.txt"});
}

// A lock lost while an outcome waits in the run's memory alone (neither its
// result file nor its claim could be written): the outcome is written to the
// results folder before the run ends, and nothing more is claimed.
TEST_F(LoteDisparosTest, LostLockWritesTheOutcomesTheRunKeepsFirst) {
  const std::string processadas = pasta_ + "XML/PROCESSADAS";
  std::filesystem::remove_all(processadas);
  WriteFileBytes(processadas, "no lugar da pasta");
  const std::string minha = PastaDaExecucao(pasta_);
  durante_envio_ = [&] { chmod(minha.c_str(), 0555); };
  Soltar("123.txt");
  {
    test::SemContornoDePermissoes sem;
    EXPECT_EQ(ProcessarDisparos(ctx_), 1);
  }
  chmod(minha.c_str(), 0755);
  ASSERT_EQ(LinhasDoLog("fica na memória desta execução"), 1);
  std::filesystem::remove(processadas);

  ctx_.execucao->verificar_trava = [] {
    return SituacaoTrava{SituacaoTrava::Estado::kPerdida, "trava perdida", "em-uso", ""};
  };
  Soltar("124.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  EXPECT_EQ(ctx_.execucao->encerrar, "trava perdida");
  EXPECT_EQ(
      Resultado("123.txt").rfind("NUMERO_NOTA=2026000000045\r\nRETORNO_ENVIO=AUTORIZADA\r\n", 0),
      0u);
  EXPECT_TRUE(ctx_.execucao->resultados.empty());
  EXPECT_FALSE(FileExists(Posse("123.txt")));
  EXPECT_TRUE(Ficou("124.txt"));
  EXPECT_EQ(chamadas_.size(), 1u);
}

// A result written whose claim cannot be removed: a later pass removes the
// claim and never writes the result again (the office may have taken it
// away).
TEST_F(LoteDisparosTest, ResultWhoseClaimCannotBeRemovedIsWrittenOnce) {
  const std::string processadas = pasta_ + "XML/PROCESSADAS";
  std::filesystem::remove_all(processadas);
  WriteFileBytes(processadas, "no lugar da pasta");
  Soltar("123.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 1);  // kept in the claim
  std::filesystem::remove(processadas);
  ForceDirectories(processadas);
  const std::string minha = PastaDaExecucao(pasta_);
  ASSERT_EQ(chmod(minha.c_str(), 0555), 0);
  {
    test::SemContornoDePermissoes sem;
    EXPECT_EQ(ProcessarDisparos(ctx_), 1);
    EXPECT_TRUE(FileExists(processadas + "/123.txt"));
    std::filesystem::remove(processadas + "/123.txt");
    for (int passe = 0; passe < 3; ++passe) ProcessarDisparos(ctx_);
  }
  chmod(minha.c_str(), 0755);
  EXPECT_FALSE(FileExists(processadas + "/123.txt"));
  EXPECT_EQ(LinhasDoLog("Disparo 123.txt: o disparo em andamento não pôde ser excluído"), 1);
  EXPECT_TRUE(FileExists(Posse("123.txt")));
  EXPECT_EQ(ProcessarDisparos(ctx_), 1);
  EXPECT_FALSE(FileExists(Posse("123.txt")));
  EXPECT_FALSE(FileExists(processadas + "/123.txt"));
  EXPECT_EQ(chamadas_.size(), 1u);
  EXPECT_EQ(ProcessarDisparos(ctx_), 0);
}

// A trigger folder on a mount of its own (another file system, or a folder
// bind-mounted there, which keeps its source's device): no claim can leave
// it, so the start is refused and a pass that meets it ends the run, naming
// both folders; the trigger stays, and the program's own test file goes.
TEST_F(LoteDisparosTest, TriggerFolderOnAnotherMountEndsTheRun) {
  struct Case {
    const char* nome;
    bool ligada;
  };
  const Case cases[] = {{"another file system", false}, {"a bind mount", true}};
  const std::string geradas = pasta_ + "XML/GERADAS";
  const std::string mensagem = "A pasta de disparos " + geradas + " e a pasta de trabalho " +
                               pasta_ + "XML/ANDAMENTO estão em sistemas de arquivos diferentes";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    NovaExecucao();
    std::unique_ptr<test::Montagem> montagem;
    if (k.ligada)
      montagem = std::make_unique<test::PastaLigada>(pasta_ + "fora-" + k.nome, geradas);
    else
      montagem = std::make_unique<test::TmpfsMontado>(geradas, "size=256k");
    if (!montagem->Montado()) GTEST_SKIP() << montagem->Motivo();
    unsigned long long disparos = 0, trabalho = 0;
    ASSERT_TRUE(FileSystemOf(geradas, disparos) && FileSystemOf(pasta_ + "XML", trabalho));
    EXPECT_EQ(disparos == trabalho, k.ligada);
    EXPECT_EQ(VerificarPastaDeTrabalho(pasta_).rfind(mensagem, 0), 0u)
        << VerificarPastaDeTrabalho(pasta_);
    Soltar("123.txt");
    EXPECT_EQ(ProcessarDisparos(ctx_), 0);
    EXPECT_EQ(ctx_.execucao->encerrar.rfind(mensagem, 0), 0u) << ctx_.execucao->encerrar;
    EXPECT_EQ(LinhasDoLog(mensagem), 1);
    EXPECT_EQ(ListFiles(geradas, "*"), (std::vector<std::string>{"123.txt"}));
    EXPECT_TRUE(construidos_.empty());
    EXPECT_TRUE(std::filesystem::is_empty(pasta_ + "XML/ANDAMENTO"));
  }
}

// A file system without a no-replace rename (NFS, some FUSE ones): a claim
// is a plain rename into this run's own folder, which needs no link, so a
// trigger the system refuses to link (another user's file) is claimed too;
// each trigger is sent once and leaves nothing behind. Where it has no links
// at all, no trigger could go back to its folder: the start is refused
// naming the file system.
TEST_F(LoteDisparosTest, FileSystemWithoutANoReplaceRename) {
  const auto sem_link = [](const char*, const char*) { return (errno = EPERM), -1; };
  // As a system that protects hard links treats another user's file.
  const auto sem_link_de_disparo = [](const char* de, const char* para) {
    return EndsText(".txt", de) ? ((errno = EPERM), -1) : ::link(de, para);
  };
  struct Case {
    const char* nome;
    std::function<int(const char*, const char*)> link;
    bool recusada;  // the start
  };
  const Case cases[] = {
      {"links", {}, false},
      {"no link to a trigger", sem_link_de_disparo, false},
      {"no links either", sem_link, true},
  };
  const std::string geradas = pasta_ + "XML/GERADAS";
  const std::string mensagem = "A pasta de disparos " + geradas + " e a pasta de trabalho " +
                               pasta_ + "XML/ANDAMENTO estão num sistema de arquivos (" +
                               FileSystemTypeOf(geradas) +
                               ") que não move um arquivo sem substituir outro nem cria ligações";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    NovaExecucao();
    MoveCalls sem_rename;
    sem_rename.rename_no_replace = [](const char*, const char*) { return (errno = EINVAL), -1; };
    sem_rename.link = k.link;
    const ChamadasDeMovimento chamadas(sem_rename);
    Soltar("123.txt");
    Soltar("124.txt");
    const std::string verificacao = VerificarPastaDeTrabalho(pasta_);
    if (k.recusada)
      EXPECT_EQ(verificacao.rfind(mensagem, 0), 0u) << verificacao;
    else
      EXPECT_EQ(verificacao, "");
    EXPECT_EQ(ProcessarDisparos(ctx_), 2);
    EXPECT_EQ(ctx_.execucao->encerrar, "");
    EXPECT_EQ(chamadas_.size(), 2u);
    EXPECT_EQ(Resultado("123.txt").substr(0, 26), "NUMERO_NOTA=2026000000045\r");
    EXPECT_EQ(Resultado("124.txt").substr(0, 26), "NUMERO_NOTA=2026000000045\r");
    EXPECT_TRUE(ListFiles(geradas, "*").empty());
    EXPECT_TRUE(std::filesystem::is_empty(pasta_ + "XML/ANDAMENTO"));
  }
}

// A run of an earlier boot, whose pid may be anyone's now.
constexpr char kMorta[] = "execucao-999999-1-00000000-0000-0000-0000-000000000000";

// A full work folder: a claim cannot be recorded as this run's. A trigger
// goes back to its folder before anything is read for it (no lot number is
// taken); one that cannot go back (a trigger of its name dropped meanwhile),
// or a claim taken over from a run that died, stays with this run. Said
// once over the passes; once space returns each is sent once, counting this
// run among those that took it.
TEST_F(LoteDisparosTest, FullWorkFolderSendsNothingUntilTheClaimIsRecorded) {
  struct Case {
    const char* nome;
    int mortes;          // runs that died with it in hand; -1: a new trigger
    bool solto_de_novo;  // dropped again as it is claimed
    std::string aviso;
    int linhas;   // said over the full passes
    int tomadas;  // recorded when it goes out
  };
  const Case cases[] = {
      {"a new trigger goes back", -1, false,
       "não pôde ser marcado como em andamento e volta para a pasta", 1, 1},
      {"a new trigger that cannot go back", -1, true,
       "não pôde ser marcado como em andamento nem voltar para a pasta e fica em", 2, 1},
      {"taken over from a run that died twice", 2, false,
       "não pôde ser marcado como em andamento e fica em", 1, 3},
  };
  const std::string xml = pasta_ + "XML";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    NovaExecucao();
    const test::TmpfsMontado montagem(xml, "size=256k");
    if (!montagem.Montado()) GTEST_SKIP() << montagem.Motivo();
    for (const char* p : {"XML/GERADAS", "XML/PROCESSADAS", "XML/AUTORIZADAS", "XML/ANDAMENTO"})
      ForceDirectories(pasta_ + p);
    ASSERT_EQ(VerificarPastaDeTrabalho(pasta_), "");
    if (k.mortes < 0) {
      Soltar("123.txt");
    } else {
      PosseDisparo p;
      p.tomadas = k.mortes;
      GravarPosse(PosseDe(kMorta, "123.txt"), p);
    }
    // The drop comes right after the claim's move, empty on the full disk.
    std::string solto = k.solto_de_novo ? pasta_ + "XML/GERADAS/123.txt" : "";
    MoveCalls soltar_de_novo;
    soltar_de_novo.rename_no_replace = [&solto](const char* de, const char* para) {
      const int r = renameat2(AT_FDCWD, de, AT_FDCWD, para, RENAME_NOREPLACE);
      if (r == 0 && de == solto) {
        solto.clear();
        WriteFileBytes(de, "");
      }
      return r;
    };
    const ChamadasDeMovimento chamadas(soltar_de_novo);
    ASSERT_TRUE(test::EncherAte(xml + "/cheio"));
    for (int passe = 0; passe < 3; ++passe) EXPECT_EQ(ProcessarDisparos(ctx_), 1);
    EXPECT_TRUE(construidos_.empty());
    EXPECT_EQ(LinhasDoLog("Disparo 123.txt: " + k.aviso), 1);
    EXPECT_EQ(log_.size(), static_cast<size_t>(k.linhas));
    EXPECT_EQ(Ficou("123.txt"), k.mortes < 0);

    std::filesystem::remove(xml + "/cheio");
    std::vector<int> tomadas;
    durante_envio_ = [&] { tomadas.push_back(LerPosse(Posse("123.txt")).tomadas); };
    EXPECT_EQ(ProcessarDisparos(ctx_), 1);
    durante_envio_ = nullptr;
    EXPECT_EQ(tomadas, std::vector<int>{k.tomadas});
    EXPECT_EQ(Resultado("123.txt").substr(0, 26), "NUMERO_NOTA=2026000000045\r");
    EXPECT_FALSE(FileExists(Posse("123.txt")));
    // The drop of the same name is a trigger of its own, for the next pass.
    EXPECT_EQ(Ficou("123.txt"), k.solto_de_novo);
    EXPECT_EQ(ListFolders(xml + "/ANDAMENTO"), std::vector<std::string>{});
  }
}

// Claims left by a run that died (in its folder, or by an earlier version
// in the work folder itself): what each becomes at the next pass.
TEST_F(LoteDisparosTest, ClaimsLeftByARunThatDied) {
  struct Case {
    const char* nome;
    const char* disparo;
    const char* execucao;  // "": the work folder itself
    PosseDisparo posse;    // kTomado without runs: the trigger's own content stays
    bool ligado;           // its move by a link was cut: also in the trigger folder
    int envios;
    std::string resultado;
  };
  PosseDisparo tomado;
  PosseDisparo emissao{PosseDisparo::Fase::kEnviando, false, "77", "123", "", "", 1, {}};
  PosseDisparo cancelamento{
      PosseDisparo::Fase::kEnviando, true, "", "300", "2026000000045", "", 1, {}};
  PosseDisparo resultado{PosseDisparo::Fase::kResultado,
                         false,
                         "",
                         "",
                         "",
                         "NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\n",
                         0,
                         {}};
  PosseDisparo duas_vezes;
  duas_vezes.tomadas = 2;
  PosseDisparo tres_vezes;
  tres_vezes.tomadas = 3;
  const std::string confirmada =
      "NUMERO_NOTA=2026000000045\r\nRETORNO_ENVIO=AUTORIZADA\r\n"
      "LINKIMPRESSAO=https://nfse.exemplo/consulta?c=AB12\r\n"
      "PROTOCOLO_RETORNO=AB12-\xE7\r\nNOME_ARQ=nfse-123.xml\r\n";
  const Case cases[] = {
      {"claimed, nothing went out: handled", "123.txt", "", tomado, false, 1, confirmada},
      {"lot went out: never sent again", "124.txt", kMorta, emissao, false, 0,
       "ERRO_ENVIO_NFE=Execu\xE7\xE3o anterior interrompida durante o envio do lote 77 (RPS "
       "123), que pode ter chegado \xE0 prefeitura: confira na prefeitura se foi processado "
       "antes de soltar o disparo de novo\r\n"},
      {"cancellation went out: never sent again", "canc_300.txt", "", cancelamento, false, 0,
       "ERRO_ENVIO_NFE=Execu\xE7\xE3o anterior interrompida durante o envio do cancelamento da "
       "nota 2026000000045 (RPS 300), que pode ter chegado \xE0 prefeitura: confira na "
       "prefeitura se foi processado antes de soltar o disparo de novo\r\n"},
      // Killed between writing the result and releasing the claim: the
      // same outcome, not a new one.
      {"result kept: written as it was", "125.txt", kMorta, resultado, false, 0,
       "NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\n"},
      {"two runs died with it: handled", "126.txt", kMorta, duas_vezes, false, 1, confirmada},
      {"moved by a link, cut before the unlink: handled once", "128.txt", kMorta, tomado, true, 1,
       confirmada},
      {"three runs died with it: set aside", "127.txt", kMorta, tres_vezes, false, 0,
       "ERRO_ENVIO_NFE=O disparo foi deixado de lado porque o programa parou 3 vezes com ele em "
       "m\xE3os, sem nada enviado \xE0 prefeitura: confira os dados da nota antes de soltar o "
       "disparo de novo\r\n"},
  };
  for (const Case& k : cases) {
    const std::string posse = PosseDe(k.execucao, k.disparo);
    WriteFileBytes(posse, "conteúdo do disparo");
    if (k.posse.fase != PosseDisparo::Fase::kTomado || k.posse.tomadas > 0)
      GravarPosse(posse, k.posse);
    WriteFileBytes(pasta_ + "XML/PROCESSADAS/" + k.disparo, "ERRO_ENVIO_NFE=resultado velho\r\n");
    if (k.ligado) std::filesystem::create_hard_link(posse, pasta_ + "XML/GERADAS/" + k.disparo);
  }
  // Killed while writing a claim: its temporary file goes with its folder.
  ASSERT_TRUE(test::MortoAoGravar(PosseDe(kMorta, "129.txt")));
  EXPECT_EQ(ProcessarDisparos(ctx_), 7);
  for (const Case& k : cases) {
    const auto enviados =
        std::count_if(construidos_.begin(), construidos_.end(),
                      [&](const std::string& c) { return c.ends_with(k.disparo); });
    EXPECT_EQ(enviados, k.envios) << k.nome;
    EXPECT_EQ(Resultado(k.disparo), k.resultado) << k.nome;
    EXPECT_FALSE(FileExists(Posse(k.disparo))) << k.nome;
  }
  EXPECT_EQ(chamadas_.size(), 3u);
  EXPECT_EQ(LinhasDoLog("Disparo 127.txt: deixado de lado: o programa parou 3 vezes"), 1);
  // Nothing is left in the work folder, the dead run's folder included.
  EXPECT_TRUE(std::filesystem::is_empty(pasta_ + "XML/ANDAMENTO"));
  EXPECT_TRUE(std::filesystem::is_empty(pasta_ + "XML/GERADAS"));
  EXPECT_EQ(ProcessarDisparos(ctx_), 0);
}

// A claim of a gone run that a start answered, its line in the record
// among many (past the 4 MB an earlier version read), is only removed, where
// it lies: nothing built or sent, its result not written again. A record
// that cannot be read, or larger than the program reads, leaves it where it
// is, and says why.
TEST_F(LoteDisparosTest, AnsweredClaimIsRemovedWhereItLiesWhateverTheRecordHolds) {
  struct Case {
    const char* nome;
    size_t outras;  // lines of other claims before its own
    bool legivel;
    off_t tamanho = 0;  // made this long, a sparse file; 0: as written
  };
  const Case cases[] = {
      {"a short record", 0, true},
      {"past the old limit", 40000, true},
      {"a record that cannot be read", 0, false},
      {"past the limit", 0, false, off_t{300} << 20},
  };
  const std::string registro = pasta_ + "XML/ANDAMENTO/.vorn-nfse-respondidas";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    NovaExecucao();
    std::filesystem::remove_all(pasta_ + "XML/ANDAMENTO");
    const std::string posse = PosseDe(kMorta, "123.txt");
    WriteFileBytes(posse, "#vorn-nfse: tomado\r\nTOMADAS=1\r\n");
    std::string linhas;
    // Lines of an earlier version's claims sort first: the record is written
    // in order.
    for (size_t i = 0; i < k.outras; ++i)
      linhas += "00" + std::to_string(1000000 + i) + "/" + std::string(120, '0') + "\n";
    WriteFileBytes(registro, linhas);
    test::RegistrarPosseRespondida(pasta_, posse);
    if (k.outras > 0) {
      ASSERT_GT(std::filesystem::file_size(registro), size_t{4} << 20);
    }
    if (k.tamanho > 0) {
      ASSERT_EQ(truncate(registro.c_str(), k.tamanho), 0);
    } else if (!k.legivel) {
      ASSERT_TRUE(DeleteFile(registro));
      ForceDirectories(registro);
    }
    WriteFileBytes(pasta_ + "XML/PROCESSADAS/123.txt", "ERRO_ENVIO_NFE=respondido\r\n");

    EXPECT_EQ(ProcessarDisparos(ctx_), k.legivel ? 1 : 0);
    EXPECT_TRUE(construidos_.empty());
    EXPECT_EQ(Resultado("123.txt"), "ERRO_ENVIO_NFE=respondido\r\n");
    EXPECT_EQ(FileExists(posse), !k.legivel);
    // Never moved into this run's folder first.
    EXPECT_FALSE(DirectoryExists(PastaDaExecucao(pasta_)));
    EXPECT_EQ(LinhasDoLog("Disparo 123.txt: já respondido por um início anterior"),
              k.legivel ? 1 : 0);
    EXPECT_EQ(LinhasDoLog("O registro dos disparos em andamento já respondidos " + registro +
                          " não pode ser lido"),
              k.legivel ? 0 : 1);
    if (k.tamanho > 0) {
      EXPECT_EQ(LinhasDoLog("(o arquivo " + registro + " tem mais de 256 MB)"), 1);
    }
    std::filesystem::remove_all(registro);
  }
}

// The record a run keeps between its passes is read again once the file
// changed: removed, rewritten of the same size and modification time (a
// restore), made unreadable, in which case every pass leaves the claims
// where they are, never taking it for empty. Told by the answer written
// again, and by a line added to the kept record alone, which a read drops.
// (A record that is a link is never followed: see
// RecordAnotherUserCouldWriteDropsNoClaim.)
TEST_F(LoteDisparosTest, RecordKeptBetweenPassesIsReadAgainOnceItChanges) {
  const std::string registro = pasta_ + "XML/ANDAMENTO/.vorn-nfse-respondidas";
  // An entry named as a claim that cannot go: it stays, answered, and is
  // looked up at every pass.
  const std::string posse = PosseDe(kMorta, "1094.txt");
  const auto respondidas = [&] { return LinhasDoLog("Disparo 1094.txt: o disparo em andamento"); };
  // The file at `caminho` rewritten in place, its first byte changed (its
  // line no longer there), its size and modification time kept.
  const auto reescrever = [](const std::string& caminho) {
    FileIdentity antes;
    ASSERT_TRUE(FileIdentityOf(caminho, antes));
    const char primeiro = ReadFileBytes(caminho)[0];
    {
      std::fstream arquivo(caminho, std::ios::in | std::ios::out | std::ios::binary);
      arquivo.put(primeiro == '0' ? '1' : '0');
      ASSERT_TRUE(arquivo.good());
    }
    const timespec quando[2] = {{0, UTIME_OMIT},
                                {static_cast<time_t>(antes.modified_ns / 1000000000),
                                 static_cast<long>(antes.modified_ns % 1000000000)}};
    ASSERT_EQ(utimensat(AT_FDCWD, caminho.c_str(), quando, 0), 0);
    FileIdentity depois;
    ASSERT_TRUE(FileIdentityOf(caminho, depois));
    ASSERT_EQ(depois.inode, antes.inode);
    ASSERT_EQ(depois.size, antes.size);
    ASSERT_EQ(depois.modified_ns, antes.modified_ns);
  };
  struct Case {
    const char* nome;
    std::function<void()> mudar;
    int respondida;  // how many times the next passes answer it again
    int aviso;       // how many times they say the record cannot be read
  };
  const Case cases[] = {
      {"unchanged", [] {}, 0, 0},
      {"removed", [&] { ASSERT_TRUE(DeleteFile(registro)); }, 1, 0},
      {"rewritten in place without its line, of the same size and time",
       [&] { reescrever(registro); }, 1, 0},
      {"made a folder that cannot be read",
       [&] {
         ASSERT_TRUE(DeleteFile(registro));
         ForceDirectories(registro);
       },
       0, 1},
  };
  const std::string marca = "marca/da-memoria";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    NovaExecucao();
    std::filesystem::remove_all(pasta_ + "XML/ANDAMENTO");
    ForceDirectories(posse);
    WriteFileBytes(posse + "/x.txt", "x");
    test::RegistrarPosseRespondida(pasta_, posse);
    EXPECT_EQ(ProcessarDisparos(ctx_), 0);
    ASSERT_TRUE(ctx_.execucao->respondidas);
    ASSERT_TRUE(ctx_.execucao->respondidas->Adicionar(marca));
    k.mudar();
    for (int vez = 0; vez < 3; ++vez) EXPECT_EQ(ProcessarDisparos(ctx_), 0);
    EXPECT_EQ(respondidas(), k.respondida);
    EXPECT_EQ(LinhasDoLog("não pode ser lido"), k.aviso);
    const std::optional<Respondidas>& mantido = ctx_.execucao->respondidas;
    EXPECT_EQ(mantido && mantido->Contem(marca), k.respondida == 0 && k.aviso == 0);
    EXPECT_TRUE(DirectoryExists(posse));
    std::filesystem::remove_all(registro);
    DeleteFile(pasta_ + "XML/PROCESSADAS/1094.txt");
  }
}

// `passe` run in a thread, with a deadline that only guards against a hang:
// past it the FIFO at `fifo` is opened for writing, which frees an open
// that waits on it. False when it had to.
bool SemEsperar(const std::function<void()>& passe, const std::string& fifo = {}) {
  std::promise<void> feito;
  std::future<void> fim = feito.get_future();
  std::thread t([&] {
    passe();
    feito.set_value();
  });
  const bool no_prazo = fim.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
  if (!no_prazo && !fifo.empty()) close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
  t.join();
  return no_prazo;
}

// A gone run's claim that another user could have written (rewritten by
// them after a crash, or group-writable as an earlier version left it,
// taking the trigger's mode) is never taken for what it says: not for a
// result (a forged AUTORIZADA), nor for a trigger nothing of went out (a
// second send). Its result says it may have reached the municipality.
TEST_F(LoteDisparosTest, ClaimAnotherUserCouldHaveWrittenIsNeverSentNorTakenAsAResult) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega o arquivo a outro dono";
  PosseDisparo autorizada;
  autorizada.fase = PosseDisparo::Fase::kResultado;
  autorizada.resultado = "NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\n";
  PosseDisparo tomado;
  tomado.tomadas = 1;
  PosseDisparo enviando{PosseDisparo::Fase::kEnviando, false, "77", "123", "", "", 1, {}};
  struct Case {
    const char* nome;
    const char* disparo;
    PosseDisparo posse;
    uid_t dono;
    mode_t modo;
  };
  const Case cases[] = {
      {"a result, another user's", "123.txt", autorizada, test::kOutroUsuario, 0644},
      {"a result, group-writable", "124.txt", autorizada, 0, 0664},
      {"nothing went out, another user's", "125.txt", tomado, test::kOutroUsuario, 0644},
      {"nothing went out, group-writable", "126.txt", tomado, 0, 0664},
      {"going out, writable by others", "127.txt", enviando, 0, 0646},
  };
  for (const Case& k : cases) {
    const std::string posse = PosseDe(kMorta, k.disparo);
    GravarPosse(posse, k.posse);
    ASSERT_EQ(chown(posse.c_str(), k.dono, k.dono), 0);
    ASSERT_EQ(chmod(posse.c_str(), k.modo), 0);
  }
  EXPECT_EQ(ProcessarDisparos(ctx_), 5);
  EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  EXPECT_TRUE(construidos_.empty());
  EXPECT_TRUE(chamadas_.empty());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    EXPECT_EQ(Resultado(k.disparo),
              Utf8ToWindows1252("ERRO_ENVIO_NFE=O disparo em andamento deixado em " + pasta_ +
                                "XML/ANDAMENTO/" + kMorta +
                                " por uma execução interrompida pode ter sido alterado por outro "
                                "usuário, e nada diz se o lote ou o cancelamento dele foi "
                                "enviado, que pode ter chegado à prefeitura: nada dele é enviado "
                                "agora; confira na prefeitura se foi processado antes de soltar "
                                "o disparo de novo\r\n"));
    EXPECT_FALSE(FileExists(Posse(k.disparo)));
  }
}

// A record of answered claims that is not the program's (another user's,
// group-writable, a FIFO, another user's link to a record that names the
// claim) drops no claim: said once, it is not taken, and the gone run's
// claim is answered as it says (it was going out). No pass waits on the
// FIFO. The record is then the program's own, the link gone, what it led
// to untouched.
TEST_F(LoteDisparosTest, RecordAnotherUserCouldWriteDropsNoClaim) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega o arquivo a outro dono";
  const std::string registro = pasta_ + "XML/ANDAMENTO/.vorn-nfse-respondidas";
  const std::string fora = pasta_ + "fora";
  struct Case {
    const char* nome;
    std::function<void()> forjar;
    std::string por_que;
  };
  const Case cases[] = {
      {"another user's", [&] { ASSERT_EQ(chown(registro.c_str(), test::kOutroUsuario, 0), 0); },
       "pode ter sido alterado por outro usuário (é de " + std::to_string(test::kOutroUsuario) +
           ")"},
      {"group-writable", [&] { ASSERT_EQ(chmod(registro.c_str(), 0664), 0); },
       "pode ter sido alterado por outro usuário (o grupo ou outros podem alterá-lo)"},
      {"a FIFO",
       [&] {
         ASSERT_TRUE(DeleteFile(registro));
         ASSERT_EQ(mkfifo(registro.c_str(), 0600), 0);
       },
       "é um arquivo especial"},
      {"another user's link to a record naming the claim",
       [&] {
         std::filesystem::rename(registro, fora);
         std::filesystem::create_symlink(fora, registro);
         ASSERT_EQ(lchown(registro.c_str(), test::kOutroUsuario, test::kOutroUsuario), 0);
       },
       "é uma ligação"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    NovaExecucao();
    std::filesystem::remove_all(pasta_ + "XML/ANDAMENTO");
    DeleteFile(fora);
    DeleteFile(pasta_ + "XML/PROCESSADAS/123.txt");
    const std::string posse = PosseDe(kMorta, "123.txt");
    GravarPosse(posse, {PosseDisparo::Fase::kEnviando, false, "77", "123", "", "", 1, {}});
    test::RegistrarPosseRespondida(pasta_, posse);
    k.forjar();
    const std::string antes = FileExists(fora) ? ReadFileBytes(fora) : "";
    for (int vez = 0; vez < 2; ++vez)
      EXPECT_TRUE(SemEsperar([&] { ProcessarDisparos(ctx_); }, registro));
    EXPECT_TRUE(construidos_.empty());
    EXPECT_TRUE(Windows1252ToUtf8(Resultado("123.txt"))
                    .starts_with("ERRO_ENVIO_NFE=Execução anterior interrompida durante o envio "
                                 "do lote 77"));
    EXPECT_FALSE(FileExists(posse));
    EXPECT_EQ(LinhasDoLog("já respondido por um início anterior"), 0);
    EXPECT_EQ(LinhasDoLog(MensagemDeRegistroDesconsiderado(pasta_, k.por_que)), 1);
    if (!antes.empty()) {
      EXPECT_EQ(ReadFileBytes(fora), antes);
    }
  }
}

// A gone run's claim that a start answered ("nothing went out: drop it
// again") lies in a folder the program can change now (given to its user),
// beside one of the office's triggers that run claimed. A record another
// user could have written, found by the start or replaced while the run
// goes on, says nothing of what was answered: neither is sent, each gets a
// result saying why, and, recorded by the start, no later start or pass
// answers it again. With the program's own record the answered claim is
// only removed.
TEST_F(LoteDisparosTest, RecordAnotherUserCouldWriteSendsNoClaimAStartMayHaveAnswered) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega o arquivo a outro dono";
  const std::string registro = pasta_ + "XML/ANDAMENTO/.vorn-nfse-respondidas";
  const std::string respondido = "ERRO_ENVIO_NFE=solte o disparo de novo\r\n";
  const std::string depois = "ERRO_ENVIO_NFE=resultado do disparo solto de novo\r\n";
  const std::string em_duvida = Utf8ToWindows1252(
      "ERRO_ENVIO_NFE=O disparo em andamento deixado em " + pasta_ + "XML/ANDAMENTO/" + kMorta +
      " por uma execução interrompida pode já ter sido respondido ou enviado antes: o registro "
      "dos disparos em andamento já respondidos pode ter sido alterado por outro usuário, e nada "
      "diz se o lote ou o cancelamento dele foi enviado, que pode ter chegado à prefeitura: nada "
      "dele é enviado agora; confira na prefeitura se foi processado antes de soltar o disparo "
      "de novo\r\n");
  const auto de_outro = [&] { ASSERT_EQ(chown(registro.c_str(), test::kOutroUsuario, 0), 0); };
  struct Case {
    const char* nome;
    std::function<void()> forjar;  // none: the program's own record
    bool no_inicio;                // else replaced after the start
  };
  const Case cases[] = {
      {"the program's own", {}, true},
      {"another user's", de_outro, true},
      {"group-writable", [&] { ASSERT_EQ(chmod(registro.c_str(), 0664), 0); }, true},
      {"another user's, replaced while the run goes on", de_outro, false},
  };
  PosseDisparo tomado;
  tomado.tomadas = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    NovaExecucao();
    std::filesystem::remove_all(pasta_ + "XML/ANDAMENTO");
    std::vector<std::string> disparos = {"123.txt"};
    const std::string posse = PosseDe(kMorta, "123.txt");
    GravarPosse(posse, tomado);
    test::RegistrarPosseRespondida(pasta_, posse);
    if (k.forjar) {
      disparos.push_back("124.txt");
      WriteFileBytes(PosseDe(kMorta, "124.txt"), "conteúdo do disparo");
    }
    for (const std::string& d : disparos)
      WriteFileBytes(pasta_ + "XML/PROCESSADAS/" + d, respondido);
    std::vector<std::string> avisos;
    const auto iniciar = [&] {
      return VerificarExecucoesEncerradas(pasta_, {}, {},
                                          [&](const std::string& a) { avisos.push_back(a); });
    };
    if (k.forjar && k.no_inicio) k.forjar();
    EXPECT_EQ(iniciar(), "");
    if (k.forjar && k.no_inicio) {
      // Said and recorded; a second start answers neither again.
      ASSERT_EQ(avisos.size(), 2u);
      EXPECT_NE(avisos[1].find("não são retomados nem enviados"), std::string::npos) << avisos[1];
      for (const std::string& d : disparos) {
        EXPECT_EQ(Resultado(d), em_duvida) << d;
        EXPECT_TRUE(test::PosseRespondida(pasta_, PosseDe(kMorta, d))) << d;
        WriteFileBytes(pasta_ + "XML/PROCESSADAS/" + d, depois);
      }
      EXPECT_EQ(iniciar(), "");
      EXPECT_EQ(avisos.size(), 2u);
    } else {
      EXPECT_TRUE(avisos.empty());
    }
    if (k.forjar && !k.no_inicio) k.forjar();
    for (int vez = 0; vez < 2; ++vez) ProcessarDisparos(ctx_);
    EXPECT_TRUE(construidos_.empty());
    EXPECT_TRUE(chamadas_.empty());
    for (const std::string& d : disparos) {
      EXPECT_EQ(Resultado(d), !k.forjar ? respondido : k.no_inicio ? depois : em_duvida) << d;
      EXPECT_FALSE(FileExists(PosseDe(kMorta, d))) << d;
    }
    EXPECT_EQ(LinhasDoLog("já respondido por um início anterior"),
              k.no_inicio ? static_cast<int>(disparos.size()) : 0);
    std::filesystem::remove_all(registro);
  }
}

// Entries named as claims in the folder of a gone run, or in the work folder
// itself, that are no regular file: a link, never followed (to another's
// record, to a device), a FIFO, a folder. Each gets one result saying so,
// nothing read or sent, and goes; a folder that is not empty stays, recorded
// as answered, and no later pass or run answers it again. One a start
// already answered is only removed. A trigger dropped as a link to a
// regular file is still taken, its mark replacing the link.
TEST_F(LoteDisparosTest, ClaimThatIsNoFileIsAnsweredOnceAndNeverRead) {
  const std::string privado = pasta_ + "privado";
  const std::string registro = "#vorn-nfse: resultado\r\nNUMERO_NOTA=1\r\n";
  WriteFileBytes(privado, registro);
  using Fazer = std::function<void(const std::string&)>;
  const auto ligar = [](const std::string& alvo) -> Fazer {
    return [alvo](const std::string& c) { std::filesystem::create_symlink(alvo, c); };
  };
  const auto pasta = [](bool cheia) -> Fazer {
    return [cheia](const std::string& c) {
      ForceDirectories(c);
      if (cheia) WriteFileBytes(c + "/x.txt", "x");
    };
  };
  struct Case {
    const char* nome;
    const char* execucao;  // "": the work folder itself
    Fazer fazer;
    const char* o_que;
    bool fica;        // stays, answered
    bool respondida;  // by a start before
  };
  const Case cases[] = {
      {"1090.txt", kMorta, ligar(privado), "é uma ligação", false, false},
      {"1091.txt", kMorta, ligar("/dev/zero"), "é uma ligação", false, false},
      {"1092.txt", kMorta, [](const std::string& c) { mkfifo(c.c_str(), 0644); },
       "é um arquivo especial", false, false},
      {"1093.txt", kMorta, pasta(false), "é uma pasta", false, false},
      {"1094.txt", kMorta, pasta(true), "é uma pasta", true, false},
      {"1095.txt", "", ligar(privado), "é uma ligação", false, false},
      {"1096.txt", kMorta, ligar(privado), "é uma ligação", false, true},
  };
  const auto caminho = [&](const Case& k) {
    return pasta_ + "XML/ANDAMENTO" + (*k.execucao ? "/" + std::string(k.execucao) : "") + "/" +
           k.nome;
  };
  for (const Case& k : cases) {
    PosseDe(k.execucao, "");
    k.fazer(caminho(k));
    if (k.respondida) test::RegistrarPosseRespondida(pasta_, caminho(k));
  }
  WriteFileBytes(pasta_ + "disparo", "#vorn-nfse: tomado\r\nTOMADAS=2\r\n");
  std::filesystem::create_symlink(pasta_ + "disparo", pasta_ + "XML/GERADAS/123.txt");

  EXPECT_EQ(ProcessarDisparos(ctx_), 1);
  EXPECT_EQ(construidos_, std::vector<std::string>{"E:123.txt"});
  EXPECT_NE(Resultado("123.txt").find("RETORNO_ENVIO=AUTORIZADA"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(pasta_ + "disparo"), "#vorn-nfse: tomado\r\nTOMADAS=2\r\n");
  EXPECT_EQ(ReadFileBytes(privado), registro);
  const std::string processadas = pasta_ + "XML/PROCESSADAS/";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::exists(fs::symlink_status(caminho(k))), k.fica);
    EXPECT_EQ(test::PosseRespondida(pasta_, caminho(k)), k.fica);
    EXPECT_EQ(LinhasDoLog("Disparo " + std::string(k.nome) + ": o disparo em andamento " +
                          caminho(k) + " de uma execução encerrada não é um arquivo comum (" +
                          k.o_que + ") e não é enviado: o arquivo de resultado diz por quê"),
              k.respondida ? 0 : 1);
    if (k.respondida) {
      EXPECT_FALSE(FileExists(processadas + k.nome));
      continue;
    }
    EXPECT_EQ(Resultado(k.nome),
              Utf8ToWindows1252("ERRO_ENVIO_NFE=O disparo em andamento deixado em " +
                                ExtractFileDir(caminho(k)) +
                                " por uma execução encerrada não é um arquivo comum (" + k.o_que +
                                "), e nada dele é lido nem enviado à prefeitura: solte o "
                                "disparo de novo\r\n"));
    ASSERT_TRUE(DeleteFile(processadas + k.nome));
  }
  // Nothing answered again: by this run, by the next, after a start.
  EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  NovaExecucao();
  EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  EXPECT_EQ(VerificarExecucoesEncerradas(pasta_), "");
  NovaExecucao();
  EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  EXPECT_EQ(ListFiles(processadas, "*"), std::vector<std::string>{"123.txt"});
  EXPECT_TRUE(test::PosseRespondida(pasta_, caminho(cases[4])));
  EXPECT_TRUE(log_.empty());
}

// The folder of a run that still runs (here the test's parent, another
// instance whose lock file was deleted): its claim stays with it, said
// once, never built or sent.
TEST_F(LoteDisparosTest, ClaimOfARunningRunStaysWithIt) {
  const std::string pai = std::to_string(getppid());
  std::string stat = ReadFileBytes("/proc/" + pai + "/stat");
  stat = stat.substr(stat.rfind(')') + 2);
  std::vector<std::string> campos;
  for (size_t i = 0; i < stat.size();) {
    const size_t fim = std::min(stat.find(' ', i), stat.size());
    campos.push_back(stat.substr(i, fim - i));
    i = fim + 1;
  }
  ASSERT_GT(campos.size(), 19u);
  std::string boot = ReadFileBytes("/proc/sys/kernel/random/boot_id");
  boot = boot.substr(0, boot.find('\n'));
  const std::string viva = "execucao-" + pai + "-" + campos[19] + "-" + boot;
  PosseDisparo tomado;
  tomado.tomadas = 1;
  GravarPosse(PosseDe(viva, "123.txt"), tomado);
  int perguntas = 0;  // to the databases: nothing here can be taken
  ctx_.bancos_disponiveis = [&] { return ++perguntas > 0; };
  for (int passe = 0; passe < 3; ++passe) EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  EXPECT_EQ(perguntas, 0);
  EXPECT_TRUE(construidos_.empty());
  EXPECT_TRUE(FileExists(PosseDe(viva, "123.txt")));
  EXPECT_EQ(LinhasDoLog("Disparo 123.txt: está em mãos de outra execução do programa (pid " + pai +
                        "), que segue com ele, e não é tomado"),
            1);
}

// Empty folders named as gone runs, by the thousand (a user who may write
// the work folder made them): a pass looks at a part of them within its
// time and takes the trigger; the passes go on from the last looked at
// until none is left, a real gone run's claim among them taken over at its
// turn, and how many there are is said once. A stop is asked between
// folders: it leaves the rest, and the trigger, for later.
TEST_F(LoteDisparosTest, GoneRunFoldersInNumbersGoAPartPerPassTheTriggersBetween) {
  constexpr int kVazias = 3000;
  const std::string andamento = pasta_ + "XML/ANDAMENTO/";
  const auto criar = [&] {
    for (int i = 0; i < kVazias; ++i)
      std::filesystem::create_directories(andamento + "execucao-" + std::to_string(900000 + i) +
                                          "-1-00000000-0000-0000-0000-000000000000");
  };
  const auto restantes = [&] { return ListFolders(andamento).size(); };
  // Each look at the clock a millisecond later: a pass's time is told by
  // its own work, never the machine's.
  auto agora = std::chrono::steady_clock::now();
  ctx_.relogio = [&agora] { return agora += std::chrono::milliseconds(1); };
  const std::string linha = "A pasta " + andamento.substr(0, andamento.size() - 1) + " tem " +
                            std::to_string(kVazias + 1) +
                            " pastas, mais do que uma passada examina";

  criar();
  PosseDisparo tomado;
  tomado.tomadas = 1;
  GravarPosse(PosseDe(kMorta, "123.txt"), tomado);
  Soltar("1.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 1);
  EXPECT_FALSE(Ficou("1.txt"));
  EXPECT_GT(restantes(), 1u);
  EXPECT_EQ(LinhasDoLog(linha), 1) << (log_.empty() ? "" : log_[0]);
  for (int passe = 0; passe < 100 && restantes() > 0; ++passe) ProcessarDisparos(ctx_);
  EXPECT_EQ(restantes(), 0u);
  EXPECT_EQ(Resultado("123.txt").substr(0, 26), "NUMERO_NOTA=2026000000045\r");
  EXPECT_EQ(construidos_, (std::vector<std::string>{"E:1.txt", "E:123.txt"}));
  EXPECT_EQ(LinhasDoLog(linha), 1);

  criar();
  Soltar("2.txt");
  int perguntas = 0;
  EXPECT_EQ(ProcessarDisparos(ctx_, [&] { return ++perguntas < 5; }), 0);
  EXPECT_EQ(perguntas, 5);
  EXPECT_GE(restantes(), static_cast<size_t>(kVazias - 4));
  EXPECT_TRUE(Ficou("2.txt"));
}

// A gone run's folder of another user that the program may not change or
// list (a run of another machine whose share shows its files so, root's
// run): each pass's line for it names the fix that keeps what went out,
// giving the folder to the program's user with its command, never its
// removal first; the claim stays where it lies.
TEST_F(LoteDisparosTest, GoneRunsFolderOfAnotherUserIsSaidWithTheFixThatKeepsIt) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root faz uma pasta de outro usuário";
  struct Case {
    const char* nome;
    mode_t modo;        // of the gone run's folder
    std::string linha;  // from the folder's path on
  };
  const std::string eu = getpwuid(0) != nullptr ? getpwuid(0)->pw_name : "0";
  const std::string morta = pasta_ + "XML/ANDAMENTO/" + kMorta;
  const std::string conserto =
      ": se ela é de uma execução do programa em outra máquina ou de outro usuário, dê a pasta ao "
      "usuário do programa com o root (chown -R " +
      eu + " " + morta + "): o programa então retoma os disparos em andamento nela";
  const Case cases[] = {
      {"its claim cannot be taken over", 0755,
       "/123.txt (Permission denied); a pasta " + morta +
           " não pode ser alterada pelo programa (Permission denied)" + conserto},
      {"it cannot be listed", 0700,
       " de uma execução encerrada não pôde ser listada (Permission denied): os disparos em "
       "andamento que tiver esperam, e as próximas passadas a listam de novo; " +
           conserto.substr(2)},
  };
  const uid_t outro = test::kOutroUsuario;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    NovaExecucao();
    PosseDisparo tomado;
    tomado.tomadas = 1;
    const std::string posse = PosseDe(kMorta, "123.txt");
    GravarPosse(posse, tomado);
    ASSERT_EQ(chown(posse.c_str(), outro, outro), 0);
    ASSERT_EQ(chmod(posse.c_str(), 0600), 0);
    ASSERT_EQ(chown(morta.c_str(), outro, outro), 0);
    ASSERT_EQ(chmod(morta.c_str(), k.modo), 0);
    {
      const test::SemContornoDePermissoes sem_contorno;
      for (int passe = 0; passe < 3; ++passe) ProcessarDisparos(ctx_);
    }
    EXPECT_EQ(LinhasDoLog(morta + k.linha), 1) << (log_.empty() ? "" : log_.back());
    EXPECT_EQ(LinhasDoLog("remova a pasta"), 0);
    EXPECT_TRUE(FileExists(posse));
    EXPECT_TRUE(construidos_.empty());
    std::filesystem::remove_all(morta);
  }
}

// A folder of the pass that cannot be listed (no descriptor left, a share
// that fails) is no empty folder: its line is said once, with the
// system's reason, while it fails; what lies there stays (a trigger, a gone
// run's claim) and is taken once it lists again. A gone run's folder not
// listed holds no trigger of the trigger folder.
TEST_F(LoteDisparosTest, FolderThatCannotBeListedIsSaidAndItsEntriesWait) {
  if (geteuid() != 0) GTEST_SKIP() << "o compartilhamento de teste precisa do root";
  const std::string servidor = pasta_ + "servidor", ponto = pasta_ + "share";
  test::CompartilhamentoFalho share(servidor, ponto);
  if (!share.Montado()) GTEST_SKIP() << share.Motivo();
  pasta_ = ponto + "/programa/";
  for (const char* p : {"XML/GERADAS", "XML/PROCESSADAS", "XML/AUTORIZADAS", "XML/CANCELADAS"})
    ASSERT_TRUE(ForceDirectories(pasta_ + p));
  ctx_.pasta_programa = pasta_;
  struct Case {
    const char* nome;
    std::string relativo;  // to the mount: the folder whose listing fails
    int erro;
    std::string linha;
    bool disparo_segue;  // the trigger is taken while it fails
  };
  const std::string andamento = pasta_ + "XML/ANDAMENTO";
  const std::string minha = PastaDaExecucao(pasta_);
  const Case cases[] = {
      {"trigger folder, no descriptor left", "programa/XML/GERADAS", EMFILE,
       "A pasta " + pasta_ +
           "XML/GERADAS não pôde ser listada (Too many open files): o que "
           "houver nela espera, e a próxima passada a lista de novo",
       false},
      {"trigger folder, share away", "programa/XML/GERADAS", EIO,
       "A pasta " + pasta_ + "XML/GERADAS não pôde ser listada (Input/output error)", false},
      {"the run's own folder, no descriptor left",
       "programa/XML/ANDAMENTO/" + ExtractFileName(minha), EMFILE,
       "A pasta " + minha +
           " não pôde ser listada (Too many open files): o que houver nela espera, e a próxima "
           "passada a lista de novo",
       false},
      {"gone run's folder, no descriptor left", std::string("programa/XML/ANDAMENTO/") + kMorta,
       EMFILE,
       "A pasta " + andamento + "/" + kMorta +
           " de uma execução encerrada não pôde ser listada (Too many open files): os disparos "
           "em andamento que tiver esperam, e as próximas passadas a listam de novo",
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nome);
    NovaExecucao();
    const std::string disparo = std::to_string(100 + ++n) + ".txt";
    const std::string posse = std::to_string(200 + n) + ".txt";
    PosseDisparo tomado;
    tomado.tomadas = 1;
    GravarPosse(PosseDe(kMorta, posse), tomado);
    // Made for a claim: there when a pass lists it.
    ASSERT_TRUE(ForceDirectories(minha));
    Soltar(disparo);
    share.FalharArquivo(c.relativo, c.erro);
    for (int passe = 0; passe < 3; ++passe) ProcessarDisparos(ctx_);
    EXPECT_EQ(LinhasDoLog(c.linha), 1) << (log_.empty() ? "" : log_.back());
    EXPECT_EQ(!FileExists(servidor + "/programa/XML/GERADAS/" + disparo), c.disparo_segue);
    EXPECT_TRUE(FileExists(servidor + "/programa/XML/ANDAMENTO/" + kMorta + "/" + posse));
    share.Restaurar();
    for (int passe = 0; passe < 3; ++passe) ProcessarDisparos(ctx_);
    EXPECT_EQ(Resultado(disparo).substr(0, 26), "NUMERO_NOTA=2026000000045\r");
    EXPECT_EQ(Resultado(posse).substr(0, 26), "NUMERO_NOTA=2026000000045\r");
    EXPECT_EQ(construidos_.size(), 2u);
    EXPECT_EQ(LinhasDoLog(c.linha), 1);
  }
}

// Another user's file, link or folder (not empty) put at this run's
// folder's name before each trigger, ten times over, and one at the name the
// program would move a folder to first: each is taken away, the folder moved
// aside whole, each said once naming its owner, and every trigger answered;
// what stood at the first aside name stays as it was.
TEST_F(LoteDisparosTest, AnotherUsersAtTheRunFolderNameEveryTimeHoldsNoTrigger) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root faz um arquivo de outro usuário";
  enum class Planta { kPasta, kArquivo, kLigacao };
  // Theirs at the first aside name beforehand.
  enum class Primeiro { kNada, kPasta, kPastaVazia, kArquivo };
  struct Case {
    const char* nome;
    Planta planta;
    Primeiro primeiro;
    std::string linha;  // after "Havia "
  };
  const Case cases[] = {
      {"a folder, ten times", Planta::kPasta, Primeiro::kNada, "uma pasta"},
      {"a folder, its first aside name taken in advance", Planta::kPasta, Primeiro::kPasta,
       "uma pasta"},
      {"a folder, an empty folder at its first aside name", Planta::kPasta, Primeiro::kPastaVazia,
       "uma pasta"},
      {"a folder, a file at its first aside name", Planta::kPasta, Primeiro::kArquivo, "uma pasta"},
      {"a file, ten times", Planta::kArquivo, Primeiro::kNada, "um arquivo"},
      {"a link, ten times", Planta::kLigacao, Primeiro::kNada, "uma ligação"},
  };
  constexpr int kVezes = 10;
  const std::string andamento = pasta_ + "XML/ANDAMENTO";
  const std::string minha = PastaDaExecucao(pasta_);
  const uid_t outro = test::kOutroUsuario;
  const std::string dono = getpwuid(outro) ? getpwuid(outro)->pw_name : std::to_string(outro);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nome);
    NovaExecucao();
    std::filesystem::remove_all(andamento);
    ASSERT_TRUE(ForceDirectories(andamento));
    const testing::AsideNamesInTurn em_sequencia;
    // The first name drawn: the run's part and the first random part.
    const std::string primeiro = andamento + "/.vorn-nfse-afastada-" + ThisProcessIdentity() + "-" +
                                 testing::AsideNamesInTurn::Part(1);
    struct stat antes {};
    if (c.primeiro == Primeiro::kArquivo) {
      WriteFileBytes(primeiro, "antes");
    } else if (c.primeiro != Primeiro::kNada) {
      ASSERT_EQ(mkdir(primeiro.c_str(), 0755), 0);
      if (c.primeiro == Primeiro::kPasta) WriteFileBytes(primeiro + "/deles", "antes");
    }
    if (c.primeiro != Primeiro::kNada) {
      ASSERT_EQ(chown(primeiro.c_str(), outro, outro), 0);
      ASSERT_EQ(lstat(primeiro.c_str(), &antes), 0);
    }
    for (int vez = 0; vez < kVezes; ++vez) {
      SCOPED_TRACE(vez);
      const std::string marca = "plantio " + std::to_string(vez);
      if (c.planta == Planta::kPasta) {
        ASSERT_EQ(mkdir(minha.c_str(), 0755), 0);
        WriteFileBytes(minha + "/999.txt", marca);
        ASSERT_EQ(chown((minha + "/999.txt").c_str(), outro, outro), 0);
      } else if (c.planta == Planta::kArquivo) {
        WriteFileBytes(minha, marca);
      } else {
        ASSERT_EQ(symlink(pasta_.c_str(), minha.c_str()), 0);
      }
      ASSERT_EQ(lchown(minha.c_str(), outro, outro), 0);
      const std::string disparo = std::to_string(300 + ++n) + ".txt";
      Soltar(disparo);
      ProcessarDisparos(ctx_);
      ASSERT_TRUE(FileExists(pasta_ + "XML/PROCESSADAS/" + disparo)) << log_.back();
      EXPECT_EQ(Resultado(disparo).substr(0, 26), "NUMERO_NOTA=2026000000045\r");
      EXPECT_EQ(LinhasDoLog("Havia " + c.linha + " de outro usuário (" + dono + ") em " + minha +
                            ", o nome da pasta desta execução: o que estava "
                            "ali foi "),
                vez + 1);
    }
    EXPECT_EQ(construidos_.size(), static_cast<size_t>(kVezes));
    // Said when moved, never again as a folder of no run.
    EXPECT_EQ(LinhasDoLog(".vorn-nfse-afastada-"), c.planta == Planta::kPasta ? kVezes : 0);
    // Each folder of theirs kept whole, under a name of its own.
    std::multiset<std::string> afastadas;
    for (const std::string& p : ListFolders(andamento)) {
      if (!p.starts_with(".vorn-nfse-afastada-")) continue;
      const std::string pasta = andamento + "/" + p;
      afastadas.insert(FileExists(pasta + "/999.txt") ? ReadFileBytes(pasta + "/999.txt")
                       : FileExists(pasta + "/deles") ? ReadFileBytes(pasta + "/deles")
                                                      : "(vazia)");
    }
    std::multiset<std::string> esperadas;
    if (c.primeiro == Primeiro::kPasta) esperadas.insert("antes");
    if (c.primeiro == Primeiro::kPastaVazia) esperadas.insert("(vazia)");
    for (int vez = 0; c.planta == Planta::kPasta && vez < kVezes; ++vez)
      esperadas.insert("plantio " + std::to_string(vez));
    EXPECT_EQ(afastadas, esperadas);
    if (c.primeiro != Primeiro::kNada) {
      struct stat depois {};
      ASSERT_EQ(lstat(primeiro.c_str(), &depois), 0);
      EXPECT_EQ(depois.st_ino, antes.st_ino);
      EXPECT_EQ(depois.st_uid, outro);
    }
    if (c.primeiro == Primeiro::kArquivo) {
      EXPECT_EQ(ReadFileBytes(primeiro), "antes");
    }
  }
}

// Root without CAP_FOWNER while it lives: another user's entry in a folder
// with the sticky bit stays where it is, as for any user but the folder's.
class SemCapFowner {
 public:
  SemCapFowner() {
    ok_ = syscall(SYS_capget, &cabecalho_, antes_) == 0;
    if (!ok_) return;
    __user_cap_data_struct sem[2] = {antes_[0], antes_[1]};
    sem[0].effective &= ~(1u << CAP_FOWNER);
    ok_ = syscall(SYS_capset, &cabecalho_, sem) == 0;
  }
  ~SemCapFowner() {
    if (ok_) syscall(SYS_capset, &cabecalho_, antes_);
  }
  SemCapFowner(const SemCapFowner&) = delete;
  SemCapFowner& operator=(const SemCapFowner&) = delete;
  bool Ok() const { return ok_; }

 private:
  __user_cap_header_struct cabecalho_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct antes_[2]{};
  bool ok_ = false;
};

// Another user's folder at this run's folder's name in a work folder of
// theirs with the sticky bit cannot be taken away: said once, naming its
// owner and what to do; the trigger waits, and nothing of theirs there is
// taken for the run's claims. Once it is gone, the trigger is answered.
TEST_F(LoteDisparosTest, AnotherUsersAtTheRunFolderNameUnderTheStickyBitIsSaidWithItsFix) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root faz uma pasta de outro usuário";
  const uid_t outro = test::kOutroUsuario;
  const std::string dono = getpwuid(outro) ? getpwuid(outro)->pw_name : std::to_string(outro);
  const std::string andamento = pasta_ + "XML/ANDAMENTO";
  const std::string minha = PastaDaExecucao(pasta_);
  ASSERT_TRUE(ForceDirectories(andamento));
  ASSERT_EQ(chown(andamento.c_str(), outro, outro), 0);
  ASSERT_EQ(chmod(andamento.c_str(), 01777), 0);
  ASSERT_EQ(mkdir(minha.c_str(), 0755), 0);
  WriteFileBytes(minha + "/999.txt", "deles");
  ASSERT_EQ(chown((minha + "/999.txt").c_str(), outro, outro), 0);
  ASSERT_EQ(chown(minha.c_str(), outro, outro), 0);
  Soltar("123.txt");
  const std::string linha =
      "Havia uma pasta de outro usuário (" + dono + ") em " + minha +
      ", o nome da pasta desta execução, e o programa não pôde tirar dali o que estava "
      "(Operation not permitted): os disparos esperam até que saia; remova-o com o usuário " +
      dono + " ou com o root, ou tire da pasta " + andamento +
      " o bit de restrição (chmod o-t), que impede o programa de tirar o que é de outro usuário";
  {
    SemCapFowner sem;
    ASSERT_TRUE(sem.Ok());
    for (int passe = 0; passe < 3; ++passe) ProcessarDisparos(ctx_);
  }
  EXPECT_EQ(LinhasDoLog(linha), 1) << (log_.empty() ? "" : log_.back());
  EXPECT_TRUE(Ficou("123.txt"));
  EXPECT_TRUE(construidos_.empty());
  ASSERT_TRUE(FileExists(minha + "/999.txt"));
  EXPECT_EQ(ReadFileBytes(minha + "/999.txt"), "deles");
  EXPECT_FALSE(FileExists(pasta_ + "XML/PROCESSADAS/999.txt"));
  std::filesystem::remove_all(minha);
  ProcessarDisparos(ctx_);
  EXPECT_EQ(Resultado("123.txt").substr(0, 26), "NUMERO_NOTA=2026000000045\r");
  EXPECT_EQ(LinhasDoLog(linha), 1);
}

// The claim says the lot is going out before the operation is called, with
// what the office needs to look it up.
TEST_F(LoteDisparosTest, ClaimIsMarkedBeforeTheSend) {
  std::vector<PosseDisparo> vistas;
  durante_envio_ = [&] { vistas.push_back(LerPosse(Posse(disparo_atual()))); };
  Soltar("123.txt");
  Soltar("canc_300.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 2);
  ASSERT_EQ(vistas.size(), 2u);
  EXPECT_EQ(vistas[0].fase, PosseDisparo::Fase::kEnviando);
  EXPECT_FALSE(vistas[0].cancelamento);
  EXPECT_EQ(vistas[0].lote, "77");
  EXPECT_EQ(vistas[0].rps, "123");
  EXPECT_EQ(vistas[1].fase, PosseDisparo::Fase::kEnviando);
  EXPECT_TRUE(vistas[1].cancelamento);
  EXPECT_EQ(vistas[1].nota, "2026000000045");
  EXPECT_EQ(vistas[1].rps, "123");
}

// The claim takes the first drop; the second stays and is a new trigger of
// the next pass, whose result replaces the first one's.
TEST_F(LoteDisparosTest, SameNameDroppedWhileInHandWaitsForTheNextPass) {
  durante_envio_ = [&] {
    if (chamadas_.size() == 1) Soltar("123.txt");
  };
  Soltar("123.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 1);
  EXPECT_TRUE(Ficou("123.txt"));
  EXPECT_EQ(Resultado("123.txt").substr(0, 26), "NUMERO_NOTA=2026000000045\r");
  roteiro_["123.txt"] = Com(kFalhar, "segunda vez");
  EXPECT_EQ(ProcessarDisparos(ctx_), 1);
  EXPECT_EQ(Resultado("123.txt"), "ERRO_ENVIO_NFE=segunda vez\r\n");
  EXPECT_EQ(chamadas_.size(), 2u);
}

// A new drop beside a claim of the same name that went out: the claim gets
// its result first, the drop waits for the next pass.
TEST_F(LoteDisparosTest, NewDropBesideAClaimThatWentOutWaitsForTheNextPass) {
  GravarPosse(PosseDe(kMorta, "123.txt"),
              {PosseDisparo::Fase::kEnviando, false, "77", "123", "", "", 1, {}});
  Soltar("123.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 1);
  EXPECT_TRUE(chamadas_.empty());
  EXPECT_TRUE(Ficou("123.txt"));
  EXPECT_NE(Resultado("123.txt").find("interrompida"), std::string::npos);
  EXPECT_EQ(ProcessarDisparos(ctx_), 1);
  EXPECT_EQ(chamadas_.size(), 1u);
  EXPECT_EQ(Resultado("123.txt").substr(0, 26), "NUMERO_NOTA=2026000000045\r");
}

// A trigger that cannot be claimed is never sent, and said once.
TEST_F(LoteDisparosTest, TriggerThatCannotBeClaimedIsNeverSent) {
  int perguntas = 0;  // to the databases, asked only for what can be taken
  ctx_.bancos_disponiveis = [&] { return ++perguntas > 0; };
  Soltar("123.txt");
  const std::string geradas = pasta_ + "XML/GERADAS";
  ASSERT_EQ(chmod(geradas.c_str(), 0555), 0);
  {
    test::SemContornoDePermissoes sem;
    for (int passe = 0; passe < 3; ++passe) EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  }
  chmod(geradas.c_str(), 0755);
  EXPECT_TRUE(construidos_.empty());
  EXPECT_EQ(LinhasDoLog("Disparo 123.txt: não pôde ser tomado"), 1);
  EXPECT_TRUE(Ficou("123.txt"));
  EXPECT_EQ(perguntas, 0);
  EXPECT_EQ(ProcessarDisparos(ctx_), 1);
  EXPECT_EQ(chamadas_.size(), 1u);
  EXPECT_EQ(perguntas, 1);
}

// A trigger the program may not move while its folder allows it (the
// immutable attribute, or a share's access list, whose move gives EACCES):
// its result says why, once, and the databases are not asked for it while
// it stays as it is; once it may move it is taken like any other.
TEST_F(LoteDisparosTest, TriggerRefusedToTheProgramGetsOneResultSayingWhy) {
  const std::string disparo = pasta_ + "XML/GERADAS/123.txt";
  const auto imutavel = [&](bool sim) { return test::DefinirImutavel(disparo, sim); };
  bool lista_de_acesso = false;
  MoveCalls pela_lista;
  pela_lista.rename_no_replace = [&](const char* de, const char* para) {
    if (lista_de_acesso && EndsText("GERADAS/123.txt", de)) return (errno = EACCES), -1;
    return renameat2(AT_FDCWD, de, AT_FDCWD, para, RENAME_NOREPLACE);
  };
  const ChamadasDeMovimento chamadas(pela_lista);
  struct Case {
    const char* nome;
    std::function<bool(bool)> recusar;
    const char* erro;
  };
  const Case cases[] = {
      {"a share's access list", [&](bool sim) { return lista_de_acesso = sim, true; },
       "Permission denied"},
      {"the immutable attribute", imutavel, "Operation not permitted"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    NovaExecucao();
    int perguntas = 0;
    ctx_.bancos_disponiveis = [&] { return ++perguntas > 0; };
    Soltar("123.txt");
    if (!k.recusar(true))
      GTEST_SKIP() << "o atributo imutável pede o root e um sistema de arquivos que o tenha";
    FileIdentity recusado;
    ASSERT_TRUE(FileIdentityOf(disparo, recusado));
    const std::string resultado =
        std::string("ERRO_ENVIO_NFE=O disparo n\xE3o p\xF4") + "de ser tomado para o envio (" +
        k.erro +
        ") e fica na pasta de disparos, sem nada enviado \xE0 prefeitura: d\xEA ao usu\xE1rio "
        "do programa permiss\xE3o para mov\xEA-lo\r\n";
    EXPECT_EQ(ProcessarDisparos(ctx_), 0);
    ASSERT_TRUE(FileExists(pasta_ + "XML/PROCESSADAS/123.txt"));
    EXPECT_EQ(Resultado("123.txt"), resultado);
    EXPECT_EQ(perguntas, 1);
    // Taken away by the office: not written again while the trigger stays.
    ASSERT_TRUE(DeleteFile(pasta_ + "XML/PROCESSADAS/123.txt"));
    for (int passe = 0; passe < 3; ++passe) EXPECT_EQ(ProcessarDisparos(ctx_), 0);
    EXPECT_FALSE(FileExists(pasta_ + "XML/PROCESSADAS/123.txt"));
    EXPECT_EQ(perguntas, 1);
    EXPECT_EQ(LinhasDoLog("Disparo 123.txt: n\u00e3o p\u00f4de ser tomado"), 1);
    EXPECT_TRUE(construidos_.empty());
    ASSERT_TRUE(k.recusar(false));
    // A change of its permissions changes its change time: the office's,
    // made some time later, on a later tick of the file system's clock.
    for (FileIdentity agora; FileIdentityOf(disparo, agora) && agora == recusado;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::filesystem::permissions(disparo, std::filesystem::status(disparo).permissions());
    }
    EXPECT_EQ(ProcessarDisparos(ctx_), 1);
    EXPECT_EQ(chamadas_.size(), 1u);
    EXPECT_EQ(Resultado("123.txt").substr(0, 26), "NUMERO_NOTA=2026000000045\r");
    EXPECT_FALSE(Ficou("123.txt"));
  }
}

// A result file that is an older answer the program may not replace (an
// attribute here; another owner's file under the sticky bit alike): the run
// ends, naming the file, its owner and the attribute to take off, and
// claims nothing more. A sent trigger's result waits in its claim, and the
// end names it with its lines and counts it; an entry that stays in the
// trigger folder (a folder named as a trigger) loses nothing. Once the
// office removes the older file, the next run writes the result, sending
// nothing again.
TEST_F(LoteDisparosTest, OlderResultThatCannotBeReplacedEndsTheRun) {
  struct Case {
    const char* nome;
    bool pasta;  // 123.txt a folder, else a trigger sent
    int atributo;
    std::string conserto;  // the end of the message
  };
  const std::string anterior = pasta_ + "XML/PROCESSADAS/123.txt";
  const std::string imutavel =
      "tire dele o atributo imutável (chattr -i " + anterior + ") com o root";
  const Case cases[] = {
      {"a trigger sent", false, FS_IMMUTABLE_FL, imutavel},
      {"a folder named as a trigger", true, FS_IMMUTABLE_FL, imutavel},
      {"append-only, a trigger sent", false, FS_APPEND_FL,
       "tire dele o atributo somente de acréscimo (chattr -a " + anterior + ") com o root"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    NovaExecucao();
    WriteFileBytes(anterior, "NUMERO_NOTA=55555\r\n");
    if (!test::DefinirAtributo(anterior, k.atributo, true))
      GTEST_SKIP() << "os atributos pedem o root e um sistema de arquivos que os tenha";
    if (k.pasta)
      ForceDirectories(pasta_ + "XML/GERADAS/123.txt");
    else
      Soltar("123.txt");
    Soltar("124.txt");
    EXPECT_EQ(ProcessarDisparos(ctx_), k.pasta ? 0 : 1);
    EXPECT_EQ(chamadas_.size(), k.pasta ? 0u : 1u);
    EXPECT_TRUE(Ficou("124.txt"));
    const std::string motivo =
        "O arquivo de resultado " + anterior + ", de " + FileOwnerName(anterior) +
        ", é uma resposta anterior que o programa não pode substituir (Não foi possível gravar o "
        "arquivo \"" +
        anterior +
        "\": Operation not permitted): não é a resposta do disparo 123.txt desta execução, que "
        "não toma mais nenhum disparo e encerra; " +
        k.conserto;
    EXPECT_EQ(ctx_.execucao->encerrar, motivo);
    EXPECT_EQ(LinhasDoLog(motivo), 1);
    EXPECT_EQ(ReadFileBytes(anterior), "NUMERO_NOTA=55555\r\n");
    log_.clear();
    if (k.pasta) {
      EXPECT_EQ(GravarGuardadosAoFim(ctx_), 0);
      EXPECT_TRUE(log_.empty());
    } else {
      EXPECT_EQ(LerPosse(Posse("123.txt")).fase, PosseDisparo::Fase::kResultado);
      EXPECT_EQ(GravarGuardadosAoFim(ctx_), 1);
      ASSERT_GE(log_.size(), 2u);
      EXPECT_EQ(log_[0],
                "O resultado do disparo 123.txt (nota 2026000000045) não pôde "
                "substituir a resposta anterior " +
                    anterior + " e fica guardado em " + Posse("123.txt") +
                    ", de onde um início o grava quando puder: são estas as linhas "
                    "dele");
      EXPECT_EQ(log_[1], "  NUMERO_NOTA=2026000000045");
    }

    ASSERT_TRUE(test::DefinirAtributo(anterior, k.atributo, false));
    ASSERT_TRUE(DeleteFile(anterior));
    NovaExecucao();
    EXPECT_EQ(ProcessarDisparos(ctx_), k.pasta ? 1 : 2);
    EXPECT_EQ(chamadas_.size(), 1u);
    const std::string inicio = k.pasta ? "ERRO_ENVIO_NFE=O disparo n\xE3o \xE9 um arquivo comum"
                                       : "NUMERO_NOTA=2026000000045\r";
    EXPECT_EQ(Resultado("123.txt").substr(0, inicio.size()), inicio);
    EXPECT_EQ(Resultado("124.txt").substr(0, 26), "NUMERO_NOTA=2026000000045\r");
    EXPECT_EQ(ctx_.execucao->encerrar, "");
    std::filesystem::remove_all(pasta_ + "XML/GERADAS/123.txt");
    for (const char* n : {"123.txt", "124.txt"}) DeleteFile(pasta_ + "XML/PROCESSADAS/" + n);
  }
}

// A trigger is taken once it has stayed the same file, with the same size
// and times, for the wait, on the run's own clock: one written in two opens
// is one request, and one that keeps changing waits while those behind it
// go on, in name order. It is looked at again right before its claim, and
// one that left the folder is seen anew when it is back.
TEST_F(LoteDisparosTest, TriggerIsTakenOnceItStaysUnchanged) {
  using std::chrono::milliseconds;
  std::chrono::steady_clock::time_point agora{};
  ctx_.relogio = [&] { return agora; };
  ctx_.espera_estavel = milliseconds(2000);
  int perguntas = 0;
  ctx_.bancos_disponiveis = [&] { return ++perguntas > 0; };
  const std::string geradas = pasta_ + "XML/GERADAS/";
  // A second open of the same file by name.
  const auto acrescentar = [&](const std::string& nome) {
    const int fd = open((geradas + nome).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "y", 1), 1);
    close(fd);
  };
  const auto passe = [&](int ms) {
    agora += milliseconds(ms);
    return ProcessarDisparos(ctx_);
  };
  Soltar("1.txt");
  Soltar("2.txt");
  Soltar("3.txt");
  EXPECT_EQ(passe(0), 0);
  EXPECT_EQ(perguntas, 0);  // nothing to take yet
  acrescentar("1.txt");     // its second open, 1.5 s later
  EXPECT_EQ(passe(1500), 0);
  // Replaced under its name by a rename: another file.
  WriteFileBytes(geradas + "novo", "x");
  ASSERT_EQ(rename((geradas + "novo").c_str(), (geradas + "3.txt").c_str()), 0);
  EXPECT_EQ(passe(499), 0);
  EXPECT_EQ(passe(1), 1);  // 2.txt, unchanged for 2 s
  EXPECT_EQ(construidos_, (std::vector<std::string>{"E:2.txt"}));
  acrescentar("1.txt");
  EXPECT_EQ(passe(2000), 1);  // 3.txt, 2 s after its rename
  EXPECT_EQ(passe(1999), 0);
  EXPECT_EQ(passe(1), 1);
  EXPECT_EQ(construidos_, (std::vector<std::string>{"E:2.txt", "E:3.txt", "E:1.txt"}));
  EXPECT_EQ(Resultado("1.txt").substr(0, 26), "NUMERO_NOTA=2026000000045\r");
  EXPECT_EQ(chamadas_.size(), 3u);
  // Gone and dropped again: seen anew.
  Soltar("1.txt");
  EXPECT_EQ(passe(5000), 0);
  EXPECT_EQ(passe(2000), 1);
  // Changed while the one before it is sent: it waits again from then.
  Soltar("4.txt");
  Soltar("5.txt");
  EXPECT_EQ(passe(0), 0);
  durante_envio_ = [&] {
    if (disparo_atual() == "4.txt") acrescentar("5.txt");
  };
  EXPECT_EQ(passe(2000), 1);
  durante_envio_ = nullptr;
  EXPECT_EQ(passe(1999), 0);
  EXPECT_EQ(passe(1), 1);
  EXPECT_EQ(construidos_.back(), "E:5.txt");
  // Away with its folder for a while (a share that dropped) and back the
  // same file, unchanged: seen anew from its return.
  Soltar("6.txt");
  EXPECT_EQ(passe(0), 0);
  const std::string pasta = pasta_ + "XML/GERADAS", fora = pasta_ + "XML/GERADAS-fora";
  ASSERT_EQ(rename(pasta.c_str(), fora.c_str()), 0);
  EXPECT_EQ(passe(1000), 0);
  ASSERT_EQ(rename(fora.c_str(), pasta.c_str()), 0);
  EXPECT_EQ(passe(1000), 0);
  EXPECT_EQ(passe(1999), 0);
  EXPECT_EQ(passe(1), 1);
  EXPECT_EQ(chamadas_.size(), 7u);
}

// An entry named as a trigger that is no regular file (a folder, a FIFO, a
// link that leads nowhere) stays, nothing read or sent, and gets a result
// saying so, written once while it stays as it is: taken away by the office,
// it is not written again; made anew, it is.
TEST_F(LoteDisparosTest, EntriesThatAreNotFilesGetOneResultSayingSo) {
  const std::string geradas = pasta_ + "XML/GERADAS/";
  ForceDirectories(geradas + "5.txt");
  ASSERT_EQ(mkfifo((geradas + "6.txt").c_str(), 0644), 0);
  std::filesystem::create_symlink(pasta_ + "sumiu", geradas + "7.txt");
  const auto resultado = [](const std::string& o_que) {
    return Utf8ToWindows1252("ERRO_ENVIO_NFE=O disparo não é um arquivo comum (" + o_que +
                             ") e fica na pasta de disparos, sem nada enviado à prefeitura: "
                             "solte no lugar dele um arquivo comum\r\n");
  };
  const std::map<std::string, std::string> esperados = {
      {"5.txt", resultado("é uma pasta")},
      {"6.txt", resultado("é um arquivo especial")},
      {"7.txt", resultado("é uma ligação que não leva a um arquivo comum")},
  };
  int perguntas = 0;
  ctx_.bancos_disponiveis = [&] { return ++perguntas > 0; };
  EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  for (const auto& [n, esperado] : esperados) {
    EXPECT_EQ(Resultado(n), esperado) << n;
    ASSERT_TRUE(DeleteFile(pasta_ + "XML/PROCESSADAS/" + n));
  }
  for (int passe = 0; passe < 2; ++passe) EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  for (const auto& [n, esperado] : esperados) {
    SCOPED_TRACE(n);
    EXPECT_EQ(LinhasDoLog("Disparo " + n +
                          ": não é um arquivo comum e fica na pasta: o arquivo de resultado diz "
                          "por quê"),
              1);
    EXPECT_FALSE(FileExists(pasta_ + "XML/PROCESSADAS/" + n));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(geradas + n)));
  }
  EXPECT_EQ(perguntas, 0);
  EXPECT_TRUE(construidos_.empty());
  // Made anew: answered again.
  std::filesystem::remove(geradas + "5.txt");
  ForceDirectories(geradas + "5.txt");
  std::filesystem::remove(geradas + "7.txt");
  std::filesystem::create_symlink(pasta_ + "outro", geradas + "7.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  EXPECT_EQ(Resultado("5.txt"), esperados.at("5.txt"));
  EXPECT_EQ(Resultado("7.txt"), esperados.at("7.txt"));
  EXPECT_FALSE(FileExists(pasta_ + "XML/PROCESSADAS/6.txt"));
}

// The municipality numbered the note, then its RPS could not be kept: the
// number and verification code still reach the result.
TEST_F(LoteDisparosTest, NumberedNoteWhoseRpsCannotBeKeptStillGivesItsNumber) {
  std::filesystem::remove_all(pasta_ + "XML/AUTORIZADAS");
  WriteFileBytes(pasta_ + "XML/AUTORIZADAS", "no lugar da pasta");
  Soltar("123.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 1);
  TStringList r;
  r.SetText(Windows1252ToUtf8(Resultado("123.txt")));
  EXPECT_EQ(r.Values("NUMERO_NOTA"), "2026000000045");
  EXPECT_EQ(r.Values("RETORNO_ENVIO"), "AUTORIZADA");
  EXPECT_EQ(r.Values("PROTOCOLO_RETORNO"), "AB12-ç");
  // Said as done: dropping the trigger again would issue it twice.
  EXPECT_TRUE(r.Values("ERRO_ENVIO_NFE")
                  .starts_with("A nota 2026000000045 (RPS 123) foi autorizada pela prefeitura, "
                               "mas não pôde ser registrada: "))
      << r.Values("ERRO_ENVIO_NFE");
  EXPECT_FALSE(Ficou("123.txt"));
}

// The save folder ("PathSalvar") on a share (a bindfs mount whose process
// the test ends and starts again), and the program's folder there too when
// a test moves it there.
class LoteDisparosCompartilhadaTest : public LoteDisparosTest {
 protected:
  void SetUp() override {
    LoteDisparosTest::SetUp();
    compartilhada_ =
        std::make_unique<test::BindfsDerrubavel>(pasta_ + "servidor", pasta_ + "compartilhada");
    if (!compartilhada_->Montado()) GTEST_SKIP() << compartilhada_->Motivo();
    docs_ = pasta_ + "compartilhada/Docs";
    componente_->Configuracoes().Arquivos().SetPathSalvar(docs_);
    ctx_.pastas_dos_salvos = [this] { return std::vector<std::string>{docs_}; };
  }

  void ProgramaNaCompartilhada() {
    pasta_ += "compartilhada/";
    for (const char* p : {"XML/GERADAS", "XML/PROCESSADAS", "XML/AUTORIZADAS", "XML/CANCELADAS"})
      ForceDirectories(pasta_ + p);
    ctx_.pasta_programa = pasta_;
  }

  // 123.txt sent and authorised, then the share goes before the component
  // saves a SOAP copy and the invoice's XML, as the send does. The saves
  // the pass keeps, in the order made: those two, then the RPS when the
  // program's folder is on the share.
  std::vector<std::string> EnviarEPerderACompartilhada() {
    const std::string mes = docs_ + "/202603/NFSe/Notas";
    ao_autorizar_ = [&] {
      compartilhada_->Derrubar();
      componente_->Gravar("77-lote-soap.xml", "<soap>77</soap>", "", true, true);
      componente_->Gravar("2026000000045-nfse.xml", "<Nfse>45</Nfse>", mes, true);
    };
    Soltar("123.txt");
    EXPECT_EQ(ProcessarDisparos(ctx_), 1);
    ao_autorizar_ = nullptr;
    std::vector<std::string> salvos = {docs_ + "/77-lote-soap.xml",
                                       mes + "/2026000000045-nfse.xml"};
    if (pasta_.ends_with("compartilhada/")) salvos.push_back(pasta_ + "XML/AUTORIZADAS/123.txt");
    return salvos;
  }

  std::unique_ptr<test::BindfsDerrubavel> compartilhada_;
  std::string docs_;
};

// The share goes after the lot went out: each save waits in the run's
// memory, said once, and so does the result. Once the share answers, the
// next pass saves them in order, each once, then writes the result,
// authorised with no error.
TEST_F(LoteDisparosCompartilhadaTest, SavesWaitForTheShareAndGoBeforeTheResult) {
  ProgramaNaCompartilhada();
  const std::vector<std::string> salvos = EnviarEPerderACompartilhada();
  ASSERT_EQ(salvos.size(), 3u);
  ProcessarDisparos(ctx_);  // still away: tried again, said no more
  std::vector<std::string> adiadas;
  for (const EstadoExecucao::Adiada& a : ctx_.execucao->adiadas) adiadas.push_back(a.caminho);
  EXPECT_EQ(adiadas, salvos);
  for (const std::string& s : salvos)
    EXPECT_EQ(LinhasDoLog("O arquivo " + s +
                          " não pôde ser salvo agora (Transport endpoint is not connected): fica "
                          "na memória desta execução, que o salva assim que a pasta responder"),
              1)
        << s;
  EXPECT_EQ(LinhasDoLog("Disparo 123.txt: o arquivo de resultado ainda não pôde ser gravado"), 1);

  ASSERT_EQ(compartilhada_->Religar(), "");
  log_.clear();
  EXPECT_EQ(ProcessarDisparos(ctx_), 1);
  TStringList r;
  r.SetText(Windows1252ToUtf8(Resultado("123.txt")));
  EXPECT_EQ(r.Values("RETORNO_ENVIO"), "AUTORIZADA");
  EXPECT_EQ(r.Values("ERRO_ENVIO_NFE"), "");
  // In order, the result last.
  std::vector<std::string> escritos;
  for (const std::string& l : log_)
    if (l.ends_with(" foi salvo: a pasta respondeu") || l.ends_with("arquivo de resultado gravado"))
      escritos.push_back(l);
  std::vector<std::string> esperados;
  for (const std::string& s : salvos)
    esperados.push_back("O arquivo " + s + " foi salvo: a pasta respondeu");
  esperados.push_back("Disparo 123.txt: arquivo de resultado gravado");
  EXPECT_EQ(escritos, esperados);
  EXPECT_NE(ReadFileBytes(salvos[0]).find("<soap>77</soap>"), std::string::npos);
  EXPECT_NE(ReadFileBytes(salvos[1]).find("<Nfse>45</Nfse>"), std::string::npos);
  EXPECT_NE(ReadFileBytes(salvos[2]).find("<Rps><Numero>123</Numero></Rps>"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(salvos[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Never again.
  std::vector<FileIdentity> antes(salvos.size());
  for (size_t i = 0; i < salvos.size(); ++i) ASSERT_TRUE(FileIdentityOf(salvos[i], antes[i]));
  EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  for (size_t i = 0; i < salvos.size(); ++i) {
    FileIdentity depois;
    ASSERT_TRUE(FileIdentityOf(salvos[i], depois));
    EXPECT_EQ(depois, antes[i]) << salvos[i];
  }
  EXPECT_TRUE(ctx_.execucao->adiadas.empty());
  EXPECT_FALSE(FileExists(Posse("123.txt")));
  EXPECT_EQ(chamadas_.size(), 1u);
}

// A run that ends (a stop, a kill) with the save folder's share still away
// leaves each save in the trigger's claim beside its result, and says so;
// nothing is lost, so it ends with 0. The next start, the share still away,
// claims nothing; once the share answers it makes the saves, in order and
// once, then writes the result, and only then takes the trigger behind it.
TEST_F(LoteDisparosCompartilhadaTest, SavesWaitingAtTheEndGoWithTheClaimToTheNextStart) {
  for (const bool morto : {false, true}) {
    SCOPED_TRACE(morto ? "killed" : "stopped");
    const std::vector<std::string> salvos = EnviarEPerderACompartilhada();
    EXPECT_TRUE(ctx_.execucao->resultados.at("123.txt").na_posse);
    if (!morto) {
      std::vector<std::string> fim;
      EXPECT_EQ(EncerrarExecucao(ctx_, 0, [&fim](const std::string& l) { fim.push_back(l); }), 0);
      EXPECT_EQ(fim, std::vector<std::string>{"Encerrado"});
      for (const std::string& s : salvos)
        EXPECT_EQ(LinhasDoLog("O arquivo " + s +
                              " não pôde ser salvo (Transport endpoint is not connected) e fica "
                              "guardado em " +
                              Posse("123.txt") +
                              ", de onde o próximo início o salva antes de gravar o resultado do "
                              "disparo 123.txt"),
                  1)
            << s;
      EXPECT_EQ(LinhasDoLog("se perde"), 0);
    }
    const PosseDisparo guardada = LerPosse(Posse("123.txt"));
    EXPECT_EQ(guardada.fase, PosseDisparo::Fase::kResultado);
    ASSERT_EQ(guardada.salvos.size(), salvos.size());
    for (size_t i = 0; i < salvos.size(); ++i) EXPECT_EQ(guardada.salvos[i].caminho, salvos[i]);
    EXPECT_EQ(guardada.salvos[0].modo, FileMode::kOwnerOnly);

    // The next start: the claim lies in the folder of a run that is gone.
    ASSERT_EQ(::rename(Posse("123.txt").c_str(), PosseDe(kMorta, "123.txt").c_str()), 0);
    NovaExecucao();
    Soltar("124.txt");
    for (int passe = 0; passe < 2; ++passe) ProcessarDisparos(ctx_);
    EXPECT_TRUE(Ficou("124.txt"));
    EXPECT_TRUE(chamadas_.empty());
    EXPECT_FALSE(FileExists(pasta_ + "XML/PROCESSADAS/123.txt"));
    EXPECT_EQ(LinhasDoLog("Um arquivo desta execução espera pela pasta dele: o arquivo " +
                          salvos[0] + " ainda não pôde ser salvo"),
              1);
    // Taken back from the claim, it waits with its reason.
    EXPECT_EQ(LinhasDoLog(" ainda não pôde ser salvo ()"), 0);
    EXPECT_GE(LinhasDoLog(salvos[0] + " ainda não pôde ser salvo (Transport endpoint is not "
                                      "connected): fica guardado em "),
              1);
    ASSERT_EQ(compartilhada_->Religar(), "");
    ProcessarDisparos(ctx_);
    ProcessarDisparos(ctx_);
    std::vector<std::string> escritos;
    for (const std::string& l : log_)
      if (l.ends_with(" foi salvo: a pasta respondeu") ||
          l.ends_with("arquivo de resultado gravado") || l.starts_with("Disparo 124.txt: emissão"))
        escritos.push_back(l);
    std::vector<std::string> esperados;
    for (const std::string& s : salvos)
      esperados.push_back("O arquivo " + s + " foi salvo: a pasta respondeu");
    esperados.push_back("Disparo 123.txt: arquivo de resultado gravado");
    esperados.push_back("Disparo 124.txt: emissão da nota 124");
    EXPECT_EQ(escritos, esperados);
    EXPECT_EQ(LinhasDoLog("Os arquivos que esperavam pela pasta foram salvos: os disparos seguem"),
              1);
    TStringList r;
    r.SetText(Windows1252ToUtf8(Resultado("123.txt")));
    EXPECT_EQ(r.Values("RETORNO_ENVIO"), "AUTORIZADA");
    EXPECT_EQ(r.Values("ERRO_ENVIO_NFE"), "");
    EXPECT_NE(ReadFileBytes(salvos[1]).find("<Nfse>45</Nfse>"), std::string::npos);
    EXPECT_EQ(chamadas_.size(), 1u);
    EXPECT_FALSE(Ficou("124.txt"));
    EXPECT_TRUE(FileExists(pasta_ + "XML/PROCESSADAS/124.txt"));
    for (const std::string& s : salvos) DeleteFile(s);
    DeleteFile(pasta_ + "XML/PROCESSADAS/123.txt");
    DeleteFile(pasta_ + "XML/PROCESSADAS/124.txt");
    NovaExecucao();
  }
}

// While a save of the run waits for its folder, no trigger is claimed: said
// once, and the triggers dropped meanwhile go once the saves are made, each
// once.
TEST_F(LoteDisparosCompartilhadaTest, NothingIsClaimedWhileASaveWaits) {
  const std::vector<std::string> salvos = EnviarEPerderACompartilhada();
  Soltar("124.txt");
  Soltar("125.txt");
  for (int passe = 0; passe < 3; ++passe) EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  EXPECT_TRUE(Ficou("124.txt"));
  EXPECT_TRUE(Ficou("125.txt"));
  EXPECT_EQ(chamadas_.size(), 1u);
  EXPECT_EQ(LinhasDoLog("nenhum disparo é tomado até que ele seja salvo, e os disparos esperam na "
                        "pasta"),
            1);
  ASSERT_EQ(compartilhada_->Religar(), "");
  EXPECT_EQ(ProcessarDisparos(ctx_), 3);
  EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  EXPECT_EQ(chamadas_.size(), 3u);
  for (const char* d : {"123.txt", "124.txt", "125.txt"})
    EXPECT_NE(Resultado(d).find("RETORNO_ENVIO=AUTORIZADA"), std::string::npos) << d;
  EXPECT_EQ(LinhasDoLog("Os arquivos que esperavam pela pasta foram salvos: os disparos seguem"),
            1);
}

// A save whose folder comes back refusing it (here its month made a file)
// is waited for no more: the result keeps the authorisation and names each
// file that could not be saved and why; the partial file a cut save left is
// removed once the folder answers; the triggers behind it go on.
TEST_F(LoteDisparosCompartilhadaTest, SaveFolderThatComesBackRefusingIsNotWaitedFor) {
  const std::string mes = docs_ + "/202603/NFSe/Notas";
  const std::string temporario = pasta_ + "servidor/Docs/.tmp0123456789abcdef";
  ForceDirectories(pasta_ + "servidor/Docs");
  ao_autorizar_ = [&] {
    compartilhada_->Derrubar();
    // As a write cut by the outage leaves it.
    WriteFileBytes(temporario, "<soap>7");
    componente_->GravacaoAdiada(docs_ + "/77-lote-soap.xml", "<soap>77</soap>",
                                FileMode::kOwnerOnly, "Input/output error",
                                docs_ + "/.tmp0123456789abcdef");
    componente_->Gravar("2026000000045-nfse.xml", "<Nfse>45</Nfse>", mes, true);
  };
  Soltar("123.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 1);
  ao_autorizar_ = nullptr;
  Soltar("124.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  EXPECT_EQ(LinhasDoLog("nenhum disparo é tomado até que ele seja salvo"), 1);
  // Back, but the month's folder is now a file.
  std::filesystem::remove_all(pasta_ + "servidor/Docs/202603");
  WriteFileBytes(pasta_ + "servidor/Docs/202603", "");
  ASSERT_EQ(compartilhada_->Religar(), "");
  ProcessarDisparos(ctx_);
  ProcessarDisparos(ctx_);
  EXPECT_FALSE(FileExists(temporario));
  EXPECT_NE(ReadFileBytes(docs_ + "/77-lote-soap.xml").find("<soap>77</soap>"), std::string::npos);
  TStringList r;
  r.SetText(Windows1252ToUtf8(Resultado("123.txt")));
  EXPECT_EQ(r.Values("NUMERO_NOTA"), "2026000000045");
  EXPECT_EQ(r.Values("RETORNO_ENVIO"), "AUTORIZADA");
  const std::string erro = r.Values("ERRO_ENVIO_NFE");
  EXPECT_TRUE(
      erro.starts_with("A nota 2026000000045 foi autorizada pela prefeitura, mas não pôde "
                       "ser registrada: o arquivo " +
                       mes + "/2026000000045-nfse.xml não pôde ser salvo ("))
      << erro;
  EXPECT_TRUE(erro.ends_with("; obtenha o XML dela na prefeitura")) << erro;
  EXPECT_EQ(LinhasDoLog("a pasta responde, mas recusa a gravação, e o arquivo não é mais "
                        "esperado; o resultado do disparo 123.txt diz isso"),
            1);
  // Not all were saved: the triggers go on, and no line says they were.
  EXPECT_EQ(LinhasDoLog("Os arquivos que esperavam pela pasta foram salvos"), 0);
  EXPECT_EQ(LinhasDoLog("Nenhum arquivo espera mais pela pasta, e os recusados estão nos "
                        "resultados dos disparos deles: os disparos seguem"),
            1);
  EXPECT_TRUE(ctx_.execucao->adiadas.empty());
  EXPECT_FALSE(FileExists(Posse("123.txt")));
  EXPECT_NE(Resultado("124.txt").find("RETORNO_ENVIO=AUTORIZADA"), std::string::npos);
  EXPECT_EQ(chamadas_.size(), 2u);
}

// A month's folder that may not be changed (made read only) refuses the
// invoice's XML: nothing waits, and the result says the authorised note
// could not be recorded, as ever.
TEST_F(LoteDisparosTest, ReadOnlyMonthKeepsTheResultThatSaysSo) {
  const std::string mes = pasta_ + "Docs/202603/NFSe/Notas";
  ForceDirectories(mes);
  ASSERT_EQ(chmod(mes.c_str(), 0555), 0);
  ao_autorizar_ = [&] {
    componente_->Gravar("2026000000045-nfse.xml", "<Nfse>45</Nfse>", mes, true);
  };
  Soltar("123.txt");
  {
    test::SemContornoDePermissoes sem;
    EXPECT_EQ(ProcessarDisparos(ctx_), 1);
  }
  chmod(mes.c_str(), 0755);
  TStringList r;
  r.SetText(Windows1252ToUtf8(Resultado("123.txt")));
  EXPECT_EQ(r.Values("RETORNO_ENVIO"), "AUTORIZADA");
  EXPECT_TRUE(r.Values("ERRO_ENVIO_NFE")
                  .starts_with("A nota 2026000000045 (RPS 123) foi autorizada pela prefeitura, "
                               "mas não pôde ser registrada: Erro ao salvar."))
      << r.Values("ERRO_ENVIO_NFE");
  EXPECT_NE(r.Values("ERRO_ENVIO_NFE").find("Permission denied"), std::string::npos);
  EXPECT_TRUE(ctx_.execucao->adiadas.empty());
  EXPECT_FALSE(FileExists(mes + "/2026000000045-nfse.xml"));
}

// A lot received but not confirmed: its number and protocol are in the
// error, so the office can follow it instead of sending the RPS again.
TEST_F(LoteDisparosTest, ReceivedLotThatIsNotConfirmedNamesLotAndProtocol) {
  Roteiro recebido = Com(kFalhar, "Esse RPS ainda nao foi processado\r\n");
  recebido.protocolo = "PROT-77";
  roteiro_["123.txt"] = recebido;
  Roteiro recusado = Com(kFalhar, "RPS ja informado");
  roteiro_["124.txt"] = recusado;
  Soltar("123.txt");
  Soltar("124.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 2);
  EXPECT_EQ(Resultado("123.txt"),
            Utf8ToWindows1252("ERRO_ENVIO_NFE=Esse RPS ainda nao foi processado- - o lote 77 foi "
                              "recebido pela prefeitura com o protocolo PROT-77, e o RPS 123 pode "
                              "já ser uma nota: confira na prefeitura antes de soltar o disparo "
                              "de novo\r\n"));
  EXPECT_EQ(Resultado("124.txt"), "ERRO_ENVIO_NFE=RPS ja informado\r\n");
}

// "Already an invoice" at the lot query is said as certain, never beside a
// doubt that it may be one.
TEST_F(LoteDisparosTest, RpsAlreadyAnInvoiceIsSaidOneWay) {
  Roteiro ja = Com(kFalhar,
                   "O RPS 123 já é uma nota na prefeitura (nota 9): consulte a nota na "
                   "prefeitura antes de enviar o RPS de novo\r\nE10 RPS ja informado\r\n");
  ja.protocolo = "PROT-77";
  roteiro_["123.txt"] = ja;
  Soltar("123.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 1);
  EXPECT_EQ(Resultado("123.txt"),
            Utf8ToWindows1252("ERRO_ENVIO_NFE=O RPS 123 já é uma nota na prefeitura (nota 9): "
                              "consulte a nota na prefeitura antes de enviar o RPS de novo-E10 "
                              "RPS ja informado- - o lote 77 foi recebido pela prefeitura com o "
                              "protocolo PROT-77\r\n"));
}

// The municipality's alerts come before "NOME_ARQ", which stays the last
// line; a message or alert of any length is cut to 4,000 characters, saying
// so.
TEST_F(LoteDisparosTest, AlertsComeBeforeTheFileNameAndLongTextsAreCut) {
  const std::string cortado =
      " [texto cortado: o texto inteiro está na resposta da prefeitura salva]";
  Roteiro alerta = Com(kConfirmar);
  alerta.alertas = {"A01 - Aliquota diverge do cadastro", "A02 - Endereço"};
  roteiro_["123.txt"] = alerta;
  Roteiro longo = Com(kConfirmar);
  longo.alertas = {std::string(30 << 20, 'a')};
  roteiro_["124.txt"] = longo;
  Roteiro falha = Com(kFalhar, std::string(5000, 'e'));
  falha.protocolo = "PROT-77";
  roteiro_["125.txt"] = falha;
  for (const char* d : {"123.txt", "124.txt", "125.txt"}) Soltar(d);
  EXPECT_EQ(ProcessarDisparos(ctx_), 3);
  const std::string chaves =
      "NUMERO_NOTA=2026000000045\r\nRETORNO_ENVIO=AUTORIZADA\r\n"
      "LINKIMPRESSAO=https://nfse.exemplo/consulta?c=AB12\r\nPROTOCOLO_RETORNO=AB12-\xE7\r\n";
  EXPECT_EQ(Resultado("123.txt"),
            chaves + Utf8ToWindows1252("ALERTA_ENVIO_NFE=A01 - Aliquota diverge do cadastro; "
                                       "A02 - Endereço\r\nNOME_ARQ=nfse-123.xml\r\n"));
  EXPECT_EQ(Resultado("124.txt"),
            chaves + Utf8ToWindows1252("ALERTA_ENVIO_NFE=" + std::string(3930, 'a') + cortado +
                                       "\r\nNOME_ARQ=nfse-123.xml\r\n"));
  TStringList r;
  r.SetText(Windows1252ToUtf8(Resultado("125.txt")));
  const std::string erro = r.Values("ERRO_ENVIO_NFE");
  EXPECT_EQ(erro.substr(0, 3930), std::string(3930, 'e'));
  EXPECT_EQ(erro.substr(3930, cortado.size()), cortado);
  // What the program says of the failure stays whole after the cut.
  EXPECT_EQ(erro.substr(3930 + cortado.size()),
            " - o lote 77 foi recebido pela prefeitura com o protocolo PROT-77, e o RPS 123 pode "
            "já ser uma nota: confira na prefeitura antes de soltar o disparo de novo");
}

// A send or cancellation that failed after it went out names what may have
// reached the municipality; a lot it answered with a protocol is named by
// that protocol instead.
TEST_F(LoteDisparosTest, SendThatMayHaveArrivedSaysSo) {
  struct Case {
    const char* nome;
    const char* disparo;
    const char* protocolo;
    std::string resultado;
  };
  const std::string falha = "Erro Interno: 12002\r\nURL: https://pref/ws\r\nTimeOut";
  const std::string texto = "Erro Interno: 12002-URL: https://pref/ws-TimeOut";
  const std::string confira =
      " pode ter chegado à prefeitura: confira na prefeitura se foi processado antes de soltar "
      "o disparo de novo";
  const Case cases[] = {
      {"issue", "123.txt", "", texto + " - o lote 77 (RPS 123)" + confira},
      {"cancellation", "canc_300.txt", "",
       texto + " - o cancelamento da nota 2026000000045" + confira},
      {"lot received with a protocol", "124.txt", "PROT-77",
       texto +
           " - o lote 77 foi recebido pela prefeitura com o protocolo PROT-77, e o RPS 123 pode "
           "já ser uma nota: confira na prefeitura antes de soltar o disparo de novo"},
  };
  for (const Case& k : cases) {
    Roteiro r = Com(kFalhar, falha);
    r.incerto = true;
    r.protocolo = k.protocolo;
    roteiro_[k.disparo] = r;
    Soltar(k.disparo);
  }
  EXPECT_EQ(ProcessarDisparos(ctx_), 3);
  for (const Case& k : cases) {
    EXPECT_EQ(Resultado(k.disparo), Utf8ToWindows1252("ERRO_ENVIO_NFE=" + k.resultado + "\r\n"))
        << k.nome;
    EXPECT_EQ(LinhasDoLog(k.resultado), 1) << k.nome;
  }
}

// Every result value keeps to one line, a name's line breaks included.
TEST_F(LoteDisparosTest, LineBreaksNeverStartResultLines) {
  Soltar("1\r\nRETORNO_ENVIO=AUTORIZADA\r\nNUMERO_NOTA=4242\r\n.txt");
  Roteiro quebrado = Com(kDeixar);
  quebrado.numero = "70001\r\nRETORNO_ENVIO=AUTORIZADA";
  quebrado.link = quebrado.codigo = "";
  quebrado.nome_arq = "a\nb";
  roteiro_["124.txt"] = quebrado;
  Soltar("124.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 2);
  EXPECT_EQ(Resultado("124.txt"), "NUMERO_NOTA=70001-RETORNO_ENVIO=AUTORIZADA\r\nNOME_ARQ=ab\r\n");
  std::vector<std::string> outros;
  for (const auto& f : std::filesystem::directory_iterator(pasta_ + "XML/PROCESSADAS"))
    if (f.path().filename() != "124.txt") outros.push_back(f.path().filename());
  ASSERT_EQ(outros.size(), 1u);
  EXPECT_EQ(Resultado(outros[0]),
            "ERRO_ENVIO_NFE=Nome de arquivo de disparo inv\xE1lido: "
            "1\\r\\nRETORNO_ENVIO=AUTORIZADA\\r\\nNUMERO_NOTA=4242\\r\\n.txt\r\n");
  for (const std::string& l : log_) EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << l;
}

// A valid name near the system's limit: its result and its RPS are kept.
TEST_F(LoteDisparosTest, LongestDigitNameGetsItsResult) {
  const std::string nome = std::string(243, '0') + "123.txt";
  ASSERT_EQ(nome.size(), 250u);
  Soltar(nome);
  EXPECT_EQ(ProcessarDisparos(ctx_), 1);
  EXPECT_EQ(Resultado(nome).substr(0, 26), "NUMERO_NOTA=2026000000045\r");
  EXPECT_TRUE(FileExists(pasta_ + "XML/AUTORIZADAS/" + nome));
  EXPECT_FALSE(FileExists(Posse(nome)));
}

TEST_F(LoteDisparosTest, StopRequestLeavesTheRestInTheFolder) {
  Soltar("1.txt");
  Soltar("2.txt");
  // Asked for while the first is in hand.
  EXPECT_EQ(ProcessarDisparos(ctx_, [&] { return construidos_.empty(); }), 1);
  EXPECT_FALSE(Ficou("1.txt"));
  EXPECT_TRUE(Ficou("2.txt"));
}

}  // namespace
// A database out of reach never consumes a trigger: the pass asks before it
// claims anything, and a trigger whose note could not be built for that
// reason goes back to the trigger folder and ends the pass. Once the claim
// says the lot is going out, it is an ordinary failure of that trigger. A
// claim that two dead runs left is not taken either, and keeps its count.
TEST_F(LoteDisparosTest, UnreachableDatabaseConsumesNoTrigger) {
  struct Case {
    const char* nome;
    bool disponiveis;
    bool na_construcao;  // raised while building 123.txt
    bool no_envio;       // raised by the send of 123.txt
    int tratados;
    bool ficam;  // both triggers left in the trigger folder
    bool morta;  // no trigger: only the claim of a run that died
  };
  const Case cases[] = {
      {"databases out of reach before the pass", false, false, false, 0, true, false},
      {"lost while building the note", true, true, false, 0, true, false},
      {"lost once the lot is going out", true, false, true, 2, false, false},
      {"only a dead run's claim, out of reach", false, false, false, 0, false, true},
  };
  const auto construir = ctx_.geraNFSE;
  const auto enviar = ctx_.operacoes.Enviar;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nome);
    std::filesystem::remove_all(pasta_ + "XML/PROCESSADAS");
    log_.clear();
    chamadas_.clear();
    construidos_.clear();
    ctx_.avisados->clear();
    PosseDisparo duas_mortes;
    duas_mortes.tomadas = 2;
    if (c.morta) {
      GravarPosse(PosseDe(kMorta, "123.txt"), duas_mortes);
    } else {
      Soltar("123.txt");
      Soltar("124.txt");
    }
    int perguntas = 0;
    ctx_.bancos_disponiveis = [&] { return ++perguntas, c.disponiveis; };
    ctx_.geraNFSE = [&](const std::string& caminho, const Disparo& d) {
      if (c.na_construcao && d.numero == 123)
        throw fb::EDatabaseUnavailable("Error reading data from the connection.");
      return construir(caminho, d);
    };
    ctx_.operacoes.Enviar = [&](const std::string& lote, bool imprimir) {
      if (c.no_envio && disparo_atual() == "123.txt")
        throw fb::EDatabaseUnavailable("Error writing data to the connection.");
      enviar(lote, imprimir);
    };
    EXPECT_EQ(ProcessarDisparos(ctx_), c.tratados);
    EXPECT_EQ(perguntas, 1);
    if (c.morta) {
      EXPECT_TRUE(construidos_.empty());
      const PosseDisparo p = LerPosse(PosseDe(kMorta, "123.txt"));
      EXPECT_EQ(p.fase, PosseDisparo::Fase::kTomado);
      EXPECT_EQ(p.tomadas, 2);
      EXPECT_FALSE(DirectoryExists(PastaDaExecucao(pasta_)));
      continue;
    }
    EXPECT_EQ(Ficou("123.txt"), c.ficam);
    EXPECT_EQ(Ficou("124.txt"), c.ficam);
    EXPECT_FALSE(FileExists(Posse("123.txt")));
    if (c.ficam) {
      EXPECT_TRUE(chamadas_.empty());
      EXPECT_FALSE(DirectoryExists(pasta_ + "XML/PROCESSADAS") &&
                   !std::filesystem::is_empty(pasta_ + "XML/PROCESSADAS"));
    } else {
      EXPECT_EQ(Resultado("123.txt"), "ERRO_ENVIO_NFE=Error writing data to the connection.\r\n");
    }
    EXPECT_EQ(LinhasDoLog("Disparo 123.txt: banco de dados inacessível (Error reading data from "
                          "the connection.): o disparo volta para a pasta e espera"),
              c.na_construcao ? 1 : 0);
    // This run does not count toward setting it aside.
    if (c.na_construcao) {
      EXPECT_EQ(LerPosse(pasta_ + "XML/GERADAS/123.txt").tomadas, 0);
    }
    if (c.ficam) {
      std::filesystem::remove(pasta_ + "XML/GERADAS/123.txt");
      std::filesystem::remove(pasta_ + "XML/GERADAS/124.txt");
    }
  }
}

// While the folders the invoices are saved into refuse (the folder of a
// month the run entered cannot be made), nothing is claimed: neither a
// trigger nor the claim a dead run left, which would be sent. Nor is
// anything claimed once a stop came while they were checked (the check is
// given the pass's stop), at the start of a pass or right before a claim.
// The run does not end, and takes both once they pass.
TEST_F(LoteDisparosTest, RefusedSaveFoldersClaimNothingUntilTheyPass) {
  std::string recusa = "A pasta dos XML salvos não pode ser alterada";
  bool parado = false;
  // The check of the pass during which a stop comes (0: none): it ends the
  // check with nothing found.
  int verificacoes = 0, parar_na = 0;
  ctx_.execucao->verificar_salvos = [&](const std::function<bool()>& continuar) {
    if (++verificacoes == parar_na) {
      parado = true;
      EXPECT_TRUE(continuar && !continuar());
      return std::string();
    }
    return recusa;
  };
  const auto continuar = [&] { return !parado; };
  Soltar("123.txt");
  GravarPosse(PosseDe(kMorta, "124.txt"), PosseDisparo{});
  for (int passe = 0; passe < 3; ++passe) EXPECT_EQ(ProcessarDisparos(ctx_, continuar), 0);
  recusa.clear();
  // At the start of the pass; then at the one before the first claim.
  for (const int n : {1, 2}) {
    SCOPED_TRACE(n);
    verificacoes = 0;
    parar_na = n;
    parado = false;
    EXPECT_EQ(ProcessarDisparos(ctx_, continuar), 0);
    EXPECT_GE(verificacoes, n);
  }
  EXPECT_EQ(ctx_.execucao->encerrar, "");
  EXPECT_TRUE(Ficou("123.txt"));
  EXPECT_EQ(LerPosse(PosseDe(kMorta, "124.txt")).tomadas, 0);
  EXPECT_TRUE(construidos_.empty());
  EXPECT_FALSE(DirectoryExists(PastaDaExecucao(pasta_)));
  parar_na = 0;
  parado = false;
  EXPECT_EQ(ProcessarDisparos(ctx_, continuar), 2);
  EXPECT_EQ(construidos_, (std::vector<std::string>{"E:124.txt", "E:123.txt"}));
  EXPECT_TRUE(std::filesystem::is_empty(pasta_ + "XML/GERADAS"));
}

// A claim taken over from a run that died twice goes back for a database
// out of reach with those two deaths: the next take records the third, and
// a run that dies with it then leaves it to be set aside.
TEST_F(LoteDisparosTest, ClaimPutBackForTheDatabasesKeepsItsDeaths) {
  PosseDisparo duas_mortes;
  duas_mortes.tomadas = 2;
  GravarPosse(PosseDe(kMorta, "123.txt"), duas_mortes);
  const auto construir = ctx_.geraNFSE;
  ctx_.geraNFSE = [&](const std::string&, const Disparo&) -> std::unique_ptr<TConsulta> {
    throw fb::EDatabaseUnavailable("Error reading data from the connection.");
  };
  EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  ASSERT_TRUE(Ficou("123.txt"));
  EXPECT_EQ(LerPosse(pasta_ + "XML/GERADAS/123.txt").tomadas, 2);

  // Back: killed while the note is built, the claim left as the take wrote it.
  int tomadas = 0;
  ctx_.geraNFSE = [&](const std::string& caminho, const Disparo&) -> std::unique_ptr<TConsulta> {
    tomadas = LerPosse(caminho).tomadas;
    std::filesystem::copy_file(caminho, PosseDe(kMorta, "123.txt"));
    throw Exception("morto aqui");
  };
  ProcessarDisparos(ctx_);
  EXPECT_EQ(tomadas, 3);

  NovaExecucao();
  std::filesystem::remove(pasta_ + "XML/PROCESSADAS/123.txt");
  ctx_.geraNFSE = construir;
  EXPECT_EQ(ProcessarDisparos(ctx_), 1);
  EXPECT_TRUE(construidos_.empty());
  EXPECT_EQ(Resultado("123.txt"),
            "ERRO_ENVIO_NFE=O disparo foi deixado de lado porque o programa parou 3 vezes com ele "
            "em m\xE3os, sem nada enviado \xE0 prefeitura: confira os dados da nota antes de "
            "soltar o disparo de novo\r\n");
}

// A gone run's claim whose kept result asks for saves the run never makes
// (outside the save folders, through a link, another trigger's RPS): the
// pass writes none of them, makes the one that may be made, and the result
// names each refused, the invoice still authorised; the trigger behind it
// goes on.
TEST_F(LoteDisparosTest, ClaimsKeptSavesAreMadeOnlyWhereTheRunSaves) {
  const std::string docs = pasta_ + "Docs", fora = pasta_ + "fora";
  ForceDirectories(docs);
  ForceDirectories(fora);
  ctx_.pastas_dos_salvos = [docs] { return std::vector<std::string>{docs}; };
  WriteFileBytes(fora + "/chave", "do root");
  WriteFileBytes(pasta_ + "XML/AUTORIZADAS/124.txt", "<Rps>124</Rps>");
  ASSERT_EQ(symlink(fora.c_str(), (docs + "/202603").c_str()), 0);
  PosseDisparo p;
  p.fase = PosseDisparo::Fase::kResultado;
  p.resultado = "NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\n";
  p.salvos = {{docs + "/202604/70001-nfse.xml", {}, "<Nfse>70001</Nfse>"},
              {fora + "/chave", {}, "plantado"},
              {fora + "/nova", {}, "plantado"},
              {docs + "/202603/70001-nfse.xml", {}, "plantado"},
              {pasta_ + "XML/AUTORIZADAS/124.txt", {}, "plantado"}};
  GravarPosse(PosseDe(kMorta, "123.txt"), p);
  Soltar("125.txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 2);
  EXPECT_EQ(ReadFileBytes(docs + "/202604/70001-nfse.xml"), "<Nfse>70001</Nfse>");
  EXPECT_EQ(ReadFileBytes(fora + "/chave"), "do root");
  EXPECT_FALSE(FileExists(fora + "/nova"));
  EXPECT_FALSE(FileExists(fora + "/70001-nfse.xml"));
  EXPECT_EQ(ReadFileBytes(pasta_ + "XML/AUTORIZADAS/124.txt"), "<Rps>124</Rps>");
  const std::string r = Windows1252ToUtf8(Resultado("123.txt"));
  EXPECT_TRUE(
      r.starts_with("NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\nERRO_ENVIO_NFE=A nota "
                    "70001 foi autorizada pela prefeitura, mas não pôde ser registrada: "))
      << r;
  for (const std::string& recusado :
       {fora + "/chave", fora + "/nova", docs + "/202603/70001-nfse.xml",
        pasta_ + "XML/AUTORIZADAS/124.txt"})
    EXPECT_NE(r.find("o arquivo " + recusado +
                     " não pôde ser salvo (o disparo em andamento pede o que o programa não faz"),
              std::string::npos)
        << recusado << "\n"
        << r;
  EXPECT_EQ(r.find(docs + "/202604/70001-nfse.xml"), std::string::npos) << r;
  EXPECT_FALSE(FileExists(PosseDe(kMorta, "123.txt")));
  EXPECT_EQ(chamadas_.size(), 1u);
  EXPECT_FALSE(Resultado("125.txt").empty());
}

// The end of a run with a save that waits for its folder: kept in its
// claim, it is named as kept there and the run ends with 0; held in memory
// alone, it goes with the run, named so, and the run ends with 1.
TEST_F(LoteDisparosTest, EndWithASaveHeldInMemoryAloneEndsWithOne) {
  if (geteuid() != 0) GTEST_SKIP() << "o compartilhamento de teste precisa do root";
  test::CompartilhamentoFalho share(pasta_ + "servidor", pasta_ + "share");
  if (!share.Montado()) GTEST_SKIP() << share.Motivo();
  share.FalharTudo(EIO);
  struct Case {
    bool na_posse;
    int status;
    const char* linha;
  };
  for (const Case c : {Case{false, 1, ") e se perde com o fim do programa"},
                       Case{true, 0,
                            "de onde o próximo início o salva antes de gravar o "
                            "resultado do disparo 123.txt"}}) {
    SCOPED_TRACE(c.na_posse);
    NovaExecucao();
    EstadoExecucao::Adiada a{"123.txt",
                             pasta_ + "share/70001-nfse.xml",
                             "<Nfse>70001</Nfse>",
                             FileMode::kAsNew,
                             "Input/output error",
                             {}};
    a.na_posse = c.na_posse;
    ctx_.execucao->adiadas.push_back(a);
    std::vector<std::string> linhas;
    EXPECT_EQ(EncerrarExecucao(ctx_, 0, [&](const std::string& m) { linhas.push_back(m); }),
              c.status);
    ASSERT_FALSE(linhas.empty());
    EXPECT_EQ(linhas.back() == "Encerrado", c.status == 0) << linhas.back();
    // The run's lines, then its last.
    linhas.insert(linhas.begin(), log_.begin(), log_.end());
    EXPECT_EQ(std::count_if(linhas.begin(), linhas.end(),
                            [&](const std::string& l) {
                              return l.starts_with("O arquivo " + a.caminho + " não pôde ser") &&
                                     l.find(c.linha) != std::string::npos;
                            }),
              1);
  }
}

// A gone run's claim cut short by a disk that lost what it said it wrote
// (inside its first line, or inside a going-out mark or a result): never
// taken for the office's trigger nor for a shorter result. Nothing is sent,
// and the result says the lot may have gone out.
TEST_F(LoteDisparosTest, ClaimCutShortIsNeverSentAgain) {
  PosseDisparo emissao{PosseDisparo::Fase::kEnviando, false, "77", "123", "", "", 1, {}};
  PosseDisparo resultado;
  resultado.fase = PosseDisparo::Fase::kResultado;
  resultado.resultado = "NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\n";
  const std::string inteira = PosseDe(kMorta, "inteira.txt");
  GravarPosse(inteira, emissao);
  const std::string marca = ReadFileBytes(inteira);
  GravarPosse(inteira, resultado);
  const std::string guardado = ReadFileBytes(inteira);
  DeleteFile(inteira);
  struct Case {
    const char* disparo;
    std::string conteudo;
  };
  const Case cases[] = {
      {"123.txt", "#vorn-nfse: envi"},
      {"124.txt", marca.substr(0, marca.size() - 5)},
      {"125.txt", guardado.substr(0, guardado.size() - 3)},
  };
  for (const Case& c : cases) WriteFileBytes(PosseDe(kMorta, c.disparo), c.conteudo);
  EXPECT_EQ(ProcessarDisparos(ctx_), 3);
  EXPECT_TRUE(chamadas_.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disparo);
    const std::string r = Windows1252ToUtf8(Resultado(c.disparo));
    EXPECT_TRUE(r.starts_with("ERRO_ENVIO_NFE=O disparo em andamento deixado em " + pasta_ +
                              "XML/ANDAMENTO/" + kMorta +
                              " por uma execução interrompida está incompleto"))
        << r;
    EXPECT_NE(r.find("pode ter chegado à prefeitura"), std::string::npos) << r;
    EXPECT_FALSE(FileExists(PosseDe(kMorta, c.disparo)));
  }
}

// A hundred and more triggers dropped at once by another machine on a slow
// share (every call 10 ms): a stop that comes while the pass looks at them
// ends it within a few calls more, and the first is claimed by the third
// pass, 2 s after its first look, each pass having looked at the others for
// half a second, not all of them twice. Then each is handled once, none
// lost (on the server's own disk, where it goes fast).
TEST_F(LoteDisparosTest, ManyTriggersOnASlowShareHoldNeitherAStopNorTheFirstClaim) {
  if (geteuid() != 0) GTEST_SKIP() << "o compartilhamento de teste precisa do root";
  using std::chrono::milliseconds;
  const std::string servidor = pasta_ + "servidor", ponto = pasta_ + "share";
  test::CompartilhamentoFalho share(servidor, ponto);
  if (!share.Montado()) GTEST_SKIP() << share.Motivo();
  const std::string programa = ponto + "/programa/";
  for (const char* p : {"XML/GERADAS", "XML/PROCESSADAS", "XML/AUTORIZADAS", "XML/CANCELADAS"})
    ASSERT_TRUE(ForceDirectories(programa + p));
  ctx_.pasta_programa = programa;
  std::chrono::steady_clock::time_point agora{};
  ctx_.relogio = [&] { return agora; };
  ctx_.espera_estavel = milliseconds(2000);
  constexpr int kDisparos = 150;
  std::set<std::string> soltos;
  for (int i = 0; i < kDisparos; ++i) {
    const std::string nome = std::to_string(1000 + i) + ".txt";
    WriteFileBytes(servidor + "/programa/XML/GERADAS/" + nome, "x");
    soltos.insert(nome);
  }
  constexpr milliseconds kAtraso(10);
  share.Atrasar(kAtraso);
  // A pass's own calls (its folders, the listing, a claim), and its looks
  // at the triggers.
  constexpr uint64_t kChamadasDaPassada = 120;
  constexpr uint64_t kChamadasDosOlhares = kTempoDosDisparos / kAtraso;

  struct Case {
    const char* nome;
    uint64_t parar_apos;  // calls to the share
  };
  const Case casos[] = {{"stop before the first look", 0}, {"stop among the looks", 100}};
  for (const Case& c : casos) {
    SCOPED_TRACE(c.nome);
    share.ZerarChamadas();
    EXPECT_EQ(ProcessarDisparos(ctx_, [&] { return share.Chamadas() < c.parar_apos; }), 0);
    EXPECT_LE(share.Chamadas(), c.parar_apos + kChamadasDaPassada);
  }

  NovaExecucao();
  share.ZerarChamadas();
  bool parar = false;
  uint64_t ate_o_primeiro = 0;
  durante_envio_ = [&] {
    if (ate_o_primeiro == 0) ate_o_primeiro = share.Chamadas();
    parar = true;
  };
  int passadas = 0;
  while (construidos_.empty() && passadas < 5) {
    ProcessarDisparos(ctx_, [&] { return !parar; });
    ++passadas;
    agora += milliseconds(1000);
  }
  EXPECT_EQ(passadas, 3);
  EXPECT_EQ(construidos_, std::vector<std::string>{"E:1000.txt"});
  // Looking at every trigger at each pass would take more than twice as
  // many.
  EXPECT_GT(ate_o_primeiro, 0u);
  EXPECT_LE(ate_o_primeiro, 3 * (kChamadasDaPassada + kChamadasDosOlhares));

  durante_envio_ = nullptr;
  ctx_.pasta_programa = servidor + "/programa/";
  for (int i = 0; i < 20 && !ListFiles(programa + "XML/GERADAS", "*").empty(); ++i) {
    ProcessarDisparos(ctx_, {});
    agora += milliseconds(1000);
  }
  EXPECT_TRUE(ListFiles(programa + "XML/GERADAS", "*").empty());
  std::set<std::string> tratados;
  for (const std::string& c : construidos_) EXPECT_TRUE(tratados.insert(c.substr(2)).second) << c;
  EXPECT_EQ(tratados, soltos);
  EXPECT_EQ(ListFiles(programa + "XML/PROCESSADAS", "*.txt").size(), soltos.size());
}

// More new triggers than one pass looks at: one pass looks at no more than
// its bound (each look is a call or two to a share), the next at the rest;
// a trigger dropped meanwhile is looked at by the next pass whatever else
// waits, and taken first once settled.
TEST_F(LoteDisparosTest, OnePassLooksAtNoMoreNewEntriesThanItsBound) {
  std::chrono::steady_clock::time_point agora{};
  ctx_.relogio = [&] { return agora; };
  ctx_.espera_estavel = std::chrono::milliseconds(2000);
  const size_t soltos = kDisparosPorPassada + 500;
  for (size_t i = 0; i < soltos; ++i) Soltar(std::to_string(100000 + i) + ".txt");
  EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  const size_t primeira = ctx_.execucao->na_pasta.size();
  EXPECT_GT(primeira, 0u);
  EXPECT_LE(primeira, kDisparosPorPassada);
  Soltar("999999.txt");
  agora += std::chrono::milliseconds(1000);
  EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  EXPECT_EQ(ctx_.execucao->na_pasta.count("999999.txt"), 1u);
  EXPECT_LE(ctx_.execucao->na_pasta.size(), primeira + kDisparosPorPassada);
  // Taken in name order once settled, the last one dropped with the first.
  durante_envio_ = [&] { ctx_.execucao->encerrar = "basta"; };
  agora += std::chrono::milliseconds(2000);
  ProcessarDisparos(ctx_);
  ASSERT_FALSE(construidos_.empty());
  EXPECT_EQ(construidos_.front(), "E:100000.txt");
}

// Junk another user leaves in the trigger folder delays no trigger dropped
// after it: FIFOs by the thousand, answered once, are looked at again a
// bounded number a pass (each replaced by another FIFO, as many); files
// given a new time before every pass are looked at no more than a bound per
// pass, those found changed fewest times first. A trigger dropped then is
// looked at by the next pass, and taken once settled, before any of them.
TEST_F(LoteDisparosTest, JunkInTheTriggerFolderDelaysNoTriggerDroppedAfterIt) {
  struct Case {
    const char* nome;
    bool fifos;  // else files given a new time before every pass
  };
  const Case cases[] = {{"FIFOs answered", true}, {"files changed again and again", false}};
  const size_t quantos = kDisparosPorPassada + 500;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    NovaExecucao();
    std::chrono::steady_clock::time_point agora{};
    ctx_.relogio = [&] { return agora; };
    ctx_.espera_estavel = std::chrono::milliseconds(2000);
    const std::string geradas = pasta_ + "XML/GERADAS/";
    std::vector<std::string> lixo;
    for (size_t i = 0; i < quantos; ++i) {
      lixo.push_back(std::to_string(200000 + i) + ".txt");
      if (k.fifos)
        ASSERT_EQ(mkfifo((geradas + lixo.back()).c_str(), 0644), 0);
      else
        Soltar(lixo.back());
    }
    long segundo = 1;
    const auto passada = [&] {
      if (!k.fifos) {
        // A new time for each, as a loop of that user gives it.
        const timespec t[2] = {{segundo, 0}, {segundo, 0}};
        for (const std::string& n : lixo) utimensat(AT_FDCWD, (geradas + n).c_str(), t, 0);
      }
      ++segundo;
      ProcessarDisparos(ctx_);
      agora += std::chrono::milliseconds(1000);
    };
    const auto mudancas = [&] {
      size_t n = 0;
      for (const auto& [nome, visto] : ctx_.execucao->na_pasta) n += visto.mudancas;
      return n;
    };
    // Until each is answered (the FIFOs) or was found changed.
    for (int i = 0; i < 12; ++i) passada();
    if (k.fifos) {
      EXPECT_EQ(ListFiles(pasta_ + "XML/PROCESSADAS", "*.txt").size(), quantos);
      // Another FIFO in place of each: a pass looks at no more of them than
      // its bound for entries refused as they were.
      std::map<std::string, FileIdentity> antes;
      for (const std::string& n : lixo) {
        antes[n] = ctx_.execucao->na_pasta.at(n).identidade;
        ASSERT_EQ(unlink((geradas + n).c_str()), 0);
        ASSERT_EQ(mkfifo((geradas + n).c_str(), 0644), 0);
      }
      passada();
      size_t revistos = 0;
      for (const std::string& n : lixo)
        revistos += !(ctx_.execucao->na_pasta.at(n).identidade == antes[n]);
      EXPECT_GT(revistos, 0u);
      EXPECT_LE(revistos, kRecusadosPorPassada);
    } else {
      for (const std::string& n : lixo) ASSERT_GT(ctx_.execucao->na_pasta.at(n).mudancas, 0) << n;
      const size_t antes = mudancas();
      passada();
      EXPECT_GT(mudancas(), antes);
      EXPECT_LE(mudancas(), antes + kInquietosPorPassada);
    }
    EXPECT_TRUE(construidos_.empty());
    Soltar("999999.txt");
    passada();
    EXPECT_EQ(ctx_.execucao->na_pasta.count("999999.txt"), 1u);
    // Its own wait: seen unchanged 2 s later.
    passada();
    passada();
    EXPECT_EQ(construidos_, std::vector<std::string>{"E:999999.txt"});
    EXPECT_FALSE(Ficou("999999.txt"));
    for (const std::string& n : lixo) unlink((geradas + n).c_str());
  }
}

// An idle run whose folder lies on a share asks it about its trigger folder
// alone once that folder stayed as it was; a drop there (through the mount,
// or by another machine past a client that keeps attributes 30 s or on a
// share whose folders keep their times on a create), the share mounted
// again, or taken away (umount -l, its server still answering) with another
// volume mounted in its place, each with a drop in it, is taken at the next
// pass; the folder replaced by another holding a drop, or a gone run's
// claim put in the work folder, by the full look the passes make now and
// then.
TEST_F(LoteDisparosTest, IdlePassesOnAShareAskOneThingAndMissNoTrigger) {
  if (geteuid() != 0) GTEST_SKIP() << "o compartilhamento de teste precisa do root";
  using Opcoes = test::CompartilhamentoFalho::Opcoes;
  const std::string servidor = pasta_ + "servidor", ponto = pasta_ + "share";
  // Let go by a row, it goes after the share mounted in its place.
  std::unique_ptr<test::CompartilhamentoFalho> solto;
  auto share = std::make_unique<test::CompartilhamentoFalho>(servidor, ponto);
  if (!share->Montado()) GTEST_SKIP() << share->Motivo();
  Opcoes opcoes;
  const std::string programa = ponto + "/programa/";
  const char* const pastas[] = {"XML/GERADAS", "XML/PROCESSADAS", "XML/AUTORIZADAS",
                                "XML/CANCELADAS"};
  for (const char* p : pastas) ASSERT_TRUE(ForceDirectories(programa + p));
  ctx_.pasta_programa = programa;
  const std::string geradas = programa + "XML/GERADAS/";
  // Passes until the run settles: the full ones it makes first, and the
  // ones whose calls to the share count.
  const auto assentar = [&] {
    for (int i = 0; i < PastasQuietas::kPassadasIguais; ++i) ProcessarDisparos(ctx_, {});
    share->ZerarChamadas();
    ProcessarDisparos(ctx_, {});
    return share->Chamadas();
  };
  // Passes until `nome` is answered, at most `limite`.
  const auto ate_responder = [&](const std::string& nome, int limite) {
    for (int i = 1; i <= limite; ++i) {
      ProcessarDisparos(ctx_, {});
      if (FileExists(programa + "XML/PROCESSADAS/" + nome)) return i;
    }
    return -1;
  };
  // Dropped by another machine: on the server, past this one's client.
  const auto soltar_no_servidor = [&](const std::string& nome) {
    WriteFileBytes(servidor + "/programa/XML/GERADAS/" + nome, "x");
  };
  struct Case {
    const char* o_que;
    Opcoes opcoes;  // how the share's client keeps what it was told
    std::function<void(const std::string& nome)> mudar;
    int passadas;  // at most, to answer it
  };
  const Case casos[] = {
      {"solto na pasta",
       {},
       [&](const std::string& nome) { WriteFileBytes(geradas + nome, "x"); },
       1},
      {"montado de novo",
       {},
       [&](const std::string& nome) {
         share.reset();
         WriteFileBytes(servidor + "/programa/XML/GERADAS/" + nome, "x");
         share = std::make_unique<test::CompartilhamentoFalho>(servidor, ponto);
       },
       1},
      {"pasta trocada",
       {},
       [&](const std::string& nome) {
         const std::string real = servidor + "/programa/XML/";
         ASSERT_EQ(::rename((real + "GERADAS").c_str(), (real + "GERADAS-antiga").c_str()), 0);
         ASSERT_TRUE(ForceDirectories(real + "GERADAS"));
         WriteFileBytes(real + "GERADAS/" + nome, "x");
       },
       PastasQuietas::kPassadasSemOlhar + 1},
      {"posse de uma execução encerrada",
       {},
       [&](const std::string& nome) {
         const std::string morta = servidor + "/programa/XML/ANDAMENTO/" + kMorta;
         ASSERT_TRUE(ForceDirectories(morta));
         GravarPosse(morta + "/" + nome, PosseDisparo{});
       },
       PastasQuietas::kPassadasSemOlhar + 1},
      {"solto por outra máquina, atributos guardados 30 s", {.cache = true}, soltar_no_servidor, 1},
      {"solto por outra máquina, pasta de tempos fixos",
       {.tempos_fixos = true},
       soltar_no_servidor,
       1},
      {"desmontado com -l e outro volume no lugar",
       {},
       [&](const std::string& nome) {
         const std::string outro = pasta_ + "servidor-2/programa/";
         for (const char* p : pastas) ASSERT_TRUE(ForceDirectories(outro + p));
         WriteFileBytes(outro + "XML/GERADAS/" + nome, "x");
         ASSERT_TRUE(share->Soltar());
         solto = std::move(share);
         share = std::make_unique<test::CompartilhamentoFalho>(pasta_ + "servidor-2", ponto);
         ASSERT_TRUE(share->Montado()) << share->Motivo();
       },
       1},
  };
  int n = 0;
  for (const Case& c : casos) {
    SCOPED_TRACE(c.o_que);
    if (!(c.opcoes == opcoes)) {
      share.reset();
      share = std::make_unique<test::CompartilhamentoFalho>(servidor, ponto, c.opcoes);
      opcoes = c.opcoes;
    }
    ASSERT_TRUE(share->Montado()) << share->Motivo();
    // Its attributes and its entries, the entries' end a call of its own
    // on FUSE.
    EXPECT_LE(assentar(), 3u);
    const std::string nome = std::to_string(100 + ++n) + ".txt";
    c.mudar(nome);
    const int passadas = ate_responder(nome, c.passadas);
    EXPECT_GT(passadas, 0) << "não respondido em " << c.passadas << " passadas";
    EXPECT_EQ(std::count_if(chamadas_.begin(), chamadas_.end(),
                            [](const std::string& c) { return c.starts_with("Enviar("); }),
              n);
  }
}

}  // namespace vorn
