// The real program, run as root, on a folder another user may write: what
// that user leaves there (folders named as gone runs by the ten thousand,
// more made while it runs; a use file or lock file of theirs) delays no
// trigger past a few passes, holds no stop, refuses no start and ends no
// run, and is said.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/base/file_lock.h"
#include "platform/base/files.h"
#include "platform/base/scope_guard.h"
#include "tests/app/e2e/programa_na_pasta.h"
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

// Another user's use file or lock file, before the start (one naming a
// run of another machine; one locked by that user) or put in place of the
// program's while it runs: the start goes on, the run does not end, the
// line says so, the program's own takes its place, and the trigger is
// answered.
TEST_F(DeixadoPorOutro, AnotherUsersUseFileOrLockFileCountsForNothing) {
  struct Case {
    const char* nome;
    const char* arquivo;  // in the program's folder
    bool em_execucao;     // put there once the program runs
    const char* linha;    // after the file's path
  };
  const char* const kAntes =
      " era de outro usuário (64102), não do programa, e não conta: o programa pôs o seu no "
      "lugar dele, e o início segue";
  const char* const kDurante =
      " foi trocado por um de outro usuário (64102) com o programa em execução; esse não conta, "
      "e o programa pôs o seu no lugar dele: a execução continua";
  const Case cases[] = {
      {"use file naming another machine, before the start", "vorn-nfse.em-uso", false, kAntes},
      {"lock file held by that user, before the start", "vorn-nfse.lock", false, kAntes},
      {"use file, while running", "vorn-nfse.em-uso", true, kDurante},
  };
  const std::string outra_maquina =
      "pid=4242\nmaquina=outra-maquina\nid-maquina=0123456789abcdef\nprocesso=4242-1-" +
      kBootAntigo + "\nns-pid=pid:[1]\n";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Preparar(kCiga, Imediato(Roteiro("abrasf1_enviar.json")));
    chmod(pasta_.c_str(), 0777);
    const std::string arquivo = pasta_ + k.arquivo;
    const bool uso = std::string(k.arquivo) == "vorn-nfse.em-uso";
    // That user's file, whole before it takes the name.
    const auto plantar = [&] {
      int pipe_fd[2];
      ASSERT_EQ(pipe(pipe_fd), 0);
      ComoOutro([&] {
        const std::string feito = pasta_ + "do-outro";
        const int fd = open(feito.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        const bool ok = fd >= 0 && write(fd, outra_maquina.data(), outra_maquina.size()) > 0 &&
                        rename(feito.c_str(), arquivo.c_str()) == 0 &&
                        (uso || flock(fd, LOCK_EX) == 0);
        const char r = ok ? 1 : 0;
        (void)!write(pipe_fd[1], &r, 1);
        // Holds its lock until killed.
        if (!uso) pause();
      });
      close(pipe_fd[1]);
      char r = 0;
      EXPECT_EQ(read(pipe_fd[0], &r, 1), 1);
      close(pipe_fd[0]);
      ASSERT_EQ(r, 1);
    };
    if (!k.em_execucao) {
      ASSERT_NO_FATAL_FAILURE(plantar());
    }
    Iniciar();
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << Saida();
    if (k.em_execucao) {
      ASSERT_NO_FATAL_FAILURE(plantar());
    }
    const std::string linha =
        (uso ? "O arquivo de uso da pasta " : "O arquivo de trava ") + arquivo + k.linha;
    ASSERT_TRUE(AguardarSaida(linha)) << Saida();
    Disparar("123.txt");
    ASSERT_TRUE(AguardarResultados({"123.txt"})) << Saida();
    EXPECT_NE(ReadFileBytes(Processada("123.txt")).find("RETORNO_ENVIO=AUTORIZADA"),
              std::string::npos);
    struct stat st {};
    ASSERT_EQ(lstat(arquivo.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    const LockHolder dono = LockHolder::Parse(ReadFileBytes(arquivo));
    EXPECT_EQ(dono.pid, std::to_string(programa_.pid()));
    EXPECT_EQ(Ocorrencias(Saida(), linha), 1u) << Saida();
    EXPECT_EQ(Parar(), 0) << Saida();
    // The program's own use file goes with the run.
    if (uso) {
      EXPECT_FALSE(FileExists(arquivo));
    }
    for (const pid_t pid : filhos_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    filhos_.clear();
    servidor_.reset();
  }
}

}  // namespace
}  // namespace vorn
