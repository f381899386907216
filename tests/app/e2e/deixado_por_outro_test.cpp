// The real program, run as root, on a folder another user may write: what
// that user leaves there (folders named as gone runs by the ten thousand,
// more made while it runs) delays no trigger past a few passes and holds no
// stop; a use file or lock file of theirs is judged by what it holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include "platform/base/date_format.h"
#include "platform/base/datetime.h"
#include "platform/base/file_lock.h"
#include "platform/base/files.h"
#include "platform/base/process_identity.h"
#include "platform/base/scope_guard.h"
#include "platform/base/text.h"
#include "tests/app/e2e/programa_na_pasta.h"
#include "tests/support/arvore_de_pastas.h"
#include "tests/support/outro_usuario.h"

namespace vorn {
namespace {

// A run of an earlier boot: gone, whatever pid it names.
const std::string kBootAntigo = "00000000-0000-0000-0000-000000000000";

class DeixadoPorOutro : public ProgramaNaPasta {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "só o root age como outro usuário";
  }

  // A child that became the other user and runs `fazer`, stopped (killed)
  // when the test is done with it; `fazer` exits when it returns.
  pid_t ComoOutro(const std::function<void()>& fazer) {
    const pid_t pid = fork();
    if (pid == 0) {
      umask(022);
      if (!test::TornarSe(test::kOutroUsuario)) _exit(1);
      fazer();
      _exit(0);
    }
    filhos_.push_back(pid);
    return pid;
  }

  void TearDown() override {
    for (const pid_t pid : filhos_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    ProgramaNaPasta::TearDown();
  }

  std::vector<pid_t> filhos_;
};

// The random parts of the names in `pasta` that start with `prefixo` and
// "-": each must be 128 bits (32 hex digits), none alike, so that no name
// tells another.
void EsperarPartesAleatorias(const std::string& pasta, const std::string& prefixo, size_t quantas) {
  std::set<std::string> partes;
  for (const auto& e : std::filesystem::directory_iterator(pasta)) {
    const std::string nome = e.path().filename().string();
    if (!nome.starts_with(prefixo + "-")) continue;
    const std::string parte = nome.substr(prefixo.size() + 1);
    EXPECT_EQ(parte.size(), 32u) << nome;
    EXPECT_EQ(parte.find_first_not_of("0123456789abcdef"), std::string::npos) << nome;
    EXPECT_TRUE(partes.insert(parte).second) << nome;
  }
  EXPECT_EQ(partes.size(), quantas);
}

// `quantas` folders named as gone runs of pids from `primeiro`, in
// `andamento`, made as fast as they can be: empty, or each holding a file
// `arquivo` that is no claim.
void FazerPastas(const std::string& andamento, int primeiro, int quantas,
                 const char* arquivo = nullptr) {
  for (int i = 0; i < quantas; ++i) {
    const std::string pasta =
        andamento + "/execucao-" + std::to_string(primeiro + i) + "-1-" + kBootAntigo;
    mkdir(pasta.c_str(), 0755);
    if (arquivo != nullptr) close(open((pasta + "/" + arquivo).c_str(), O_WRONLY | O_CREAT, 0644));
  }
}

// The folder of a real run of the program's user that died holding 211
// claimed, nothing sent, its name among `primeiro`'s and the next ones.
std::string DeixarPosseDeExecucaoMorta(const std::string& andamento, int primeiro) {
  const std::string morta =
      andamento + "/execucao-" + std::to_string(primeiro) + "-7-" + kBootAntigo;
  ForceDirectories(morta);
  WriteFileBytes(morta + "/211.txt", "#vorn-nfse: tomado\r\nTOMADAS=1\r\n");
  return morta;
}

// 4,000 empty folders named as gone runs, then a loop of that user making
// more while the program runs (tens of thousands behave the same, but take
// a loaded disk minutes to clear): the trigger dropped then is answered,
// sent once, the folders' count is said once at most, and a stop ends the
// run with 0 while the loop still goes.
TEST_F(DeixadoPorOutro, GoneRunFoldersInNumbersDelayNoTriggerNorStop) {
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string andamento = pasta_ + "XML/ANDAMENTO";
  ForceDirectories(andamento);
  chmod(andamento.c_str(), 0777);
  const pid_t antes = ComoOutro([&] { FazerPastas(andamento, 1000000, 4000); });
  int status = -1;
  ASSERT_EQ(waitpid(antes, &status, 0), antes);
  filhos_.clear();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  Iniciar();
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  ComoOutro([&] { FazerPastas(andamento, 2000000, 4000); });
  Disparar("123.txt");
  ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
  EXPECT_NE(ReadFileBytes(Processada("123.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
            std::string::npos);
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
  // Said once at most: how many one pass looks at is the machine's speed.
  EXPECT_LE(Ocorrencias(Saida(), "A pasta " + andamento + " tem "), 1u) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
}

// 2,000 folders named as gone runs, each holding a file, made by that user
// (neither removed nor taken over: every pass looks at them all), a real
// gone run's claim among them, and the program run with 256 descriptors at
// most: each folder looked at is closed before the next, so the trigger
// folder is listed, the trigger dropped after the start and the claim are
// both answered, and no listing failed.
TEST_F(DeixadoPorOutro, PlantedFoldersUnderALowDescriptorLimitHoldNoTriggerNorClaim) {
  constexpr int kPlantadas = 2000;
  constexpr rlim_t kDescritores = 256;
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string andamento = pasta_ + "XML/ANDAMENTO";
  ForceDirectories(andamento);
  chmod(andamento.c_str(), 0777);
  const pid_t plantou = ComoOutro([&] { FazerPastas(andamento, 1000000, kPlantadas, "nota.xml"); });
  int status = -1;
  ASSERT_EQ(waitpid(plantou, &status, 0), plantou);
  filhos_.clear();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string morta = DeixarPosseDeExecucaoMorta(andamento, 1000000 + kPlantadas / 2);
  no_filho_ = [] {
    const rlimit limite{kDescritores, kDescritores};
    if (setrlimit(RLIMIT_NOFILE, &limite) != 0) _exit(126);
  };
  Iniciar();
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
  Disparar("123.txt");
  ASSERT_TRUE(AguardarResultados({"123.txt", "211.txt"})) << Saida();
  for (const char* disparo : {"123.txt", "211.txt"})
    EXPECT_NE(ReadFileBytes(Processada(disparo)).find("RETORNO_ENVIO=AUTORIZADA"),
              std::string::npos)
        << disparo;
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 2u);
  EXPECT_FALSE(DirectoryExists(morta));
  for (const char* falha : {"não pôde ser listada", "Too many open files"})
    EXPECT_EQ(Saida().find(falha), std::string::npos) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
}

// Folders in this month's folder of "PathSalvar", which an office user may
// write: a chain thousands deep, or tens of thousands side by side, that
// user's or the program's own, the program run with 256 descriptors at most
// and without root's way past permission bits. Only the folders the saves
// go into are looked at: the start goes on, the trigger is answered and its
// invoice saved, and no listing failed.
TEST_F(DeixadoPorOutro, FolderTreesInThisMonthsSaveFolderHoldNoStart) {
  constexpr rlim_t kDescritores = 256;
  struct Case {
    const char* nome;
    bool do_outro;  // made by the other user, else by the program's (root)
    int largura, profundidade;
  };
  const Case cases[] = {
      {"another user's chain 4,000 deep", true, 1, 4000},
      {"the program's own chain 4,000 deep", false, 1, 4000},
      {"another user's 30,000 folders side by side", true, 30000, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string salvos = raiz_ + "salvos";
    WriteFileBytes(Ini(), ReplaceAll(ReadFileBytes(Ini()), "[Geral]\r\n",
                                     "[Geral]\r\nPathSalvar=" + salvos + "\r\n"));
    const std::string mes = salvos + "/" + FormatDateTime("yyyymm", Now()) + "/NFSe";
    ASSERT_TRUE(ForceDirectories(mes));
    ASSERT_EQ(chmod(mes.c_str(), 0777), 0);
    if (k.do_outro) {
      const pid_t fez = ComoOutro([&] { test::FazerArvore(mes, k.largura, k.profundidade); });
      int status = -1;
      ASSERT_EQ(waitpid(fez, &status, 0), fez);
      filhos_.clear();
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
      test::FazerArvore(mes, k.largura, k.profundidade);
    }
    no_filho_ = [] {
      const rlimit limite{kDescritores, kDescritores};
      if (setrlimit(RLIMIT_NOFILE, &limite) != 0) _exit(126);
    };
    Iniciar("saida.txt", true);
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    Disparar("123.txt");
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_NE(ReadFileBytes(Processada("123.txt")).find("RETORNO_ENVIO=AUTORIZADA\r\n"),
              std::string::npos);
    EXPECT_EQ(ReadFileBytes(Processada("123.txt")).find("ERRO_ENVIO_NFE"), std::string::npos);
    EXPECT_EQ(ListFiles(salvos + "/202603/NFSe/Notas", "*-nfse.xml").size(), 1u);
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
    for (const char* falha : {"não pôde ser listada", "Too many open files"})
      EXPECT_EQ(Saida().find(falha), std::string::npos) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    no_filho_ = nullptr;
  }
}

// Folders named as gone runs by the hundred thousand before a start (an
// office user may write the work folder; here root's, empty, which the
// passes remove): the start looks at no more of them than a pass does, so
// the trigger waiting is answered, and so is a real gone run's claim among
// them (after the first thousands), by the pass that reaches it. How long
// their making took is said (a loaded disk may take long).
constexpr int kPastasAntesDoInicio = 200000;
TEST_F(DeixadoPorOutro, GoneRunFoldersByTheHundredThousandHoldNoStart) {
  Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
  const std::string andamento = pasta_ + "XML/ANDAMENTO";
  ForceDirectories(andamento);
  const auto antes = std::chrono::steady_clock::now();
  FazerPastas(andamento, 1000000, kPastasAntesDoInicio);
  const auto feitas = std::chrono::steady_clock::now() - antes;
  std::cout << kPastasAntesDoInicio << " pastas criadas em "
            << std::chrono::duration_cast<std::chrono::milliseconds>(feitas).count() << " ms\n";
  const std::string morta = DeixarPosseDeExecucaoMorta(andamento, 1002000);
  Disparar("123.txt");
  Iniciar();
  const std::string geradas = pasta_ + "XML/GERADAS/";
  // The fixture's wait walks the work folder: too long a walk here.
  ASSERT_TRUE(programa_.Aguardar([&] {
    return FileExists(Processada("123.txt")) && FileExists(Processada("211.txt")) &&
           !FileExists(geradas + "123.txt") && !DirectoryExists(morta);
  })) << Saida();
  for (const char* disparo : {"123.txt", "211.txt"})
    EXPECT_NE(ReadFileBytes(Processada(disparo)).find("RETORNO_ENVIO=AUTORIZADA"),
              std::string::npos)
        << disparo;
  EXPECT_EQ(Vezes("RecepcionarLoteRps"), 2u);
  EXPECT_EQ(Ocorrencias(Saida(), "A pasta " + andamento + " tem "), 1u) << Saida();
  EXPECT_EQ(Parar(), 0) << Saida();
  std::filesystem::remove_all(andamento);
}

// Another user's file, folder or link, where others may write the program
// folder and its work folder, before the start or while the program runs.
// A use file is judged by what it says, whoever wrote it: one naming
// another machine refuses the start, or ends the run, as a live one would;
// a lock that user holds refuses the start, the file untouched. One that
// names nothing that could be running (a gone run, no holder, a folder),
// and a link at the run folder's name, hold nothing: the program puts its
// own in their place, says so once, and the trigger is answered. One the
// program may not read is unknown: a use file refuses the start, or holds
// the triggers while the run waits, said with its owner and fix; a lock
// file refuses the start, and one put there while the run's use file names
// it is replaced, said as unreadable.
TEST_F(DeixadoPorOutro, AnotherUsersFilesAreJudgedByWhatTheyHold) {
  enum class Desfecho { kRecusaOInicio, kSegue, kEncerraAExecucao, kEspera };
  enum class Planta { kArquivo, kTrava, kPasta, kLigacaoNaExecucao };
  struct Case {
    const char* nome;
    Planta planta;
    const char* arquivo;  // in the program's folder
    std::string texto;    // of a use file
    bool em_execucao;     // put there once the program runs
    Desfecho desfecho;
    std::string linha;  // after the file's path
    // Made 0600, the program run without root's way past permission bits.
    bool ilegivel = false;
  };
  const std::string outra_maquina =
      "pid=4242\nmaquina=outra-maquina\nid-maquina=0123456789abcdef\nprocesso=4242-1-" +
      kBootAntigo + "\nns-pid=pid:[1]\n";
  const std::string boot_encerrado = "pid=4242\nmaquina=" + ThisHostName() +
                                     "\nid-maquina=" + ThisMachineId() + "\nprocesso=4242-1-" +
                                     kBootAntigo + "\nns-pid=pid:[1]\n";
  const std::string antes = ": o programa pôs o seu no lugar dele, e o início segue";
  const std::string durante = ": o programa pôs o seu no lugar dele, e a execução continua";
  const std::string nenhuma = "não indica nenhuma execução que possa estar em andamento (";
  const Case cases[] = {
      {"use file naming another machine, before the start", Planta::kArquivo, "vorn-nfse.em-uso",
       outra_maquina, false, Desfecho::kRecusaOInicio,
       "O programa está em execução na pasta {pasta} em outra máquina (outra-maquina, pid 4242)"},
      // The pid is whatever that user wrote: the holder is named as the
      // system's list of locks shows it, with how to end it.
      {"lock file held by that user, before the start", Planta::kTrava, "vorn-nfse.lock",
       outra_maquina, false, Desfecho::kRecusaOInicio,
       "Outra instância do programa já está em execução na pasta {pasta} (máquina "
       "outra-maquina, pid 4242): o arquivo de trava {pasta}vorn-nfse.lock é do usuário 64102, "
       "não do programa, e está travado por pid "},
      {"use file of a boot that is over, before the start", Planta::kArquivo, "vorn-nfse.em-uso",
       boot_encerrado, false, Desfecho::kSegue,
       " era de outro usuário (64102) e " + nenhuma +
           "indica uma execução de uma inicialização desta máquina que já acabou)" + antes},
      {"folder at the use file's name, before the start", Planta::kPasta, "vorn-nfse.em-uso", "",
       false, Desfecho::kSegue, " era de outro usuário (64102) e " + nenhuma + "é uma pasta)"},
      {"use file with no holder, while running", Planta::kArquivo, "vorn-nfse.em-uso",
       "nada de programa aqui\n", true, Desfecho::kSegue,
       " foi trocado por um de outro usuário (64102) com o programa em execução, que " + nenhuma +
           "não indica uma execução na forma do programa)" + durante},
      {"use file naming another machine, while running", Planta::kArquivo, "vorn-nfse.em-uso",
       outra_maquina, true, Desfecho::kEncerraAExecucao,
       " foi excluído, substituído ou alterado com o programa em execução e não indica mais esta "
       "execução (indica outra execução: máquina outra-maquina, pid 4242)"},
      {"use file the program cannot read, before the start", Planta::kArquivo, "vorn-nfse.em-uso",
       outra_maquina, false, Desfecho::kRecusaOInicio,
       "O arquivo de uso da pasta {pasta}vorn-nfse.em-uso não pode ser lido pelo programa (dono "
       "64102, modo 0600), e a execução que ele indica não pode ser sabida",
       true},
      {"use file the program cannot read, while running", Planta::kArquivo, "vorn-nfse.em-uso",
       outra_maquina, true, Desfecho::kEspera,
       " ainda indica esta execução: o arquivo de uso da pasta {arquivo} não pode ser lido pelo "
       "programa (Permission denied; dono 64102, modo 0600); nenhum disparo é tomado até que ele "
       "possa ser lido de "
       "novo, e a execução espera. Deixe-o legível para o usuário do programa (root), pela umask "
       "do usuário do programa na outra máquina ou pela máscara de criação do compartilhamento; "
       "ou, se o programa não está em execução em nenhuma outra máquina, remova o arquivo "
       "{arquivo}: esta execução então encerra, e o programa pode ser iniciado de novo",
       true},
      {"lock file the program cannot read, before the start", Planta::kArquivo, "vorn-nfse.lock",
       outra_maquina, false, Desfecho::kRecusaOInicio,
       "O arquivo de trava {pasta}vorn-nfse.lock não pode ser aberto pelo programa (dono 64102, "
       "modo 0600), e sem abri-lo o programa não pode saber se outra execução o tem travado: pode "
       "haver uma ainda em andamento, nesta ou em outra máquina, e duas execuções enviariam os "
       "mesmos disparos. Deixe-o legível para o usuário do programa (root), pela umask do usuário "
       "do programa na outra máquina ou pela máscara de criação do compartilhamento; ou, se o "
       "programa não está em execução em nenhuma máquina, remova o arquivo "
       "{pasta}vorn-nfse.lock e inicie o programa de novo",
       true},
      {"lock file the program cannot read, while running", Planta::kArquivo, "vorn-nfse.lock",
       outra_maquina, true, Desfecho::kSegue,
       " foi trocado por um de outro usuário (64102) com o programa em execução, que não pode ser "
       "lido pelo programa (Permission denied); o arquivo de uso da pasta "
       "{pasta}vorn-nfse.em-uso ainda indica esta execução" +
           durante,
       true},
      {"link at the run folder's name, while running", Planta::kLigacaoNaExecucao, "", "", true,
       Desfecho::kSegue,
       ", o nome da pasta desta execução: o que estava ali foi removido pelo "
       "programa, sem ser seguido, e a pasta desta execução é feita no lugar"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string andamento = pasta_ + "XML/ANDAMENTO";
    ForceDirectories(andamento);
    chmod(pasta_.c_str(), 0777);
    chmod(andamento.c_str(), 0777);
    const bool trava = k.planta == Planta::kTrava;
    std::string arquivo = pasta_ + k.arquivo;
    // That user's file, whole before it takes the name (a lock kept held
    // until the child is killed); its inode.
    const auto plantar = [&]() -> ino_t {
      int pipe_fd[2];
      EXPECT_EQ(pipe(pipe_fd), 0);
      ComoOutro([&] {
        bool ok = false;
        if (k.planta == Planta::kPasta) {
          ok = mkdir(arquivo.c_str(), 0755) == 0 &&
               close(open((arquivo + "/dentro").c_str(), O_CREAT | O_WRONLY, 0644)) == 0;
        } else if (k.planta == Planta::kLigacaoNaExecucao) {
          ok = symlink("/etc", arquivo.c_str()) == 0;
        } else {
          const std::string feito = pasta_ + "do-outro";
          const int fd =
              open(feito.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, k.ilegivel ? 0600 : 0644);
          ok = fd >= 0 && write(fd, k.texto.data(), k.texto.size()) > 0 &&
               rename(feito.c_str(), arquivo.c_str()) == 0 && (!trava || flock(fd, LOCK_EX) == 0);
        }
        const char r = ok ? 1 : 0;
        (void)!write(pipe_fd[1], &r, 1);
        if (trava) pause();
      });
      close(pipe_fd[1]);
      char r = 0;
      EXPECT_EQ(read(pipe_fd[0], &r, 1), 1);
      close(pipe_fd[0]);
      EXPECT_EQ(r, 1);
      struct stat st {};
      EXPECT_EQ(lstat(arquivo.c_str(), &st), 0);
      return st.st_ino;
    };
    ino_t plantado = 0;
    if (!k.em_execucao) plantado = plantar();
    Iniciar("saida.txt", k.ilegivel);
    if (k.desfecho == Desfecho::kRecusaOInicio) {
      EXPECT_EQ(programa_.Esperar(), 1) << Saida();
      EXPECT_NE(Saida().find("Falha na inicialização: " + ReplaceAll(k.linha, "{pasta}", pasta_)),
                std::string::npos)
          << Saida();
      if (trava) {
        EXPECT_NE(Saida().find("Veja quem o trava com \"fuser -v " + arquivo + "\" ou \"lsof " +
                               arquivo + "\""),
                  std::string::npos)
            << Saida();
      }
      // Told that others may write the folder; the file left as it was.
      EXPECT_NE(Saida().find("A pasta do programa " + ExcludeTrailingSlash(pasta_) +
                             " pode ser alterada por outros usuários (modo 0777"),
                std::string::npos)
          << Saida();
      struct stat st {};
      ASSERT_EQ(lstat(arquivo.c_str(), &st), 0);
      EXPECT_EQ(st.st_ino, plantado);
      EXPECT_EQ(st.st_uid, test::kOutroUsuario);
      EXPECT_EQ(ReadFileBytes(arquivo), k.texto);
    } else {
      ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
      if (k.planta == Planta::kLigacaoNaExecucao)
        arquivo = andamento + "/execucao-" + IdentidadeDe(programa_.pid());
      if (k.em_execucao) plantado = plantar();
      const std::string linha =
          k.planta == Planta::kLigacaoNaExecucao
              ? "Havia uma ligação de outro usuário (64102) em " + arquivo + k.linha
          : k.desfecho == Desfecho::kEspera
              ? "Não é possível saber se o arquivo de uso da pasta " + arquivo +
                    ReplaceAll(k.linha, "{arquivo}", arquivo)
              : (std::string(k.arquivo) == "vorn-nfse.lock" ? "O arquivo de trava "
                                                            : "O arquivo de uso da pasta ") +
                    arquivo + ReplaceAll(k.linha, "{pasta}", pasta_);
      // Met when a trigger is to be claimed.
      if (k.desfecho != Desfecho::kEncerraAExecucao) Disparar("123.txt");
      ASSERT_TRUE(AguardarSaida(linha)) << Saida();
      if (k.desfecho == Desfecho::kEspera) {
        // What it names cannot be known: nothing taken, nothing replaced.
        struct stat st {};
        ASSERT_EQ(lstat(arquivo.c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, plantado);
        EXPECT_EQ(st.st_uid, test::kOutroUsuario);
        EXPECT_EQ(Parar(), 0) << Saida();
        EXPECT_EQ(Vezes("RecepcionarLoteRps"), 0u);
        EXPECT_TRUE(FileExists(pasta_ + "XML/GERADAS/123.txt"));
        EXPECT_EQ(Saida().find("não indica mais esta execução"), std::string::npos) << Saida();
      } else if (k.desfecho == Desfecho::kEncerraAExecucao) {
        EXPECT_EQ(programa_.Esperar(), 1) << Saida();
        EXPECT_EQ(ReadFileBytes(arquivo), k.texto);
      } else {
        ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
        EXPECT_NE(ReadFileBytes(Processada("123.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
                  std::string::npos);
        EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
        EXPECT_EQ(Ocorrencias(Saida(), linha), 1u) << Saida();
        if (k.planta != Planta::kLigacaoNaExecucao) {
          struct stat st {};
          ASSERT_EQ(lstat(arquivo.c_str(), &st), 0);
          EXPECT_EQ(st.st_uid, 0u);
          EXPECT_EQ(LockHolder::Parse(ReadFileBytes(arquivo)).pid, std::to_string(programa_.pid()));
        }
        EXPECT_EQ(Parar(), 0) << Saida();
        // What the link led to is untouched.
        EXPECT_TRUE(DirectoryExists("/etc"));
      }
    }
    for (const pid_t pid : filhos_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    filhos_.clear();
    servidor_.reset();
  }
}

// That user's folder, not empty, put at the run folder's name before each
// of two triggers (and, in a row, at the name a folder went aside to
// before): each is moved aside and said once naming its owner, each
// trigger is answered, sent once, and the run goes on to its stop.
TEST_F(DeixadoPorOutro, RunFolderNamePlantedAgainHoldsNoTrigger) {
  struct Case {
    const char* nome;
    bool no_nome_afastado;  // one at `.vorn-nfse-afastada-<run>` too
  };
  const Case cases[] = {
      {"twice in a row", false},
      {"twice, with one at the aside name in advance", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string andamento = pasta_ + "XML/ANDAMENTO";
    ForceDirectories(andamento);
    chmod(andamento.c_str(), 0777);
    Iniciar();
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    const std::string execucao = IdentidadeDe(programa_.pid());
    const std::string minha = andamento + "/execucao-" + execucao;
    // Made whole by that user, a file of theirs in it, then put at the name
    // once it is free (the run's own folder goes once its pass is done).
    const auto plantar = [&](const std::string& pasta) {
      const pid_t pid = ComoOutro([&] {
        const std::string feita = andamento + "/do-outro";
        if (mkdir(feita.c_str(), 0755) != 0 ||
            close(open((feita + "/deles").c_str(), O_CREAT | O_WRONLY, 0644)) != 0)
          _exit(1);
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (renameat2(AT_FDCWD, feita.c_str(), AT_FDCWD, pasta.c_str(), RENAME_NOREPLACE) != 0)
          if (errno != EEXIST || std::chrono::steady_clock::now() > limite)
            _exit(1);
          else
            usleep(1000);
        _exit(0);
      });
      int status = -1;
      EXPECT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << pasta;
    };
    if (k.no_nome_afastado) plantar(andamento + "/.vorn-nfse-afastada-" + execucao);
    const std::string linha = "Havia uma pasta de outro usuário (64102) em " + minha +
                              ", o nome da pasta desta execução: o que estava ali foi movido para ";
    const std::vector<std::string> disparos = {"123.txt", "211.txt"};
    for (size_t i = 0; i < disparos.size(); ++i) {
      plantar(minha);
      Disparar(disparos[i]);
      ASSERT_TRUE(AguardarResultados({disparos[i]})) << Saida();
      EXPECT_NE(ReadFileBytes(Processada(disparos[i])).find("RETORNO_ENVIO=AUTORIZADA"),
                std::string::npos);
      EXPECT_EQ(Ocorrencias(Saida(), linha), i + 1) << Saida();
    }
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), disparos.size());
    EXPECT_EQ(Saida().find("não pôde tirar dali"), std::string::npos) << Saida();
    EsperarPartesAleatorias(andamento, ".vorn-nfse-afastada-" + execucao, disparos.size());
    EXPECT_EQ(Parar(), 0) << Saida();
    filhos_.clear();
    servidor_.reset();
  }
}

// Another user's folder, with a file in it, at the use file's or the lock
// file's name, where others may write the program folder: put there before
// the start, then twice while the program runs, with one put beforehand
// where an earlier version moved such a folder. Each is moved aside under a
// name of its own with what it holds, said once naming its owner; the
// triggers are answered and the run goes on.
TEST_F(DeixadoPorOutro, FoldersPlantedAgainAndAgainAtTheProgramsNamesHoldNothing) {
  struct Case {
    const char* nome;
    const char* arquivo;  // in the program's folder
    const char* papel;    // as its line starts
  };
  const Case cases[] = {
      {"the use file's name", "vorn-nfse.em-uso", "O arquivo de uso da pasta "},
      {"the lock file's name", "vorn-nfse.lock", "O arquivo de trava "},
  };
  const std::string nenhuma =
      "que não indica nenhuma execução que possa estar em andamento (é uma pasta), e foi movido "
      "para ";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    ForceDirectories(pasta_ + "XML/ANDAMENTO");
    chmod(pasta_.c_str(), 0777);
    const std::string arquivo = pasta_ + k.arquivo;
    // That user's folder at `caminho`, the program's file there taken away
    // first (one of theirs already there is kept).
    const auto plantar = [&](const std::string& caminho) {
      const pid_t pid = ComoOutro([&] {
        if ((unlink(caminho.c_str()) != 0 && errno != ENOENT && errno != EISDIR) ||
            (mkdir(caminho.c_str(), 0755) != 0 && errno != EEXIST))
          _exit(1);
        const int fd = open((caminho + "/dentro").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0 || write(fd, "do outro", 8) != 8) _exit(1);
      });
      int status = -1;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      filhos_.pop_back();
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << caminho;
    };
    ASSERT_NO_FATAL_FAILURE(plantar(arquivo));
    Iniciar();
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    const std::string antes =
        k.papel + arquivo + " era de outro usuário (64102) e " + nenhuma.substr(4) + arquivo;
    EXPECT_EQ(Ocorrencias(Saida(), antes), 1u) << Saida();
    const std::string afastado =
        std::string(k.arquivo) + ".de-outro-" + IdentidadeDe(programa_.pid());
    ASSERT_NO_FATAL_FAILURE(plantar(pasta_ + afastado));
    const std::string durante = k.papel + arquivo +
                                " foi trocado por um de outro usuário (64102) com o programa em "
                                "execução, " +
                                nenhuma + arquivo;
    const char* disparos[] = {"123.txt", "211.txt"};
    for (size_t vez = 0; vez < 2; ++vez) {
      ASSERT_NO_FATAL_FAILURE(plantar(arquivo));
      // Met when a trigger is to be claimed.
      Disparar(disparos[vez]);
      ASSERT_TRUE(AguardarResultados({disparos[vez]})) << Saida();
      ASSERT_TRUE(programa_.Aguardar([&] { return Ocorrencias(Saida(), durante) > vez; }))
          << Saida();
    }
    EXPECT_EQ(Ocorrencias(Saida(), durante), 2u) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 2u);
    EXPECT_EQ(Saida().find("Outra instância"), std::string::npos) << Saida();
    EXPECT_EQ(Saida().find("não indica mais esta execução"), std::string::npos) << Saida();
    // Nothing of that user's lost: the three moved and the one put beforehand.
    int afastadas = 0;
    for (const auto& e : std::filesystem::directory_iterator(pasta_)) {
      const std::string nome = e.path().filename().string();
      if (nome.rfind(std::string(k.arquivo) + ".de-outro-", 0) != 0) continue;
      ++afastadas;
      EXPECT_EQ(ReadFileBytes(e.path().string() + "/dentro"), "do outro") << nome;
    }
    EXPECT_EQ(afastadas, 4);
    EsperarPartesAleatorias(pasta_, afastado, 3);
    servidor_.reset();
  }
}

// The CPU time the process `pid` has used so far, in clock ticks.
long long TicksDe(pid_t pid) {
  std::istringstream campos(ReadFileBytes("/proc/" + std::to_string(pid) + "/stat"));
  std::string campo;
  // Past the name in brackets, which may hold spaces: the state is third.
  std::getline(campos, campo, ')');
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && campos >> campo; ++i) {
    if (i == 14) utime = std::stoll(campo);
    if (i == 15) stime = std::stoll(campo);
  }
  return utime + stime;
}

// Junk another user leaves in the trigger folder. 60,000 FIFOs named as
// triggers, each answered once: a trigger dropped after the start is
// answered before a sixth of them (new names are looked at first, a pass's
// answers bounded). 20,000 files of theirs given a new time every second:
// the trigger dropped is answered, none of them taken, and the run, once it
// has looked at them all, uses less than a tenth of a core.
TEST_F(DeixadoPorOutro, JunkInTheTriggerFolderDelaysNoTriggerNorBusiesTheRun) {
  struct Case {
    const char* nome;
    bool fifos;  // else files given a new time every second
    int quantos;
  };
  const Case cases[] = {{"60,000 FIFOs", true, 60000},
                        {"20,000 files rewritten every second", false, 20000}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string geradas = pasta_ + "XML/GERADAS/";
    ASSERT_EQ(chmod(geradas.c_str(), 0777), 0);
    int tubo[2];
    ASSERT_EQ(pipe(tubo), 0);
    ComoOutro([&] {
      close(tubo[0]);
      for (int i = 0; i < k.quantos; ++i) {
        const std::string nome = geradas + std::to_string(3000000 + i) + ".txt";
        if (k.fifos)
          mkfifo(nome.c_str(), 0644);
        else
          close(open(nome.c_str(), O_WRONLY | O_CREAT, 0644));
      }
      (void)!write(tubo[1], "x", 1);
      close(tubo[1]);
      if (k.fifos) return;
      for (long segundo = 1;; ++segundo) {
        const timespec t[2] = {{segundo, 0}, {segundo, 0}};
        for (int i = 0; i < k.quantos; ++i)
          utimensat(AT_FDCWD, (geradas + std::to_string(3000000 + i) + ".txt").c_str(), t, 0);
        sleep(1);
      }
    });
    close(tubo[1]);
    char x = 0;
    ASSERT_EQ(read(tubo[0], &x, 1), 1);
    close(tubo[0]);
    Iniciar();
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    const std::string processadas = pasta_ + "XML/PROCESSADAS";
    if (!k.fifos) {
      // Each looked at once meanwhile, a bounded number of new names a
      // pass; how long that takes only settles the run, it bounds nothing.
      sleep(30);
      const long long antes = TicksDe(programa_.pid());
      const auto inicio = std::chrono::steady_clock::now();
      sleep(10);
      const long long gastos = TicksDe(programa_.pid()) - antes;
      const double segundos =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
      EXPECT_LT(static_cast<double>(gastos) / sysconf(_SC_CLK_TCK), 0.1 * segundos)
          << gastos << " ticks em " << segundos << " s";
    }
    Disparar("123.txt");
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_NE(ReadFileBytes(Processada("123.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
              std::string::npos);
    if (k.fifos)
      EXPECT_LT(ListFiles(processadas, "*.txt").size(), static_cast<size_t>(k.quantos / 6));
    else
      EXPECT_EQ(ListFiles(processadas, "*.txt").size(), 1u);
    EXPECT_EQ(Vezes("RecepcionarLoteRps"), 1u);
    EXPECT_EQ(Parar(), 0) << Saida();
    for (const pid_t pid : filhos_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    filhos_.clear();
    servidor_.reset();
  }
}

// A hard link at the lock file's name to a file of a third user (made by
// root here, as any user can where the system does not guard hard links),
// and to the program's own settings file: a start and a stop leave the
// file as it was, its text, times and owner, while the run holds a lock
// file of its own and keeps a second start out.
TEST_F(DeixadoPorOutro, HardLinkAtTheLockNameIsNeverWrittenInto) {
  struct Case {
    const char* nome;
    bool outro;  // another user's file, else the program's settings file
  };
  const Case cases[] = {{"another user's file", true}, {"the program's settings file", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    const std::string trava = pasta_ + "vorn-nfse.lock";
    std::string alvo = pasta_ + "do-terceiro.txt";
    if (k.outro) {
      WriteFileBytes(alvo, "texto de um terceiro\n");
      ASSERT_EQ(chown(alvo.c_str(), test::kOutroUsuario, test::kOutroUsuario), 0);
    } else {
      alvo = Ini();
    }
    DeleteFile(trava);
    ASSERT_EQ(link(alvo.c_str(), trava.c_str()), 0);
    const std::string texto = ReadFileBytes(alvo);
    // Held open: the program may put a new settings file at its name (its
    // passwords sealed), never write the one linked.
    const int guardado = open(alvo.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(guardado, 0);
    const ScopeGuard fechar([&] { close(guardado); });
    struct stat antes {};
    ASSERT_EQ(fstat(guardado, &antes), 0);
    const auto intacto = [&](const char* quando) {
      SCOPED_TRACE(quando);
      struct stat st {};
      ASSERT_EQ(fstat(guardado, &st), 0);
      EXPECT_EQ(st.st_uid, antes.st_uid);
      EXPECT_EQ(st.st_mtim.tv_sec, antes.st_mtim.tv_sec);
      EXPECT_EQ(st.st_mtim.tv_nsec, antes.st_mtim.tv_nsec);
      std::string lido(texto.size() + 64, '\0');
      lido.resize(
          static_cast<size_t>(std::max<ssize_t>(0, pread(guardado, lido.data(), lido.size(), 0))));
      EXPECT_EQ(lido, texto);
    };
    Iniciar();
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    intacto("running");
    struct stat st {};
    ASSERT_EQ(lstat(trava.c_str(), &st), 0);
    EXPECT_NE(st.st_ino, antes.st_ino);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_NE(ReadFileBytes(trava).find("pid=" + std::to_string(programa_.pid()) + "\n"),
              std::string::npos);
    LockHolder dono;
    ExclusiveFileLock::Refusal recusa{};
    EXPECT_FALSE(ExclusiveFileLock::TryAcquire(trava, pasta_ + "vorn-nfse.em-uso", dono, recusa));
    EXPECT_EQ(recusa, ExclusiveFileLock::Refusal::kHeld);
    EXPECT_EQ(Parar(), 0) << Saida();
    intacto("stopped");
    servidor_.reset();
  }
}

}  // namespace
}  // namespace vorn
