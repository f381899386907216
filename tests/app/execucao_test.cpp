#include "app/execucao.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "app/configuracao_programa.h"
#include "platform/base/file_lock.h"
#include "platform/base/files.h"
#include "platform/base/process_identity.h"
#include "platform/base/scope_guard.h"
#include "platform/base/text.h"
#include "tests/app/pasta_programa_teste.h"
#include "tests/support/cert_kit.h"
#include "tests/support/firebird_test.h"
#include "tests/support/outro_usuario.h"
#include "tests/support/programa_filho.h"
#include "tests/support/sem_contorno_permissoes.h"
#include "tests/support/test_https_server.h"

namespace vorn {
namespace {

TEST(LerArgumentosTest, FolderAndHeadless) {
  struct Case {
    const char* nome;
    std::vector<std::string> args;
    bool aceito;
    bool headless;
    std::string pasta;
    bool versao = false, ajuda = false;
  };
  const Case cases[] = {
      {"nothing", {}, true, false, ""},
      {"version", {"--version"}, true, false, "", true},
      {"help", {"--help"}, true, false, "", false, true},
      {"version beside the headless option", {"--headless", "--version"}, false, false, ""},
      {"help twice", {"--help", "--help"}, false, false, ""},
      {"both", {"--headless", "--folder", "/srv/nfse"}, true, true, "/srv/nfse"},
      {"folder first", {"--folder", "/srv/nfse", "--headless"}, true, true, "/srv/nfse"},
      {"folder without value", {"--folder"}, false, false, ""},
      {"unknown", {"--janela"}, false, false, ""},
  };
  for (const Case& k : cases) {
    std::string erro;
    const auto o = LerArgumentos(k.args, erro);
    ASSERT_EQ(o.has_value(), k.aceito) << k.nome;
    if (!o) {
      EXPECT_FALSE(erro.empty()) << k.nome;
      continue;
    }
    EXPECT_EQ(o->headless, k.headless) << k.nome;
    EXPECT_EQ(o->pasta, k.pasta) << k.nome;
    EXPECT_EQ(o->versao, k.versao) << k.nome;
    EXPECT_EQ(o->ajuda, k.ajuda) << k.nome;
  }
}

// The program as a child process on a folder of the test's own.
class ExecucaoTest : public ::testing::Test {
 protected:
  void SetUp() override { pasta_ = test::TestFolder() + "/programa/"; }
  void TearDown() override {
    SetProgramFileName("");
    programa_.Matar();
  }
  // Headless, or with the window on Qt's offscreen platform.
  // `no_filho`: what the child does before it becomes the program.
  void Iniciar(bool headless = true, const std::function<void()>& no_filho = {}) {
    ForceDirectories(pasta_);
    saida_ = pasta_ + "../saida.txt";
    // No line of an earlier run may pass for this one's.
    DeleteFile(saida_);
    ASSERT_TRUE(
        programa_.Iniciar(pasta_, {.headless = headless, .saida = saida_, .no_filho = no_filho}));
  }
  std::string Saida() const { return programa_.Saida(); }
  int Esperar() { return programa_.Esperar(); }
  bool Aguardar(const std::function<bool()>& pronto) { return programa_.Aguardar(pronto); }
  bool AguardarSaida(const std::string& texto) { return programa_.AguardarSaida(texto); }
  // Until the program's main has the stop signals blocked: the earliest
  // moment a stop can come that is its own to take.
  bool AguardarSinaisBloqueados() {
    const std::string status = "/proc/" + std::to_string(programa_.pid()) + "/status";
    return Aguardar([&] {
      std::ifstream in(status);
      std::string linha;
      while (std::getline(in, linha) && linha.rfind("SigBlk:", 0) != 0) {
      }
      if (linha.rfind("SigBlk:", 0) != 0) return false;
      const uint64_t bloqueados = std::stoull(linha.substr(7), nullptr, 16);
      const uint64_t parada =
          (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1));
      return (bloqueados & parada) == parada;
    });
  }
  void TerminarPorSinal(bool headless);
  std::string pasta_, saida_;
  test::ProgramaFilho programa_;
};

// A bare folder: without a settings file the start names the file it
// looked for before any database; with one that cannot sign (empty, or
// naming no certificate), what it lacks, before any database too; with one
// that can, the databases' own settings are missing.
TEST_F(ExecucaoTest, StartUpFailureExitsWithOne) {
  struct Case {
    const char* nome;
    const char* ini;  // the settings file there; null: none
    std::string linha;
    bool bancos;  // the databases were asked for
  };
  const std::string arquivo =
      "Falha na inicialização: O arquivo de configuração " + pasta_ + "vorn-nfse.ini";
  const std::string falta =
      " não tem o que o programa precisa para emitir as notas, e nenhum "
      "disparo é tomado: ";
  const Case cases[] = {
      {"no settings file", nullptr, arquivo + " não existe", false},
      {"an empty settings file", "",
       arquivo + falta +
           "as bibliotecas da seção \"Certificado\" não podem assinar nem enviar (\"CryptLib\" "
           "é cryNone, \"HttpLib\" é httpNone e \"XmlSignLib\" é xsNone: nenhuma biblioteca "
           "escolhida); nenhum certificado foi informado (\"Caminho\" e \"NumSerie\" da seção "
           "\"Certificado\" estão vazios); o município do escritório não foi informado "
           "(\"CodCidade\" da seção \"Emitente\" está vazio). Para emitir, com o programa "
           "parado, escreva no arquivo de configuração: na seção \"Certificado\", SSLLib=1, "
           "CryptLib=1, HttpLib=3 e XmlSignLib=1; na seção \"Certificado\", Caminho= com o "
           "caminho do arquivo PFX do certificado e Senha= com a sua senha (que o programa cifra "
           "ao ler o arquivo); na seção \"Emitente\", CodCidade= com o código IBGE de sete "
           "dígitos do município do escritório, o da sua seção em Cidades.ini (o campo \"Cód. "
           "Cidade\" fica na página \"Emitente\", que a janela não mostra); e inicie o programa "
           "de novo\n",
       false},
      {"libraries but no certificate",
       "[Emitente]\nCodCidade=9999901\n[Certificado]\nSSLLib=1\nCryptLib=1\nHttpLib=3\n"
       "XmlSignLib=1\n",
       arquivo + falta +
           "nenhum certificado foi informado (\"Caminho\" e \"NumSerie\" da seção "
           "\"Certificado\" estão vazios). Para emitir, com o programa parado, escreva no "
           "arquivo de configuração: na seção \"Certificado\", Caminho= com o caminho do "
           "arquivo PFX do certificado e Senha= com a sua senha (que o programa cifra ao ler o "
           "arquivo); e inicie o programa de novo\n",
       false},
      {"settings that sign, no database settings",
       "[Emitente]\nCodCidade=9999901\n[Certificado]\nSSLLib=1\nCryptLib=1\nHttpLib=3\n"
       "XmlSignLib=1\nCaminho=/srv/certificado.pfx\n",
       "Arquivo de configuração do banco de dados não encontrado", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    std::filesystem::remove_all(pasta_);
    ForceDirectories(pasta_);
    if (k.ini != nullptr) WriteFileBytes(pasta_ + "vorn-nfse.ini", k.ini);
    Iniciar();
    EXPECT_EQ(Esperar(), 1);
    const std::string saida = Saida();
    EXPECT_NE(saida.find(k.linha), std::string::npos) << saida;
    EXPECT_NE(saida.find("Falha na inicialização"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("banco de dados") != std::string::npos, k.bancos) << saida;
    EXPECT_FALSE(DirectoryExists(pasta_ + "XML"));
  }
}

// The program prints what it is and how it is called, and ends with 0,
// with no folder, display or database: from a folder of nothing, with
// an empty environment. Beside other arguments they are refused with 2.
TEST(ProgramaTest, VersionAndHelpNeedNothing) {
  struct Case {
    const char* nome;
    const char* args;
    int status;
    std::string saida;  // a regular expression of all it prints
  };
  const std::string uso =
      "Uso: vorn-nfse \\[--headless\\] \\[--folder PASTA\\] \\| --version \\| --help\n";
  const Case cases[] = {
      {"version", "--version", 0,
       "vorn-nfse: (commit [0-9a-f]{7,40} de [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2} UTC(, "
       "com alterações nas fontes que não estão em nenhum commit)?|compilado de fontes sem o "
       "histórico do git; o commit não é conhecido)\n"},
      {"help", "--help", 0, uso + "(  --[a-z]+ .*\n){4}"},
      {"version beside a run's option", "--version --headless", 2,
       "vorn-nfse: --version não leva outros argumentos\n" + uso},
      {"help beside a folder", "--folder /srv --help", 2,
       "vorn-nfse: --help não leva outros argumentos\n" + uso},
  };
  const std::string vazia = test::TestFolder() + "/vazia";
  ForceDirectories(vazia);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string comando =
        "cd '" + vazia + "' && env -i '" + VORN_PROGRAMA + "' " + k.args + " 2>&1";
    FILE* f = popen(comando.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string saida;
    char bloco[4096];
    for (size_t n; (n = fread(bloco, 1, sizeof bloco, f)) > 0;) saida.append(bloco, n);
    const int status = pclose(f);
    ASSERT_TRUE(WIFEXITED(status)) << saida;
    EXPECT_EQ(WEXITSTATUS(status), k.status) << saida;
    EXPECT_TRUE(std::regex_match(saida, std::regex(k.saida))) << saida;
    EXPECT_TRUE(ListFiles(vazia, "*").empty());
  }
}

// The commit `--version` names is the sources' own: one of their history.
TEST(ProgramaTest, VersionNamesACommitOfTheSources) {
  FILE* f = popen(("'" + std::string(VORN_PROGRAMA) + "' --version").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char linha[512] = {};
  const bool lida = fgets(linha, sizeof linha, f) != nullptr;
  pclose(f);
  ASSERT_TRUE(lida);
  std::smatch m;
  const std::string texto = linha;
  if (!std::regex_search(texto, m, std::regex("commit ([0-9a-f]+) de ")))
    GTEST_SKIP() << "compilado sem o histórico do git: " << texto;
  const std::string comando = "git -C '" + std::string(VORN_SOURCE_DIR) +
                              "' merge-base --is-ancestor " + m[1].str() + " HEAD 2>&1";
  EXPECT_EQ(std::system(comando.c_str()), 0) << texto;
}

// What stands at the lock file's or the use file's name and cannot be
// opened, for what it is rather than its permissions: the start is
// refused naming it as what it is, with the fix that frees it, and nothing
// there is touched. A use file on which another process holds a lease
// (a file server's, a sync tool's) is no matter of its owner.
TEST_F(ExecucaoTest, LockOrUseFileThatCannotBeOpenedIsNamedWithItsFix) {
  enum class Planta { kSocket, kFifo, kConcessao, kIlegivel };
  struct Case {
    const char* nome;
    Planta planta;
    const char* arquivo;
    std::string linha;  // after "Falha na inicialização: " and the file's path
  };
  const uid_t outro = test::kOutroUsuario;
  const std::string dono =
      getpwuid(outro) != nullptr ? getpwuid(outro)->pw_name : std::to_string(outro);
  const std::string eu =
      getpwuid(geteuid()) != nullptr ? getpwuid(geteuid())->pw_name : std::to_string(geteuid());
  const Case cases[] = {
      // Its lock cannot be asked for: a live run may hold it, never said
      // as one that does.
      {"a lock file of another user's the program may not open", Planta::kIlegivel,
       "vorn-nfse.lock",
       " não pode ser aberto pelo programa (dono " + dono +
           ", modo 0600), e sem abri-lo o programa não pode saber se outra execução o tem "
           "travado: pode haver uma ainda em andamento, nesta ou em outra máquina, e duas "
           "execuções enviariam os mesmos disparos. Deixe-o legível para o usuário do programa (" +
           eu +
           "), pela umask do usuário do programa na outra máquina ou pela máscara de criação do "
           "compartilhamento; ou, se o programa não está em execução em nenhuma máquina, remova o "
           "arquivo {arquivo} e inicie o programa de novo"},
      {"a socket at the lock file's name", Planta::kSocket, "vorn-nfse.lock",
       " não é um arquivo comum (é um socket): remova-o e inicie o programa de novo"},
      {"a FIFO at the lock file's name", Planta::kFifo, "vorn-nfse.lock",
       " não é um arquivo comum (é um FIFO): remova-o e inicie o programa de novo"},
      {"a use file another process holds a lease on", Planta::kConcessao, "vorn-nfse.em-uso",
       " não pode ser aberto pelo programa agora (Resource temporarily unavailable): outro "
       "processo desta máquina tem uma concessão (lease) sobre ele, e enquanto não a solta "
       "ninguém mais o abre. Faça esse processo soltá-la, ou encerre-o (lsof {arquivo} mostra "
       "qual é; num compartilhamento Samba, são as oplocks do kernel), e inicie o programa de "
       "novo"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    std::filesystem::remove_all(pasta_);
    ForceDirectories(pasta_);
    const std::string arquivo = pasta_ + k.arquivo;
    pid_t segura = -1;
    if (k.planta == Planta::kConcessao) {
      const std::string texto = "pid=4242\nmaquina=outra-maquina\n";
      WriteFileBytes(arquivo, texto);
      // Held by a process of its own, which keeps it while the start runs;
      // a break it never answers lasts the system's lease-break-time.
      int tubo[2];
      ASSERT_EQ(pipe(tubo), 0);
      segura = fork();
      if (segura == 0) {
        signal(SIGIO, SIG_IGN);
        const int fd = open(arquivo.c_str(), O_RDWR | O_CLOEXEC);
        const char ok = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 1 : 0;
        (void)!write(tubo[1], &ok, 1);
        for (;;) pause();
      }
      close(tubo[1]);
      char ok = 0;
      EXPECT_EQ(read(tubo[0], &ok, 1), 1);
      close(tubo[0]);
      if (ok == 0) {
        kill(segura, SIGKILL);
        waitpid(segura, nullptr, 0);
        std::cout << "O sistema de arquivos da pasta de teste não dá concessões (lease): a linha \""
                  << k.nome << "\" não é testada\n";
        continue;
      }
    } else if (k.planta == Planta::kIlegivel) {
      if (geteuid() != 0) {
        std::cout << "Sem o root, a linha \"" << k.nome << "\" não é testada\n";
        continue;
      }
      WriteFileBytes(arquivo, "", FileMode::kOwnerOnly);
      ASSERT_EQ(chown(arquivo.c_str(), outro, outro), 0);
    } else {
      ASSERT_EQ(
          mknod(arquivo.c_str(), (k.planta == Planta::kSocket ? S_IFSOCK : S_IFIFO) | 0600, 0), 0);
    }
    struct stat antes {};
    ASSERT_EQ(lstat(arquivo.c_str(), &antes), 0);
    // Root's way past permission bits gone: as any other user's start.
    Iniciar(true, test::SoltarContornoDePermissoes);
    EXPECT_EQ(Esperar(), 1);
    if (segura > 0) {
      kill(segura, SIGKILL);
      waitpid(segura, nullptr, 0);
    }
    const std::string papel =
        k.planta == Planta::kConcessao ? "O arquivo de uso da pasta " : "O arquivo de trava ";
    EXPECT_NE(Saida().find("Falha na inicialização: " + papel + arquivo +
                           ReplaceAll(k.linha, "{arquivo}", arquivo)),
              std::string::npos)
        << Saida();
    for (const char* nunca : {"dê o arquivo ao usuário do programa", "Outra instância"})
      EXPECT_EQ(Saida().find(nunca), std::string::npos) << Saida();
    EXPECT_EQ(EntryKindOf(pasta_ + "vorn-nfse.em-uso") == EntryKind::kNone,
              k.planta != Planta::kConcessao);
    struct stat st {};
    ASSERT_EQ(lstat(arquivo.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, antes.st_ino);
    EXPECT_EQ(st.st_mode, antes.st_mode);
  }
}

// Another user's lock file, readable, held by a process of theirs: the
// start is refused naming the file's owner and the process that holds it
// (the pid in the file is whatever they wrote), with how to find and end it.
TEST_F(ExecucaoTest, AnotherUsersHeldLockNamesItsHolderAndHowToEndIt) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root age como outro usuário";
  ForceDirectories(pasta_);
  ASSERT_EQ(chmod(pasta_.c_str(), 0777), 0);
  const std::string arquivo = pasta_ + "vorn-nfse.lock";
  const uid_t outro = test::kOutroUsuario;
  int tubo[2];
  ASSERT_EQ(pipe(tubo), 0);
  const pid_t segura = fork();
  if (segura == 0) {
    const std::string feito = pasta_ + "do-outro";
    const std::string texto = "pid=999999\n";
    const int fd =
        test::TornarSe(outro) ? open(feito.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644) : -1;
    const char ok = fd >= 0 && write(fd, texto.data(), texto.size()) > 0 &&
                            flock(fd, LOCK_EX) == 0 && rename(feito.c_str(), arquivo.c_str()) == 0
                        ? 1
                        : 0;
    (void)!write(tubo[1], &ok, 1);
    for (;;) pause();
  }
  close(tubo[1]);
  char ok = 0;
  EXPECT_EQ(read(tubo[0], &ok, 1), 1);
  close(tubo[0]);
  ASSERT_EQ(ok, 1);
  Iniciar();
  EXPECT_EQ(Esperar(), 1);
  kill(segura, SIGKILL);
  waitpid(segura, nullptr, 0);
  const std::string dono =
      getpwuid(outro) != nullptr ? getpwuid(outro)->pw_name : std::to_string(outro);
  EXPECT_NE(Saida().find("Falha na inicialização: Outra instância do programa já está em execução "
                         "na pasta " +
                         pasta_ + " (pid 999999): o arquivo de trava " + arquivo +
                         " é do usuário " + dono + ", não do programa, e está travado por pid " +
                         std::to_string(segura) + " do usuário " + dono +
                         "; o pid 999999 é o que foi escrito no arquivo, e pode não ser o de quem "
                         "o trava. Veja quem o trava com \"fuser -v " +
                         arquivo + "\" ou \"lsof " + arquivo +
                         "\"; se não for o programa, encerre esse processo (\"kill " +
                         std::to_string(segura) + "\"); depois, inicie o programa de novo"),
            std::string::npos)
      << Saida();
}

// A run that took the folder's lock, forked a child and ended: the child
// keeps the lock. The start is refused naming the child as the system shows
// it (not the gone taker the file and the system's list of locks name), that
// the taker has ended, and who may end the child: the user who may (root
// here) is told how; another user, who cannot see root's open files nor end
// its processes, is told only who can.
TEST_F(ExecucaoTest, LockKeptByAChildOfAGoneRunNamesTheChildAndWhoMayEndIt) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root age como outro usuário";
  struct Case {
    const char* nome;
    bool outro;  // the program run as another user
  };
  const Case cases[] = {{"the program as root", false}, {"the program as another user", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    ForceDirectories(pasta_);
    ASSERT_EQ(chmod(pasta_.c_str(), 0777), 0);
    // Where the program's lines go, for either user.
    ASSERT_EQ(chmod((pasta_ + "..").c_str(), 0777), 0);
    const std::string arquivo = pasta_ + "vorn-nfse.lock";
    int tubo[2];
    ASSERT_EQ(pipe(tubo), 0);
    const pid_t tomador = fork();
    if (tomador == 0) {
      close(tubo[0]);
      LockHolder d;
      ExclusiveFileLock::Refusal r{};
      auto trava = ExclusiveFileLock::TryAcquire(arquivo, pasta_ + "vorn-nfse.em-uso", d, r);
      long neto = -1;
      if (trava) {
        neto = fork();
        if (neto == 0)
          for (;;) pause();
      }
      (void)!write(tubo[1], &neto, sizeof neto);
      _exit(0);
    }
    close(tubo[1]);
    long neto = -1;
    ASSERT_EQ(read(tubo[0], &neto, sizeof neto), static_cast<ssize_t>(sizeof neto));
    close(tubo[0]);
    ASSERT_EQ(waitpid(tomador, nullptr, 0), tomador);
    ASSERT_GT(neto, 0);
    {
      const ScopeGuard matar([&] { kill(static_cast<pid_t>(neto), SIGKILL); });
      Iniciar(true, k.outro ? std::function<void()>([] {
                if (!test::TornarSe(test::kOutroUsuario)) _exit(9);
              })
                            : std::function<void()>());
      EXPECT_EQ(Esperar(), 1) << Saida();
    }
    const std::string t = std::to_string(tomador), n = std::to_string(neto);
    const std::string comum = "(máquina " + ThisHostName() + ", pid " + t +
                              "): o arquivo de trava " + arquivo + " está travado por ";
    EXPECT_NE(Saida().find("Falha na inicialização: Outra instância do programa já está em "
                           "execução na pasta " +
                           pasta_ + " " + comum),
              std::string::npos)
        << Saida();
    EXPECT_NE(Saida().find("; o processo que tomou a trava (pid " + t +
                           ") já terminou, e um processo filho dele pode ter ficado com ela. "
                           "Veja quem o trava com \"fuser -v " +
                           arquivo + "\" ou \"lsof " + arquivo + "\"; se não for o programa, "),
              std::string::npos)
        << Saida();
    if (k.outro) {
      EXPECT_NE(
          Saida().find(comum + "um processo que daqui não pode ser visto (de outra máquina ou "
                               "contêiner, ou de outro usuário, cujos arquivos abertos só o root "
                               "vê)"),
          std::string::npos)
          << Saida();
      EXPECT_NE(Saida().find("se não for o programa, encerre-o onde ele está em execução, como o "
                             "seu dono ou como root; depois, inicie o programa de novo"),
                std::string::npos)
          << Saida();
      EXPECT_EQ(Saida().find("kill"), std::string::npos) << Saida();
    } else {
      EXPECT_NE(Saida().find(comum + "pid " + n + " do usuário root;"), std::string::npos)
          << Saida();
      EXPECT_NE(Saida().find("se não for o programa, encerre esse processo (\"kill " + n +
                             "\"); depois, inicie o programa de novo"),
                std::string::npos)
          << Saida();
    }
    EXPECT_EQ(Saida().find("kill " + t), std::string::npos) << Saida();
    // Gone with the child, the lock lets the next start take the folder.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      const int fd = open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
      const bool livre = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
      if (fd >= 0) close(fd);
      if (livre || std::chrono::steady_clock::now() > limite) break;
      usleep(5000);
    }
    DeleteFile(arquivo);
    DeleteFile(pasta_ + "vorn-nfse.em-uso");
  }
}

// While the run goes on, another user's lock file the program may not read,
// put in place of its own, is replaced and said for what it is (unread,
// the use file still naming this run), never as a file that names no run.
TEST(VerificarTravaTest, AnotherUsersUnreadableLockFileWhileRunningIsSaidAsUnread) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root faz um arquivo de outro usuário";
  const std::string pasta = test::TestFolder() + "/";
  const std::string arquivo = pasta + "vorn-nfse.lock";
  const std::string em_uso = pasta + "vorn-nfse.em-uso";
  LockHolder dono;
  ExclusiveFileLock::Refusal recusa{};
  const std::unique_ptr<ExclusiveFileLock> trava =
      ExclusiveFileLock::TryAcquire(arquivo, em_uso, dono, recusa);
  ASSERT_TRUE(trava);
  const uid_t outro = test::kOutroUsuario;
  const std::string deles = arquivo + ".deles";
  WriteFileBytes(deles, "pid=4242\n", FileMode::kOwnerOnly);
  ASSERT_EQ(chown(deles.c_str(), outro, outro), 0);
  ASSERT_EQ(rename(deles.c_str(), arquivo.c_str()), 0);
  std::vector<std::string> linhas;
  SituacaoTrava s;
  {
    // As any user but root reads it.
    const test::SemContornoDePermissoes sem_contorno;
    s = VerificarTrava(*trava, [&](const std::string& l) { linhas.push_back(l); });
  }
  EXPECT_EQ(s.estado, SituacaoTrava::Estado::kEstaExecucao);
  const std::string nome =
      getpwuid(outro) != nullptr ? getpwuid(outro)->pw_name : std::to_string(outro);
  const std::string esperada =
      "O arquivo de trava " + arquivo + " foi trocado por um de outro usuário (" + nome +
      ") com o programa em execução, que não pode ser lido pelo programa (Permission denied); o "
      "arquivo de uso da pasta " +
      em_uso +
      " ainda indica esta execução: o programa pôs o seu no lugar dele, e a execução continua";
  EXPECT_EQ(std::count(linhas.begin(), linhas.end(), esperada), 1);
  for (const std::string& l : linhas)
    EXPECT_EQ(l.find("não indica nenhuma execução"), std::string::npos) << l;
  struct stat st {};
  ASSERT_EQ(lstat(arquivo.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
}

// SIGTERM ends the runner and closes the window alike: the trigger in hand
// is finished and its result written first.
void ExecucaoTest::TerminarPorSinal(bool headless) {
  const char* modo = headless ? "headless" : "window";
  test::PastaProgramaTeste p = test::CriarPastaProgramaTeste();
  pasta_ = p.pasta;
  test::ComBibliotecasECertificado(p);
  p.campos.edtSenhaWeb = "segredo-da-prefeitura";
  ArquivoConfiguracao(pasta_ + "vorn-nfse.ini", pasta_ + "vorn-nfse.chave").gravaIni(p.campos);
  ForceDirectories(pasta_ + "XML/GERADAS");
  WriteFileBytes(pasta_ + "XML/GERADAS/123.txt", "");

  Iniciar(headless);
  ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << modo << Saida();
  ASSERT_TRUE(AguardarSaida("Disparo 123.txt")) << modo << Saida();
  programa_.Sinal(SIGTERM);
  EXPECT_EQ(Esperar(), 0) << modo;
  const std::string saida = Saida();
  EXPECT_NE(saida.find("Bancos de dados abertos"), std::string::npos) << modo << saida;
  EXPECT_NE(saida.find("Provedor carregado: CIGA"), std::string::npos) << modo << saida;
  EXPECT_NE(saida.find("Encerrado"), std::string::npos) << modo << saida;
  EXPECT_EQ(saida.find("segredo"), std::string::npos) << modo << saida;
  EXPECT_EQ(saida.find("teste"), std::string::npos) << modo << saida;
  for (const char* d : {"XML/PROCESSADAS", "XML/AUTORIZADAS", "XML/CANCELADAS"})
    EXPECT_TRUE(DirectoryExists(pasta_ + d)) << modo << d;
  // The send fails (nobody answers at the municipality's address), and the
  // failure is recorded, not lost.
  EXPECT_FALSE(FileExists(pasta_ + "XML/GERADAS/123.txt")) << modo;
  const std::string resultado = ReadFileBytes(pasta_ + "XML/PROCESSADAS/123.txt");
  EXPECT_NE(resultado.find("ERRO_ENVIO_NFE="), std::string::npos) << modo << resultado;
}

TEST_F(ExecucaoTest, SigtermEndsTheRunnerWithZero) { TerminarPorSinal(true); }
TEST_F(ExecucaoTest, SigtermClosesTheWindowWithZero) { TerminarPorSinal(false); }

// The folder's claim file deleted under a running program: the runner and
// the window alike claim nothing more and end with 1, naming it.
TEST_F(ExecucaoTest, LostClaimOnTheFolderEndsTheProgramWithOne) {
  for (const bool headless : {true, false}) {
    const char* modo = headless ? "headless" : "window";
    test::PastaProgramaTeste p = test::CriarPastaProgramaTeste();
    pasta_ = p.pasta;
    test::ComBibliotecasECertificado(p);
    ArquivoConfiguracao(pasta_ + "vorn-nfse.ini", pasta_ + "vorn-nfse.chave").gravaIni(p.campos);
    Iniciar(headless);
    ASSERT_TRUE(AguardarSaida("Pasta de disparos vigiada")) << modo << Saida();
    ASSERT_TRUE(DeleteFile(pasta_ + "vorn-nfse.em-uso")) << modo;
    WriteFileBytes(pasta_ + "XML/GERADAS/123.txt", "");
    EXPECT_EQ(Esperar(), 1) << modo << Saida();
    EXPECT_NE(Saida().find("O arquivo de uso da pasta " + pasta_ +
                           "vorn-nfse.em-uso foi excluído, substituído ou alterado com o programa "
                           "em execução"),
              std::string::npos)
        << modo << Saida();
    EXPECT_TRUE(FileExists(pasta_ + "XML/GERADAS/123.txt")) << modo;
  }
}

// When a stop comes.
enum class Momento {
  kInicio,         // main has just begun
  kBancosAbertos,  // the databases were just opened
  kDisparoEmMaos,  // a trigger is being handled
  kEsperaDoLote,   // the lot went out; the answer to its first query is held
  kOcioso,         // nothing to do, between passes
};

struct Parada {
  const char* nome;
  Momento momento;
  bool headless;
  int sinal;
  // Runs of the row. A run that reaches the lot flow spends seconds in the
  // flow's own waits, so those rows run fewer times.
  int repeticoes = 20;
  // Stopped and resumed (SIGSTOP, SIGCONT: a terminal's Ctrl-Z and fg, a
  // frozen service) before the signal.
  bool suspenso = false;
  // Which of the row's tests this is (see EmPartes).
  int parte = 1;
};
std::string NomeDaParte(const Parada& p) {
  return p.nome + std::string("_") + std::to_string(p.parte);
}
void PrintTo(const Parada& p, std::ostream* os) { *os << NomeDaParte(p); }

// A stop at any moment ends the program with status 0 once the trigger in
// hand is done, or, not yet going out, put back for a database that keeps
// the stop waiting: "Encerrado" is printed, the trigger is either handled
// (its result written) or still in the folder, and no database connection
// is shut down under the program. Each row runs many times, since what it
// guards against were races.
class ExecucaoParadaTest : public ExecucaoTest, public ::testing::WithParamInterface<Parada> {
 protected:
  // The loopback municipality, which takes the lot, and the settings that
  // reach it with the kit's certificate.
  void LigarMunicipio(test::PastaProgramaTeste& p) {
    const testing::CertKit& kit = testing::TestCertKit();
    municipio_ = std::make_unique<testing::TestHttpsServer>(kit, [] {
      testing::TestHttpsServer::Options o;
      o.scripted = true;
      return o;
    }());
    // The lot is processed at once, but the answer to its situation waits
    // until the test lets it go: the trigger stays in hand meanwhile.
    soltura_ = p.pasta + "../soltar-resposta";
    const std::string roteiro =
        ReadFileBytes(std::string(VORN_SOURCE_DIR) + "/tests/support/roteiros/abrasf1_enviar.json");
    const std::string segurado = std::regex_replace(
        roteiro, std::regex(R"(("corpo"\s*:\s*\[\s*"<ConsultarSituacaoLoteRpsResposta))"),
        "\"segurar_ate\": \"" + soltura_ + "\", $1");
    EXPECT_NE(segurado, roteiro);
    municipio_->LoadScript("{\"imediato\": true," + segurado.substr(segurado.find('{') + 1));
    test::ComBibliotecasECertificado(p);
    WriteFileBytes(p.pasta + "Cidades.ini",
                   ReplaceAll(test::kCidadesTeste, "127.0.0.1:8443",
                              "127.0.0.1:" + std::to_string(municipio_->port())));
    p.campos.rgTipoAmb = 1;
    // The held answer never times out before the test's guarded waits give up.
    p.campos.seTimeOut =
        static_cast<int>(std::chrono::milliseconds(test::ProgramaFilho::kGuarda * 5).count());
  }
  // Whether the program is stopped (SIGSTOP) now.
  bool Suspenso() const {
    std::ifstream in("/proc/" + std::to_string(programa_.pid()) + "/status");
    std::string linha;
    while (std::getline(in, linha)) {
      if (linha.rfind("State:", 0) == 0) return linha.find("T (stopped)") != std::string::npos;
    }
    return false;
  }
  // Stops the program and lets it go on, each step seen done.
  bool SuspenderERetomar() {
    programa_.Sinal(SIGSTOP);
    if (!Aguardar([&] { return Suspenso(); })) return false;
    programa_.Sinal(SIGCONT);
    return Aguardar([&] { return !Suspenso(); });
  }
  // Whether `sinal` still waits for the program's signal thread to take it.
  bool Pendente(int sinal) const {
    std::ifstream in("/proc/" + std::to_string(programa_.pid()) + "/status");
    std::string linha;
    while (std::getline(in, linha)) {
      if (linha.rfind("ShdPnd:", 0) == 0)
        return (std::stoull(linha.substr(7), nullptr, 16) >> (sinal - 1)) & 1;
    }
    return false;
  }
  // The requests of `acao` the municipality saw.
  size_t Pedidos(const char* acao) const {
    size_t n = 0;
    for (const auto& r : municipio_->Records())
      n += r.Header("SOAPAction").find(acao) != std::string::npos;
    return n;
  }
  size_t Envios() const { return Pedidos("RecepcionarLoteRps"); }

  std::unique_ptr<testing::TestHttpsServer> municipio_;
  std::string soltura_;  // the file that lets the held answer go
};

// The line a stop logs while the trigger's lot is out.
const std::string kLinhaParada = "Parada pedida: aguardando o fim do disparo 123.txt (lote 123)";

size_t Ocorrencias(const std::string& texto, const std::string& parte) {
  size_t n = 0;
  for (size_t i = texto.find(parte); i != std::string::npos; i = texto.find(parte, i + 1)) ++n;
  return n;
}

TEST_P(ExecucaoParadaTest, EndsWithZeroAfterTheTriggerInHand) {
  const Parada& k = GetParam();
  test::PastaProgramaTeste p = test::CriarPastaProgramaTeste();
  pasta_ = p.pasta;
  test::ComBibliotecasECertificado(p);
  if (k.momento == Momento::kEsperaDoLote) LigarMunicipio(p);
  ArquivoConfiguracao(pasta_ + "vorn-nfse.ini", pasta_ + "vorn-nfse.chave").gravaIni(p.campos);
  const bool com_disparo = k.momento != Momento::kOcioso;
  const bool em_maos = k.momento == Momento::kDisparoEmMaos || k.momento == Momento::kEsperaDoLote;
  const std::string disparo = pasta_ + "XML/GERADAS/123.txt";
  const std::string resultado = pasta_ + "XML/PROCESSADAS/123.txt";

  for (int i = 1; i <= k.repeticoes && !HasFailure(); ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    ForceDirectories(pasta_ + "XML/GERADAS");
    DeleteFile(resultado);
    if (com_disparo) WriteFileBytes(disparo, "");
    if (municipio_) {
      municipio_->ClearRecords();
      DeleteFile(soltura_);
    }

    Iniciar(k.headless);
    bool chegou = false;
    switch (k.momento) {
      case Momento::kInicio:
        chegou = AguardarSinaisBloqueados();
        break;
      case Momento::kBancosAbertos:
        chegou = AguardarSaida("Bancos de dados abertos");
        break;
      case Momento::kDisparoEmMaos:
        chegou = AguardarSaida("Disparo 123.txt");
        break;
      case Momento::kEsperaDoLote:
        chegou = Aguardar([&] { return Pedidos("ConsultarSituacaoLoteRps") == 1; });
        break;
      case Momento::kOcioso:
        chegou = AguardarSaida("Pasta de disparos vigiada");
        break;
    }
    ASSERT_TRUE(chegou) << Saida();
    if (k.suspenso) {
      ASSERT_TRUE(SuspenderERetomar()) << Saida();
    }
    programa_.Sinal(k.sinal);
    if (k.momento == Momento::kEsperaDoLote) {
      // The trigger stays in hand until the answer is let go: what the stop
      // waits for is said, and a second stop, taken, says nothing more.
      ASSERT_TRUE(AguardarSaida(kLinhaParada)) << Saida();
      programa_.Sinal(k.sinal);
      ASSERT_TRUE(Aguardar([&] { return !Pendente(k.sinal); })) << Saida();
      WriteFileBytes(soltura_, "");
    }
    ASSERT_EQ(Esperar(), 0) << Saida();

    const std::string saida = Saida();
    EXPECT_NE(saida.find("Encerrado"), std::string::npos) << saida;
    const size_t paradas = Ocorrencias(saida, "Parada pedida");
    // A database call still waiting a while after the stop (on a loaded
    // machine, a slow answer is one) ends the program without the trigger
    // in hand, unless it is going out: said, and the trigger put back.
    const size_t sem_resposta = Ocorrencias(saida, " não responde; ");
    const bool devolvido =
        Ocorrencias(saida,
                    " não responde; o disparo 123.txt não foi enviado e fica para o próximo "
                    "início\n") == 1;
    if (k.momento == Momento::kEsperaDoLote) {
      EXPECT_EQ(paradas, 1u) << saida;
      EXPECT_EQ(Ocorrencias(saida, kLinhaParada + "\n"), 1u) << saida;
      EXPECT_LT(saida.find(kLinhaParada), saida.find("Encerrado")) << saida;
    } else if (k.momento == Momento::kOcioso) {
      EXPECT_EQ(paradas, 0u) << saida;
    } else {
      // The trigger may or may not be in hand when the stop comes.
      EXPECT_LE(sem_resposta, 1u) << saida;
      EXPECT_LE(paradas, 1u + sem_resposta) << saida;
    }
    EXPECT_EQ(saida.find("connection shutdown"), std::string::npos) << saida;
    const bool tratado = FileExists(resultado);
    if (com_disparo) {
      EXPECT_NE(tratado, FileExists(disparo)) << "lost, or handled and kept";
    }
    if (devolvido) {
      EXPECT_FALSE(tratado) << saida;
    }
    if (em_maos) {
      EXPECT_TRUE(tratado || devolvido) << saida;
    }
    if (tratado) {
      const std::string texto = ReadFileBytes(resultado);
      EXPECT_EQ(texto.find("connection shutdown"), std::string::npos) << texto;
      if (k.momento == Momento::kEsperaDoLote) {
        EXPECT_NE(texto.find("RETORNO_ENVIO=AUTORIZADA"), std::string::npos) << texto;
        EXPECT_EQ(Envios(), 1u);
      }
    }
  }
}

const Parada kParadas[] = {
    {"StartUpHeadless", Momento::kInicio, true, SIGTERM},
    {"StartUpWindow", Momento::kInicio, false, SIGINT},
    {"DatabasesOpenHeadless", Momento::kBancosAbertos, true, SIGINT},
    {"DatabasesOpenWindow", Momento::kBancosAbertos, false, SIGTERM},
    {"TriggerInHandHeadless", Momento::kDisparoEmMaos, true, SIGTERM},
    {"TriggerInHandWindow", Momento::kDisparoEmMaos, false, SIGHUP},
    {"LotFlowWaitHeadless", Momento::kEsperaDoLote, true, SIGTERM, 8},
    {"LotFlowWaitWindow", Momento::kEsperaDoLote, false, SIGINT, 8},
    {"StoppedAndResumedInTheLotFlowHeadless", Momento::kEsperaDoLote, true, SIGTERM, 8, true},
    {"IdleHeadless", Momento::kOcioso, true, SIGHUP},
    {"IdleWindow", Momento::kOcioso, false, SIGTERM},
};

// Each row's runs in tests of a few runs each, which ctest runs side by side:
// a test stays well within the suite's guard against a hang on a loaded
// machine, where a start alone may take many seconds.
std::vector<Parada> EmPartes() {
  constexpr int kPorTeste = 5;
  std::vector<Parada> partes;
  for (const Parada& linha : kParadas) {
    for (int feitas = 0, parte = 1; feitas < linha.repeticoes; feitas += kPorTeste, ++parte) {
      Parada p = linha;
      p.repeticoes = std::min(kPorTeste, linha.repeticoes - feitas);
      p.parte = parte;
      partes.push_back(p);
    }
  }
  return partes;
}

INSTANTIATE_TEST_SUITE_P(Momentos, ExecucaoParadaTest, ::testing::ValuesIn(EmPartes()),
                         [](const ::testing::TestParamInfo<Parada>& i) {
                           return NomeDaParte(i.param);
                         });

// A reader of the output that goes away ends nothing: the next line written
// is dropped, and the trigger is handled as before.
TEST_F(ExecucaoTest, ClosedOutputDoesNotEndTheRunner) {
  test::PastaProgramaTeste p = test::CriarPastaProgramaTeste();
  pasta_ = p.pasta;
  test::ComBibliotecasECertificado(p);
  ArquivoConfiguracao(pasta_ + "vorn-nfse.ini", pasta_ + "vorn-nfse.chave").gravaIni(p.campos);
  int tubo[2];
  ASSERT_EQ(pipe(tubo), 0);
  ASSERT_TRUE(programa_.Iniciar(pasta_, {.no_filho = [&] {
                                  dup2(tubo[1], STDERR_FILENO);
                                  close(tubo[0]);
                                  close(tubo[1]);
                                }}));
  close(tubo[1]);
  std::string lido;
  ASSERT_TRUE(Aguardar([&] {
    pollfd pfd{tubo[0], POLLIN, 0};
    char buf[4096];
    if (poll(&pfd, 1, 0) == 1) {
      const ssize_t n = read(tubo[0], buf, sizeof buf);
      if (n > 0) lido.append(buf, static_cast<size_t>(n));
    }
    return lido.find("Pasta de disparos vigiada") != std::string::npos;
  })) << lido;
  close(tubo[0]);

  WriteFileBytes(pasta_ + "XML/GERADAS/123.txt", "");
  ASSERT_TRUE(Aguardar([&] {
    return FileExists(pasta_ + "XML/PROCESSADAS/123.txt") &&
           !FileExists(pasta_ + "XML/GERADAS/123.txt");
  }));
  programa_.Sinal(SIGTERM);
  EXPECT_EQ(Esperar(), 0);
}

}  // namespace
}  // namespace vorn
