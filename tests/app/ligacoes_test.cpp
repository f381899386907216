// Links in the folders the run uses: one another user made is never
// followed (the start refuses it, a pass takes nothing through it, a write
// lands nowhere it leads), and one root made is followed as ever.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/lote_disparos.h"
#include "app/pastas_programa.h"
#include "app/resultado_disparo.h"
#include "app/verificacao_inicio.h"
#include "nfse/services/vorn_nfse.h"
#include "platform/base/files.h"
#include "tests/support/firebird_test.h"
#include "tests/support/ligacao_de_outro.h"
#include "tests/support/outro_usuario.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

class LigacoesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "só o root faz uma ligação de outro usuário";
    pasta_ = test::TestFolder() + "/";
    for (const char* p : {"XML/GERADAS", "XML/PROCESSADAS", "XML/AUTORIZADAS", "XML/ANDAMENTO",
                          "XML/CANCELADAS", "Docs/202612/NFSe"})
      ForceDirectories(pasta_ + p);
    alvo_ = pasta_ + "alvo";
    NovoAlvo();
    ctx_.pasta_programa = pasta_;
    ctx_.espera_estavel = std::chrono::milliseconds(0);
    ctx_.log = [this](const std::string& m) { log_.push_back(m); };
  }

  // Where a link leads: a folder with a file only root may read.
  void NovoAlvo() const {
    fs::remove_all(alvo_);
    ForceDirectories(alvo_);
    WriteFileBytes(alvo_ + "/segredo.txt", "do root");
    chmod((alvo_ + "/segredo.txt").c_str(), 0600);
  }

  // `caminho` (below the program's folder) moved away and a link to the
  // target folder put in its place, made by `dono`.
  void Ligar(const std::string& caminho, uid_t dono) const {
    test::TrocarPorLigacao(pasta_ + caminho, alvo_, dono);
  }
  void Desligar(const std::string& caminho) const { test::DesfazerLigacao(pasta_ + caminho); }
  // What lies in the link's target: only what the test put there.
  std::vector<std::string> NoAlvo() const {
    std::vector<std::string> nomes;
    for (const auto& e : fs::recursive_directory_iterator(alvo_))
      nomes.push_back(fs::relative(e.path(), alvo_).string());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }
  size_t LinhasDoLog(const std::string& trecho) const {
    return static_cast<size_t>(std::count_if(log_.begin(), log_.end(), [&](const std::string& l) {
      return l.find(trecho) != std::string::npos;
    }));
  }
  PastasDosSalvos Salvos() const {
    const std::string docs = pasta_ + "Docs";
    return {docs + "/202612/NFSe", docs, docs + "/202612/NFSe", docs};
  }

  std::string pasta_, alvo_;
  ContextoLote ctx_;
  std::vector<std::string> log_;
};

// Each folder the run uses, the save folder and its month's folder, through
// a link: another user's refuses the start, naming the link, its owner, the
// folder and what fails without it; root's is followed.
TEST_F(LigacoesTest, StartRefusesAFolderThroughAnotherUsersLink) {
  struct Case {
    const char* ligacao;  // what is made a link
    const char* pasta;    // the folder the refusal names
    const char* papel;
    const char* sem_ela;
  };
  const Case cases[] = {
      {"XML/GERADAS", "XML/GERADAS", "A pasta de disparos", "nenhum disparo pode ser tomado"},
      {"XML/ANDAMENTO", "XML/ANDAMENTO", "A pasta de trabalho", "nenhum disparo pode ser tomado"},
      {"XML/PROCESSADAS", "XML/PROCESSADAS", "A pasta de resultados",
       "nenhum resultado pode ser gravado"},
      {"XML/AUTORIZADAS", "XML/AUTORIZADAS", "A pasta das notas autorizadas",
       "o RPS de nenhuma nota autorizada pode ser guardado"},
      {"XML/CANCELADAS", "XML/CANCELADAS", "A pasta das notas canceladas",
       "nenhuma nota cancelada pode ser guardada"},
      // The first folder the start checks beneath it.
      {"XML", "XML/GERADAS", "A pasta de disparos", "nenhum disparo pode ser tomado"},
      {"Docs/202612", "Docs/202612/NFSe", "A pasta dos XML salvos",
       "o XML de nenhuma nota emitida pode ser salvo"},
      {"Docs", "Docs/202612/NFSe", "A pasta dos XML salvos",
       "o XML de nenhuma nota emitida pode ser salvo"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ligacao);
    // The target holds what the folder held, so that root's link is a
    // folder the run may use.
    fs::copy(pasta_ + k.ligacao, alvo_, fs::copy_options::recursive);
    for (const uid_t dono : {test::kOutroUsuario, uid_t{0}}) {
      SCOPED_TRACE(dono);
      Ligar(k.ligacao, dono);
      const std::vector<std::string> antes = NoAlvo();
      const std::string erro = VerificarInicio(pasta_, Salvos());
      if (dono == 0) {
        EXPECT_EQ(erro, "");
      } else {
        const std::string inicio =
            std::string(k.papel) + " " + pasta_ + k.pasta +
            " passa por uma ligação que o programa não segue (a ligação simbólica ";
        EXPECT_EQ(erro.rfind(inicio, 0), 0u) << erro;
        EXPECT_NE(erro.find(pasta_ + k.ligacao), std::string::npos) << erro;
        EXPECT_NE(erro.find(std::to_string(test::kOutroUsuario)), std::string::npos) << erro;
        EXPECT_NE(erro.find(" é de outro usuário (" + std::to_string(test::kOutroUsuario) +
                            ") e não é seguida: só as do root e as do usuário do programa são "
                            "seguidas, pois a de outro usuário levaria o que o programa grava "
                            "para onde esse usuário quisesse), e " +
                            std::string(k.sem_ela)),
                  std::string::npos)
            << erro;
        EXPECT_TRUE(
            erro.ends_with(": troque a ligação pela pasta, ou faça a ligação com o root "
                           "ou com o usuário do programa"))
            << erro;
        // Nothing of the start's own made where it leads.
        EXPECT_EQ(NoAlvo(), antes);
      }
      Desligar(k.ligacao);
    }
    NovoAlvo();
  }
}

// While the run goes on: a result whose folder became another user's link
// cannot be written there and says why; the trigger folder through such a
// link gives nothing to take, said once; the work folder so makes the
// triggers wait, said once. Nothing lands where the links lead.
TEST_F(LigacoesTest, PassTakesNothingThroughAnotherUsersLink) {
  Ligar("XML/PROCESSADAS", test::kOutroUsuario);
  try {
    GravarResultado(pasta_, "123.txt", "ERRO_ENVIO_NFE=x\r\n");
    ADD_FAILURE() << "gravado";
  } catch (const EFileError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("A pasta de resultados " + pasta_ +
                                              "XML/PROCESSADAS passa por uma ligação que o "
                                              "programa não segue (",
                                          0),
              0u)
        << e.what();
  }
  EXPECT_EQ(NoAlvo(), std::vector<std::string>{"segredo.txt"});
  Desligar("XML/PROCESSADAS");
  GravarResultado(pasta_, "123.txt", "ERRO_ENVIO_NFE=x\r\n");
  EXPECT_EQ(ReadFileBytes(pasta_ + "XML/PROCESSADAS/123.txt"), "ERRO_ENVIO_NFE=x\r\n");

  struct Case {
    const char* pasta;
    const char* linha;  // said once while it lasts
    const char* volta;  // said once it is the folder again; "" for nothing
  };
  const Case cases[] = {
      {"XML/GERADAS", "; nenhum disparo é tomado dela até lá",
       "XML/GERADAS não passa mais por uma ligação de outro usuário: os disparos seguem"},
      {"XML/ANDAMENTO", "; os disparos esperam na pasta", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pasta);
    log_.clear();
    ctx_.avisados->clear();
    NovoAlvo();
    // A trigger where the link leads, and one in the trigger folder; named
    // so that one taken by mistake is answered without a database.
    WriteFileBytes(alvo_ + "/sete.txt", "");
    Ligar(k.pasta, test::kOutroUsuario);
    if (std::string(k.pasta) != "XML/GERADAS") WriteFileBytes(pasta_ + "XML/GERADAS/oito.txt", "");
    for (int passe = 0; passe < 3; ++passe) EXPECT_EQ(ProcessarDisparos(ctx_), 0);
    EXPECT_EQ(LinhasDoLog(k.linha), 1u) << ::testing::PrintToString(log_);
    EXPECT_EQ(LinhasDoLog("passa por uma ligação que o programa não segue"), 1u)
        << ::testing::PrintToString(log_);
    EXPECT_EQ(NoAlvo(), (std::vector<std::string>{"segredo.txt", "sete.txt"}));
    EXPECT_TRUE(ListFiles(pasta_ + "XML/PROCESSADAS", "*").size() == 1u);
    Desligar(k.pasta);
    DeleteFile(alvo_ + "/sete.txt");
    DeleteFile(pasta_ + "XML/GERADAS/oito.txt");
    const size_t antes = log_.size();
    EXPECT_EQ(ProcessarDisparos(ctx_), 0);
    EXPECT_EQ(log_.size() - antes, *k.volta ? 1u : 0u) << ::testing::PrintToString(log_);
    if (*k.volta) {
      EXPECT_EQ(log_.back(), "A pasta de disparos " + pasta_ + k.volta);
    }
  }
}

// An entry named as a trigger that is no regular file, or a link to one,
// is never opened: a pass over a FIFO, a socket, a link to a FIFO and to a
// device ends, each named in its result; nothing is read or written where
// a link leads.
TEST_F(LigacoesTest, TriggerThatIsNoFileIsNamedNeverOpened) {
  const std::string geradas = pasta_ + "XML/GERADAS/";
  ASSERT_EQ(mkfifo((alvo_ + "/fifo").c_str(), 0666), 0);
  ASSERT_EQ(mkfifo((geradas + "1.txt").c_str(), 0666), 0);
  // Bound by a name relative to its folder: the whole path may not fit.
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un endereco{};
  endereco.sun_family = AF_UNIX;
  std::snprintf(endereco.sun_path, sizeof endereco.sun_path, "%s", "2.txt");
  const fs::path aqui = fs::current_path();
  fs::current_path(geradas);
  const int ligado = bind(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
  fs::current_path(aqui);
  ASSERT_EQ(ligado, 0);
  fs::create_symlink(alvo_ + "/fifo", geradas + "3.txt");
  fs::create_symlink("/dev/zero", geradas + "4.txt");
  struct Case {
    const char* nome;
    const char* o_que;
  };
  const Case cases[] = {{"1.txt", "é um arquivo especial"},
                        {"2.txt", "é um arquivo especial"},
                        {"3.txt", "é uma ligação que não leva a um arquivo comum"},
                        {"4.txt", "é uma ligação que não leva a um arquivo comum"}};
  EXPECT_EQ(ProcessarDisparos(ctx_), 0);
  close(s);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    EXPECT_EQ(ReadFileBytes(pasta_ + "XML/PROCESSADAS/" + k.nome),
              ResultadoDeErro("O disparo não é um arquivo comum (" + std::string(k.o_que) +
                              ") e fica na pasta de disparos, sem nada enviado à prefeitura: "
                              "solte no lugar dele um arquivo comum"));
    EXPECT_TRUE(fs::exists(fs::symlink_status(geradas + k.nome)));
  }
  EXPECT_EQ(NoAlvo(), (std::vector<std::string>{"fifo", "segredo.txt"}));
}

// The component's save into a folder through a link: another user's is
// refused and nothing lands where it leads, even within the save folder;
// root's is followed.
TEST_F(LigacoesTest, SaveThroughALinkFollowsOnlyRootsOrTheProgramsUsers) {
  const std::string docs = pasta_ + "Docs";
  ForceDirectories(docs + "/outra");
  alvo_ = docs + "/outra";
  std::unique_ptr<TVornNFSe> componente = TVornNFSe::Criar();
  componente->Configuracoes().Arquivos().SetPathSalvar(docs);
  for (const uid_t dono : {test::kOutroUsuario, uid_t{0}}) {
    SCOPED_TRACE(dono);
    fs::remove(docs + "/outra/a.xml");
    Ligar("Docs/202612", dono);
    TGravacao g = TGravacao::gvNaoGravado;
    std::string erro;
    try {
      g = componente->Gravar("202612/NFSe/a.xml", "<a/>", "", true);
    } catch (const std::exception& e) {
      erro = e.what();
    }
    if (dono == 0) {
      EXPECT_EQ(g, TGravacao::gvGravado) << erro;
      EXPECT_TRUE(FileExists(docs + "/outra/NFSe/a.xml"));
    } else {
      EXPECT_EQ(erro.rfind("Erro ao salvar.", 0), 0u) << erro;
      EXPECT_NE(erro.find(docs + "/202612"), std::string::npos) << erro;
      EXPECT_FALSE(FileExists(docs + "/outra/NFSe/a.xml"));
      EXPECT_FALSE(DirectoryExists(docs + "/outra/NFSe"));
    }
    Desligar("Docs/202612");
  }
}

}  // namespace
}  // namespace vorn
