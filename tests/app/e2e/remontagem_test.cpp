// The real program with its folders on a share that an administrator
// mounts again (a share's server restarted, an automounter's expiry): the
// new mount gets another device number, and it is the folder back, with no
// restart; what cannot be the folder (an empty mount point, a share back
// empty) is waited for.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/scope_guard.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"
#include "programa_na_pasta.h"
#include "tests/support/compartilhamento_falho.h"
#include "tests/support/tmpfs_montado.h"

namespace vorn {
namespace {

class Remontagem : public ProgramaNaPasta {
 protected:
  // The share of `origem` on `ponto`, mounted (again: another number than
  // `antes` when given).
  void Montar(const std::string& origem, const std::string& ponto, unsigned long long antes = 0) {
    ponto_ = ponto;
    share_ = std::make_unique<test::CompartilhamentoFalho>(origem, ponto);
    ASSERT_TRUE(share_->Montado()) << share_->Motivo();
    ASSERT_TRUE(FileSystemOf(ponto, numero_));
    ASSERT_NE(numero_, antes);
  }
  // The share gone: unmounted, its server stopped, while something still
  // holds the old mount (so the new one gets another number).
  void Desmontar() {
    if (share_ && ocupada_ < 0) ocupada_ = open(ponto_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    share_.reset();
  }

  // 123's lot query held while the share goes; once it is away, the
  // invoice authorised, its result waits.
  void VaiComODisparoEmMaos(const std::string& soltar) {
    ASSERT_TRUE(servidor_->WaitForRecords(3, 120000)) << Saida();
    Desmontar();
    WriteFileBytes(soltar, "");
    ASSERT_TRUE(AguardarSaida("Disparo 123.txt: o arquivo de resultado ainda não pôde ser gravado"))
        << Saida();
    EXPECT_FALSE(FileExists(Processada("123.txt")));
  }

  // Both triggers (211 dropped while the share was away, or after)
  // answered, 123 authorised with the invoice `nota` as the
  // program names it, each sent once; the run stopped with 0.
  void SeguiuSemReiniciar(const std::string& nota) {
    ASSERT_TRUE(AguardarResultados({"123.txt", "211.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    EXPECT_EQ(ReadFileBytes(Processada("123.txt")),
              "NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\nPROTOCOLO_RETORNO=CV70001-X\r\n"
              "NOME_ARQ=" +
                  Utf8ToWindows1252(nota) + "\r\n");
    EXPECT_NE(ReadFileBytes(Processada("211.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
              std::string::npos);
    const std::string linhas = Saida();
    EXPECT_EQ(linhas.find("pode ter chegado"), std::string::npos) << linhas;
    EXPECT_EQ(linhas.find("foi excluído, substituído ou alterado"), std::string::npos) << linhas;
    EXPECT_EQ(Ocorrencias(linhas, "Disparo 123.txt: arquivo de resultado gravado"), 1u) << linhas;
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 2u);
    EXPECT_TRUE(SemPosse());
  }

  void TearDown() override {
    ProgramaNaPasta::TearDown();
    share_.reset();
    Soltar();
  }
  // The old mount let go.
  void Soltar() {
    if (ocupada_ >= 0) close(ocupada_);
    ocupada_ = -1;
  }

  std::unique_ptr<test::CompartilhamentoFalho> share_;
  std::string ponto_;
  int ocupada_ = -1;
  unsigned long long numero_ = 0;
};

// "PathSalvar" on a share that goes while 123's lot query is held and is
// mounted again with another number: the invoice waits in memory meanwhile,
// then is saved on the share, its result written, and the next trigger
// issued, all in the same run.
TEST_F(Remontagem, SaveFolderMountedAgainWithAnotherNumberGoesOn) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste monta com FUSE: pede o root";
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string soltar = SegurarConsultaDoLote();
  const std::string origem = raiz_ + "servidor-salvos", salvos = raiz_ + "salvos";
  ASSERT_NO_FATAL_FAILURE(Montar(origem, salvos));
  WriteFileBytes(Ini(), ReplaceAll(ReadFileBytes(Ini()), "[Geral]\r\n",
                                   "[Geral]\r\nPathSalvar=" + salvos + "\r\n"));
  Disparar("123.txt");
  Iniciar();
  ASSERT_NO_FATAL_FAILURE(VaiComODisparoEmMaos(soltar));
  EXPECT_NE(Saida().find("(a pasta " + salvos + " não está montada como no início desta execução)"),
            std::string::npos)
      << Saida();
  EXPECT_TRUE(std::filesystem::is_empty(salvos));

  ASSERT_NO_FATAL_FAILURE(Montar(origem, salvos, numero_));
  std::string nota;
  ASSERT_TRUE(programa_.Aguardar([&] {
    for (const std::string& f : ArquivosEm(origem))
      if (f.ends_with("70001-nfse.xml")) nota = f;
    return !nota.empty();
  })) << Saida();
  Disparar("211.txt");
  SeguiuSemReiniciar(ReplaceAll(nota, origem, salvos));
  EXPECT_NE(ReadFileBytes(nota).find("<Numero>70001</Numero>"), std::string::npos);
}

// "PathSalvar" on a share taken away while 123's lot query is held, its
// old server still answering (a lazy unmount), and another volume, a copy
// of it, mounted at the same place: what the run saves after the answer
// (the query's copies, the invoice) goes to the volume mounted there now,
// never to the old one through a folder kept open across the wait.
TEST_F(Remontagem, SavesAfterAHeldAnswerGoToTheVolumeMountedThereNow) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste monta com FUSE: pede o root";
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string soltar = SegurarConsultaDoLote();
  const std::string velho = raiz_ + "volume-velho", novo = raiz_ + "volume-novo";
  const std::string salvos = raiz_ + "salvos";
  const test::BindfsMontado primeiro(velho, salvos);
  if (!primeiro.Montado()) GTEST_SKIP() << primeiro.Motivo();
  WriteFileBytes(Ini(), ReplaceAll(ReadFileBytes(Ini()), "[Geral]\r\n",
                                   "[Geral]\r\nPathSalvar=" + salvos + "\r\n"));
  Disparar("123.txt");
  Iniciar();
  ASSERT_TRUE(servidor_->WaitForRecords(3, 120000)) << Saida();
  // The old mount's server goes on answering whoever still holds it.
  std::filesystem::copy(velho, novo, std::filesystem::copy_options::recursive);
  ASSERT_EQ(umount2(salvos.c_str(), MNT_DETACH), 0);
  const test::BindfsMontado segundo(novo, salvos);
  ASSERT_TRUE(segundo.Montado()) << segundo.Motivo();
  const std::vector<std::string> no_velho = ArquivosEm(velho);
  WriteFileBytes(soltar, "");
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_NE(ReadFileBytes(Processada("123.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
            std::string::npos)
      << ReadFileBytes(Processada("123.txt"));
  EXPECT_EQ(ArquivosEm(velho), no_velho);
  bool nota = false;
  for (const std::string& f : ArquivosEm(novo)) nota = nota || f.ends_with("70001-nfse.xml");
  EXPECT_TRUE(nota) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
}

// The program's folder on a share that goes while 123's lot query is held,
// beneath the share's root or as the root itself; the root comes back
// empty first (the server answers before its volume): nothing is made
// there, no trigger is claimed and the run does not end. Mounted again
// with another number, the run answers 123 and goes on, its lock taken
// again on the new mount.
TEST_F(Remontagem, ProgramFolderMountedAgainWithAnotherNumberGoesOn) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste monta com FUSE: pede o root";
  struct Case {
    const char* nome;
    bool raiz;  // the program folder is the share's root, back empty first
  };
  for (const Case& k : {Case{"beneath the share's root", false}, Case{"share root", true}}) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string soltar = SegurarConsultaDoLote();
    // Beside the program's folder as the root of the share: the databases'
    // file lies above it.
    const std::string ponto = k.raiz ? raiz_ + "programa-montada/" : PontoDeMontagem(raiz_);
    const std::string origem = k.raiz ? pasta_ : raiz_;
    ASSERT_NO_FATAL_FAILURE(Montar(origem, ponto));
    pasta_dada_ = k.raiz ? ponto : ponto + "programa/";
    const ScopeGuard dada([this] { pasta_dada_.clear(); });
    Disparar("123.txt");
    Iniciar();
    ASSERT_NO_FATAL_FAILURE(VaiComODisparoEmMaos(soltar));
    ASSERT_TRUE(AguardarSaida(kUsoEmDuvida)) << Saida();
    std::unique_ptr<test::TmpfsMontado> vazia;
    if (k.raiz) {
      vazia = std::make_unique<test::TmpfsMontado>(ponto, "size=1m");
      ASSERT_TRUE(vazia->Montado()) << vazia->Motivo();
    }
    // Dropped on the folder itself, which the run cannot see: it waits.
    Disparar("211.txt");
    // Well past the 2 s a trigger waits unchanged: passes go by.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_TRUE(std::filesystem::is_empty(ponto));
    EXPECT_TRUE(FileExists(pasta_ + "XML/GERADAS/211.txt"));
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
    vazia.reset();

    ASSERT_NO_FATAL_FAILURE(Montar(origem, ponto, numero_));
    ASSERT_TRUE(AguardarSaida(kUsoDeVolta)) << Saida();
    ASSERT_TRUE(AguardarResultados({"123.txt", "211.txt"})) << Saida();
    EXPECT_NE(Saida().find("O arquivo de trava " + pasta_dada_ +
                           "vorn-nfse.lock foi excluído ou substituído com o programa em execução "
                           "e foi refeito"),
              std::string::npos)
        << Saida();
    const std::string nota = NotaSalva("70001");
    SeguiuSemReiniciar(ReplaceAll(nota, pasta_, pasta_dada_));
    EXPECT_FALSE(FileExists(pasta_ + "vorn-nfse.em-uso"));
    Desmontar();
    Soltar();
    servidor_.reset();
  }
}

// The folder of this month in "Docs" put in an archive while the run goes
// on, or "Docs" put back from a copy made before it: the same folder on the
// same disk, or one holding the office's older months, is no share away.
// The next trigger's invoice is saved in this month's folder made again
// and its result written, in the same run.
TEST_F(Remontagem, MonthFolderMovedAwayIsMadeAgain) {
  namespace fs = std::filesystem;
  struct Case {
    const char* nome;
    std::function<void(const std::string& docs, const std::string& mes)> mudar;
  };
  const Case cases[] = {
      {"moved to an archive",
       [this](const std::string& docs, const std::string& mes) {
         fs::rename(PathJoin(docs, mes), raiz_ + "arquivo-" + mes);
       }},
      {"restored from before it was made",
       [this](const std::string& docs, const std::string&) {
         fs::rename(docs, raiz_ + "Docs-antes");
         fs::create_directories(PathJoin(docs, "201901/NFSe"));
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    Disparar("123.txt");
    Iniciar();
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    const std::string docs = pasta_ + "Docs";
    const std::string antes = NotaSalva("70001");
    ASSERT_TRUE(antes.starts_with(docs + "/")) << antes;
    const std::string mes =
        antes.substr(docs.size() + 1, antes.find('/', docs.size() + 1) - docs.size() - 1);
    k.mudar(docs, mes);
    ASSERT_FALSE(fs::exists(PathJoin(docs, mes)));

    Disparar("211.txt");
    ASSERT_TRUE(AguardarResultados({"211.txt"})) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    const std::string resultado = ReadFileBytes(Processada("211.txt"));
    EXPECT_NE(resultado.find("RETORNO_ENVIO=AUTORIZADA"), std::string::npos) << resultado;
    const size_t nome = resultado.find("NOME_ARQ=");
    ASSERT_NE(nome, std::string::npos) << resultado;
    const std::string nota = resultado.substr(nome + 9, resultado.find("\r\n", nome) - nome - 9);
    EXPECT_TRUE(nota.starts_with(PathJoin(docs, mes) + "/")) << nota;
    EXPECT_TRUE(FileExists(nota)) << nota;
    const std::string linhas = Saida();
    EXPECT_EQ(linhas.find("não está montada"), std::string::npos) << linhas;
    EXPECT_EQ(linhas.find("ainda não pôde ser salvo"), std::string::npos) << linhas;
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 2u);
    EXPECT_TRUE(SemPosse());
    servidor_.reset();
  }
}

// "PathSalvar" the root of a file system of its own, emptied while the run
// goes on: it cannot be told from a share that answers before its volume.
// The next trigger's invoice waits, and the line says for what and what the
// office may do, never that the folder is not mounted; once the office
// makes the folder it names, the invoice is saved and its result written.
TEST_F(Remontagem, EmptiedSaveFolderSaysWhatItWaitsFor) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste monta: pede o root";
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string salvos = raiz_ + "salvos";
  const test::TmpfsMontado montagem(salvos, "size=8m");
  if (!montagem.Montado()) GTEST_SKIP() << montagem.Motivo();
  WriteFileBytes(Ini(), ReplaceAll(ReadFileBytes(Ini()), "[Geral]\r\n",
                                   "[Geral]\r\nPathSalvar=" + salvos + "\r\n"));
  Disparar("123.txt");
  Iniciar();
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  for (const auto& e : std::filesystem::directory_iterator(salvos))
    std::filesystem::remove_all(e.path());

  Disparar("211.txt");
  const std::string vazia =
      "(a pasta " + salvos +
      " está vazia, como fica um compartilhamento que responde antes do seu volume, e o "
      "programa espera que a pasta ";
  ASSERT_TRUE(AguardarSaida(" foi esvaziada de propósito, crie essa pasta ou reinicie o programa)"))
      << Saida();
  const std::string linhas = Saida();
  ASSERT_NE(linhas.find(vazia), std::string::npos) << linhas;
  const size_t de = linhas.find(vazia) + vazia.size();
  const std::string pedida = linhas.substr(de, linhas.find(" esteja nela: se a pasta ", de) - de);
  EXPECT_TRUE(pedida.starts_with(salvos + "/")) << linhas;
  EXPECT_NE(linhas.find(vazia + pedida + " esteja nela: se a pasta " + salvos +
                        " foi esvaziada de propósito, crie essa pasta ou reinicie o programa)"),
            std::string::npos)
      << linhas;
  EXPECT_EQ(linhas.find("não está montada"), std::string::npos) << linhas;
  EXPECT_TRUE(std::filesystem::is_empty(salvos));
  EXPECT_FALSE(FileExists(Processada("211.txt")));

  // What the line asks.
  std::filesystem::create_directories(pedida);
  ASSERT_TRUE(AguardarResultados({"211.txt"})) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  EXPECT_NE(ReadFileBytes(Processada("211.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
            std::string::npos);
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 2u);
  EXPECT_TRUE(SemPosse());
}

// A first start with the program's folder on a slow share (every call
// takes 20 ms; the start makes its folders in some 40 s): the folders it
// makes and the use file's folder are the ones of the start at every look
// of the passes, with no doubt said.
TEST_F(Remontagem, FirstStartOnASlowShareGivesNoFalseDoubt) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste monta com FUSE: pede o root";
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string ponto = PontoDeMontagem(raiz_);
  ASSERT_NO_FATAL_FAILURE(Montar(raiz_, ponto));
  share_->Atrasar(std::chrono::milliseconds(20));
  pasta_dada_ = ponto + "programa/";
  const ScopeGuard dada([this] { pasta_dada_.clear(); });
  Iniciar();
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  // A few passes, each looking at the use file.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(Parar(), 0) << Saida();
  const std::string linhas = Saida();
  EXPECT_EQ(linhas.find("não está montada"), std::string::npos) << linhas;
  EXPECT_EQ(linhas.find(kUsoEmDuvida), std::string::npos) << linhas;
  EXPECT_TRUE(DirectoryExists(pasta_ + "XML/ANDAMENTO"));
}

// A stop at any step of a start with the program's folder on a slow share
// (every call 20 ms), a first start and a later one: the run ends with 0
// within the README's 3 s, told by what it still asks of the share (150
// calls at 20 ms), never by a clock a loaded machine slows. Each start is
// stopped at a share of the calls a whole start makes, known from one
// start let through of the same kind. A first start stopped as it makes
// its first folder makes no more: on a share slow enough (every call
// 150 ms) that the folders left to make take seconds, the stop reaches it
// well before the last, whatever the machine's load. One test per row:
// each is a few whole starts on the slow share.
struct ParadaLenta {
  const char* nome;
  bool primeira;  // a first start: the folder as the office gave it
  int decimos;    // stopped at this many tenths of a whole start's calls;
                  // 0: between the folders a first start makes
};

void PrintTo(const ParadaLenta& c, std::ostream* os) { *os << c.nome; }

class ParadaNoCompartilhamentoLento : public Remontagem,
                                      public ::testing::WithParamInterface<ParadaLenta> {};

TEST_P(ParadaNoCompartilhamentoLento, StopDuringAStartOnASlowShareIsObeyedWithinItsBound) {
  if (geteuid() != 0) GTEST_SKIP() << "o teste monta com FUSE: pede o root";
  const ParadaLenta& k = GetParam();
  constexpr uint64_t kChamadasNoLimite = 3000 / 20;
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string ponto = PontoDeMontagem(raiz_);
  ASSERT_NO_FATAL_FAILURE(Montar(raiz_, ponto));
  share_->Atrasar(std::chrono::milliseconds(20));
  pasta_dada_ = ponto + "programa/";
  const ScopeGuard dada([this] { pasta_dada_.clear(); });
  // What a first start finds: the folder as the office gave it, its
  // passwords not yet sealed.
  const std::string configuracao = ReadFileBytes(Ini());
  const auto como_dada = [&] {
    WriteFileBytes(Ini(), configuracao);
    for (const auto& e : std::filesystem::directory_iterator(pasta_))
      if (e.path().filename() != "vorn-nfse.ini" && e.path().filename() != "XML")
        std::filesystem::remove_all(e.path());
    for (const auto& e : std::filesystem::directory_iterator(pasta_ + "XML"))
      if (e.path().filename() != "GERADAS") std::filesystem::remove_all(e.path());
  };
  if (k.decimos == 0) {
    constexpr std::chrono::milliseconds kLenta{150};
    share_->Atrasar(kLenta);
    como_dada();
    Iniciar("saida-parada.txt");
    // The first folder a first start makes, seen beside the share.
    ASSERT_TRUE(programa_.Aguardar([&] { return DirectoryExists(pasta_ + "XML/ANDAMENTO"); }))
        << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    // The last folder a first start makes: one made after the stop was
    // asked between folders.
    EXPECT_FALSE(DirectoryExists(pasta_ + "XML/CANCELADAS"));
    EXPECT_NE(Saida().find("Encerrado"), std::string::npos) << Saida();
    return;
  }
  int execucao = 0;
  // The calls of a whole start of that kind.
  const auto inteira = [&]() -> uint64_t {
    if (k.primeira) como_dada();
    share_->ZerarChamadas();
    Iniciar("saida-" + std::to_string(++execucao) + ".txt");
    EXPECT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    const uint64_t chamadas = share_->Chamadas();
    EXPECT_EQ(Parar(), 0) << Saida();
    return chamadas;
  };
  // A later start follows a first one.
  if (!k.primeira) inteira();
  const uint64_t total = inteira();

  if (k.primeira) como_dada();
  share_->ZerarChamadas();
  Iniciar("saida-" + std::to_string(++execucao) + ".txt");
  ASSERT_TRUE(programa_.Aguardar([&] { return share_->Chamadas() >= total * k.decimos / 10; }))
      << Saida();
  const uint64_t na_parada = share_->Chamadas();
  EXPECT_EQ(Parar(), 0) << Saida();
  EXPECT_LE(share_->Chamadas() - na_parada, kChamadasNoLimite) << Saida();
  EXPECT_NE(Saida().find("Encerrado"), std::string::npos) << Saida();
}

constexpr ParadaLenta kParadasLentas[] = {
    {"FirstStartStoppedAt10", true, 1},
    {"FirstStartStoppedAt30", true, 3},
    {"FirstStartStoppedAt50", true, 5},
    {"FirstStartStoppedAt70", true, 7},
    {"FirstStartStoppedAt90", true, 9},
    {"LaterStartStoppedAt10", false, 1},
    {"LaterStartStoppedAt30", false, 3},
    {"LaterStartStoppedAt50", false, 5},
    {"LaterStartStoppedAt70", false, 7},
    {"LaterStartStoppedAt90", false, 9},
    {"FirstStartStoppedBetweenTheFoldersItMakes", true, 0},
};

INSTANTIATE_TEST_SUITE_P(Casos, ParadaNoCompartilhamentoLento, ::testing::ValuesIn(kParadasLentas),
                         [](const ::testing::TestParamInfo<ParadaLenta>& info) {
                           return std::string(info.param.nome);
                         });

}  // namespace
}  // namespace vorn
