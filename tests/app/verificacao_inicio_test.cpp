#include "app/verificacao_inicio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/lote_disparos.h"
#include "app/passada.h"
#include "app/pastas_programa.h"
#include "app/posse_disparo.h"
#include "app/posses_respondidas.h"
#include "platform/base/files.h"
#include "platform/base/scope_guard.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"
#include "tests/app/respondidas_teste.h"
#include "tests/support/compartilhamento_falho.h"
#include "tests/support/firebird_test.h"
#include "tests/support/imutavel.h"
#include "tests/support/outro_usuario.h"
#include "tests/support/sem_contorno_permissoes.h"
#include "tests/support/tmpfs_montado.h"

namespace vorn {
namespace {

// A run of an earlier boot, whose pid may be anyone's now.
constexpr char kMorta[] = "execucao-999999-1-00000000-0000-0000-0000-000000000000";

class VerificacaoInicioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta_ = test::TestFolder() + "/";
    for (const char* p : {"XML/GERADAS", "XML/PROCESSADAS", "XML/AUTORIZADAS", "XML/ANDAMENTO"})
      ForceDirectories(pasta_ + p);
  }
  std::string Resultado(const std::string& nome) {
    return ReadFileBytes(pasta_ + "XML/PROCESSADAS/" + nome);
  }
  // A claim of the run `execucao` (its folder's name).
  std::string PosseDe(const std::string& execucao, const std::string& nome) const {
    const std::string pasta = pasta_ + "XML/ANDAMENTO/" + execucao;
    ForceDirectories(pasta);
    return pasta + "/" + nome;
  }

  std::string pasta_;
};

// Each folder the program must change (triggers, work, results, confirmed
// notes) refuses the start where the program may not change it (read only,
// another owner's) or, missing, may not make it, naming the folder and what
// no one can do then; a folder that is only full still starts. The
// program's test file leaves nothing behind.
TEST_F(VerificacaoInicioTest, FolderTheProgramMayNotChangeRefusesTheStart) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega a pasta a outro dono";
  struct Case {
    const char* pasta;
    const char* papel;
    const char* sem_ela;
  };
  const Case cases[] = {
      {"XML/GERADAS", "A pasta de disparos", "nenhum disparo pode ser tomado"},
      {"XML/ANDAMENTO", "A pasta de trabalho", "nenhum disparo pode ser tomado"},
      {"XML/PROCESSADAS", "A pasta de resultados", "nenhum resultado pode ser gravado"},
      {"XML/AUTORIZADAS", "A pasta das notas autorizadas",
       "o RPS de nenhuma nota autorizada pode ser guardado"},
  };
  struct Modo {
    const char* nome;
    mode_t modo;
    uid_t dono;
  };
  const Modo modos[] = {{"read only", 0555, geteuid()}, {"another owner's", 0755, 65534}};
  for (const Case& k : cases) {
    const std::string pasta = pasta_ + k.pasta;
    for (const Modo& m : modos) {
      SCOPED_TRACE(std::string(k.pasta) + ", " + m.nome);
      ASSERT_EQ(chown(pasta.c_str(), m.dono, static_cast<gid_t>(-1)), 0);
      ASSERT_EQ(chmod(pasta.c_str(), m.modo), 0);
      std::string erro;
      {
        test::SemContornoDePermissoes sem;
        erro = VerificarPastaDeTrabalho(pasta_);
      }
      ASSERT_EQ(chown(pasta.c_str(), geteuid(), static_cast<gid_t>(-1)), 0);
      ASSERT_EQ(chmod(pasta.c_str(), 0755), 0);
      EXPECT_EQ(erro, std::string(k.papel) + " " + pasta +
                          " não pode ser alterada pelo programa (Permission denied), e " +
                          k.sem_ela +
                          ": dê ao usuário do programa permissão para criar e excluir arquivos "
                          "nela");
      EXPECT_TRUE(ListFiles(pasta_ + "XML/GERADAS", "*").empty());
      EXPECT_TRUE(std::filesystem::is_empty(pasta_ + "XML/ANDAMENTO"));
    }
  }
  // Missing, below a folder the program may not change.
  std::filesystem::remove(pasta_ + "XML/PROCESSADAS");
  ASSERT_EQ(chmod((pasta_ + "XML").c_str(), 0555), 0);
  std::string erro;
  {
    test::SemContornoDePermissoes sem;
    erro = VerificarPastaDeTrabalho(pasta_);
  }
  ASSERT_EQ(chmod((pasta_ + "XML").c_str(), 0755), 0);
  EXPECT_EQ(erro, "A pasta de resultados " + pasta_ +
                      "XML/PROCESSADAS não existe e não pode ser criada pelo programa em " +
                      pasta_ +
                      "XML (Permission denied), e nenhum resultado pode ser gravado: dê ao "
                      "usuário do programa permissão para criar pastas em " +
                      pasta_ + "XML");
  EXPECT_EQ(VerificarPastaDeTrabalho(pasta_), "");

  // Full: its results wait, as the passes say.
  const std::string xml = pasta_ + "XML";
  const test::TmpfsMontado montagem(xml, "size=256k");
  if (!montagem.Montado()) GTEST_SKIP() << montagem.Motivo();
  for (const char* p : {"XML/GERADAS", "XML/PROCESSADAS", "XML/AUTORIZADAS"})
    ForceDirectories(pasta_ + p);
  ASSERT_TRUE(test::EncherAte(xml + "/cheio"));
  EXPECT_EQ(VerificarPastaDeTrabalho(pasta_), "");
}

// `pasta` and all in it made `usuario`'s.
// What a start says to do with `pasta`, the folder of a gone run that the
// program's user may not change: it may be a run of the program on another
// machine, so it is given to that user, and removed only if it is no run.
std::string ConsertoDaPasta(const std::string& pasta) {
  const passwd* usuario = getpwuid(test::kUsuarioDoPrograma);
  return "se ela é de uma execução do programa em outra máquina ou de outro usuário, dê a pasta "
         "ao usuário do programa com o root (chown -R " +
         (usuario != nullptr ? std::string(usuario->pw_name)
                             : std::to_string(test::kUsuarioDoPrograma)) +
         " " + pasta +
         "): o programa então retoma os disparos em andamento nela, e nenhum que possa ter "
         "saído é enviado de novo (um envio interrompido é respondido como envio interrompido, "
         "para ser conferido na prefeitura); só se ela não é de uma execução do programa, "
         "remova-a com o usuário dono dela";
}

// Once what, a trigger dropped again for a claim in such a folder is sent.
const char kDepoisDeDada[] =
    "essa pasta for dada ao usuário do programa (ou removida, se não é de uma execução do "
    "programa)";

void Entregar(const std::string& pasta, uid_t usuario) {
  EXPECT_EQ(lchown(pasta.c_str(), usuario, usuario), 0);
  for (const auto& f : std::filesystem::recursive_directory_iterator(pasta))
    EXPECT_EQ(lchown(f.path().c_str(), usuario, usuario), 0) << f.path();
}

// What `verificar` gives in a child that became `usuario`; in this process
// for root.
std::string ComoUsuario(uid_t usuario, const std::function<std::string()>& verificar) {
  if (usuario == 0) return verificar();
  int tubo[2];
  if (pipe(tubo) != 0) return "pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(tubo[0]);
    if (!test::TornarSe(usuario)) _exit(125);
    const std::string m = verificar();
    _exit(write(tubo[1], m.data(), m.size()) == static_cast<ssize_t>(m.size()) ? 0 : 1);
  }
  close(tubo[1]);
  std::string m;
  char buf[4096];
  for (ssize_t n; (n = read(tubo[0], buf, sizeof buf)) > 0;) m.append(buf, static_cast<size_t>(n));
  close(tubo[0]);
  int status = -1;
  EXPECT_TRUE(pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
              WEXITSTATUS(status) == 0);
  return m;
}

// The start as `usuario` in a child, its message then what it told
// `avisar`, one a line after "--\n"; `kb` the most memory it held. A
// deadline guards against a hang only: past it the FIFO `fifo` is opened
// for writing, freeing an open that waits on it, and the child killed.
std::string ComoUsuarioNoPrazo(uid_t usuario, const std::string& pasta, long& kb,
                               const std::string& fifo = {}) {
  int tubo[2];
  if (pipe(tubo) != 0) return "pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(tubo[0]);
    if (!test::TornarSe(usuario)) _exit(125);
    std::string avisos;
    std::string m = VerificarExecucoesEncerradas(pasta, {}, {},
                                                 [&](const std::string& a) { avisos += a + "\n"; });
    m += "\n--\n" + avisos;
    _exit(write(tubo[1], m.data(), m.size()) == static_cast<ssize_t>(m.size()) ? 0 : 1);
  }
  close(tubo[1]);
  std::string m;
  pollfd espera{tubo[0], POLLIN, 0};
  char buf[4096];
  for (;;) {
    if (poll(&espera, 1, 120000) != 1) {
      ADD_FAILURE() << "o início não terminou";
      if (!fifo.empty()) close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
      kill(pid, SIGKILL);
      break;
    }
    const ssize_t n = read(tubo[0], buf, sizeof buf);
    if (n <= 0) break;
    m.append(buf, static_cast<size_t>(n));
  }
  close(tubo[0]);
  int status = -1;
  rusage uso{};
  EXPECT_TRUE(pid > 0 && wait4(pid, &status, 0, &uso) == pid && WIFEXITED(status) &&
              WEXITSTATUS(status) == 0);
  kb = uso.ru_maxrss;
  return m;
}

// A record of answered claims that is not the program's (another user's,
// readable or not, or of 4 GB, group-writable, a FIFO, another user's link
// to root's private file that names the claim) drops no claim and refuses
// no start: said once, it is not taken (nor read: little memory), the claim
// of a dead run of another user is answered, and the record is written as
// the program's own in its place, the link's file untouched. No start waits
// on the FIFO.
TEST_F(VerificacaoInicioTest, RecordAnotherUserCouldWriteDropsNoClaim) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega a pasta a outro dono e troca de usuário";
  const std::string registro = pasta_ + "XML/ANDAMENTO/.vorn-nfse-respondidas";
  const std::string privado = pasta_ + "privado";
  const std::string morta = PosseDe(kMorta, "");
  struct Case {
    const char* nome;
    std::function<void()> forjar;
    std::string por_que;
  };
  const Case cases[] = {
      {"another user's", [&] { ASSERT_EQ(lchown(registro.c_str(), test::kOutroUsuario, 0), 0); },
       "pode ter sido alterado por outro usuário (é de " + std::to_string(test::kOutroUsuario) +
           ")"},
      {"another user's, that the program may not read",
       [&] {
         ASSERT_EQ(lchown(registro.c_str(), test::kOutroUsuario, 0), 0);
         ASSERT_EQ(chmod(registro.c_str(), 0600), 0);
       },
       "pode ter sido alterado por outro usuário (é de " + std::to_string(test::kOutroUsuario) +
           ")"},
      {"another user's, a sparse file of 4 GB",
       [&] {
         ASSERT_EQ(lchown(registro.c_str(), test::kOutroUsuario, 0), 0);
         ASSERT_EQ(truncate(registro.c_str(), off_t{4} << 30), 0);
       },
       "pode ter sido alterado por outro usuário (é de " + std::to_string(test::kOutroUsuario) +
           ")"},
      {"group-writable", [&] { ASSERT_EQ(chmod(registro.c_str(), 0664), 0); },
       "pode ter sido alterado por outro usuário (o grupo ou outros podem alterá-lo)"},
      {"a FIFO",
       [&] {
         ASSERT_TRUE(DeleteFile(registro));
         ASSERT_EQ(mkfifo(registro.c_str(), 0600), 0);
         ASSERT_EQ(lchown(registro.c_str(), test::kUsuarioDoPrograma, 0), 0);
       },
       "é um arquivo especial"},
      {"another user's link to root's private file",
       [&] {
         std::filesystem::rename(registro, privado);
         ASSERT_EQ(lchown(privado.c_str(), 0, 0), 0);
         ASSERT_EQ(chmod(privado.c_str(), 0600), 0);
         std::filesystem::create_symlink(privado, registro);
         ASSERT_EQ(lchown(registro.c_str(), test::kOutroUsuario, test::kOutroUsuario), 0);
       },
       "é uma ligação"},
  };
  const mode_t mascara = umask(0);
  umask(mascara);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    std::filesystem::remove_all(pasta_ + "XML/ANDAMENTO");
    DeleteFile(privado);
    DeleteFile(pasta_ + "XML/PROCESSADAS/123.txt");
    const std::string posse = PosseDe(kMorta, "123.txt");
    GravarPosse(posse, {PosseDisparo::Fase::kEnviando, false, "77", "123", "", "", 1, {}});
    test::RegistrarPosseRespondida(pasta_, posse);
    Entregar(pasta_, test::kUsuarioDoPrograma);
    Entregar(morta, 0);
    k.forjar();
    const std::string antes = FileExists(privado) ? ReadFileBytes(privado) : "";
    long kb = 0;
    const std::string m = ComoUsuarioNoPrazo(test::kUsuarioDoPrograma, pasta_, kb, registro);
    EXPECT_LT(kb, 256 * 1024);
    EXPECT_NE(m.find("o resultado de 123.txt foi gravado em"), std::string::npos) << m;
    EXPECT_TRUE(m.ends_with("\n--\n" + MensagemDeRegistroDesconsiderado(pasta_, k.por_que) + "\n"))
        << m;
    EXPECT_TRUE(Windows1252ToUtf8(Resultado("123.txt"))
                    .starts_with("ERRO_ENVIO_NFE=Execução anterior interrompida durante o envio "
                                 "do lote 77"));
    struct stat st {};
    ASSERT_EQ(lstat(registro.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, test::kUsuarioDoPrograma);
    EXPECT_EQ(st.st_mode & 07777, 0644 & ~mascara);
    EXPECT_TRUE(test::PosseRespondida(pasta_, posse));
    if (!antes.empty()) {
      EXPECT_EQ(ReadFileBytes(privado), antes);
    }
  }
}

// The result name of a dead run's claim as a FIFO, or a sparse file of 4 GB:
// the start that answers it neither waits on the one nor reads the other,
// and writes the result in its place.
TEST_F(VerificacaoInicioTest, ResultNameThatIsAFifoOrHugeIsNeitherWaitedOnNorRead) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega a pasta a outro dono e troca de usuário";
  const std::string resultado = pasta_ + "XML/PROCESSADAS/128.txt";
  struct Case {
    const char* nome;
    std::function<void()> fazer;
  };
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(resultado.c_str(), 0644), 0); }},
      {"a sparse file of 4 GB",
       [&] {
         const int fd = open(resultado.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(ftruncate(fd, off_t{4} << 30), 0);
         close(fd);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    std::filesystem::remove_all(pasta_ + "XML/ANDAMENTO");
    DeleteFile(resultado);
    PosseDisparo feita;
    feita.fase = PosseDisparo::Fase::kResultado;
    feita.resultado = "NUMERO_NOTA=70001\r\n";
    GravarPosse(PosseDe(kMorta, "128.txt"), feita);
    k.fazer();
    Entregar(pasta_, test::kUsuarioDoPrograma);
    Entregar(PosseDe(kMorta, ""), 0);
    long kb = 0;
    const std::string m = ComoUsuarioNoPrazo(test::kUsuarioDoPrograma, pasta_, kb, resultado);
    EXPECT_NE(m.find("o resultado de 128.txt foi gravado em"), std::string::npos) << m;
    EXPECT_EQ(Resultado("128.txt"), "NUMERO_NOTA=70001\r\n");
    EXPECT_LT(kb, 256 * 1024);
  }
}

// A folder in XML/ANDAMENTO named as a run's that another user made is no
// run of the program and refuses no start, however often: what the start
// would have said of it is said, and its claims are outside input, answered
// once (a record of the program's that they may have forged is a doubt,
// anything else the office's own trigger).
TEST_F(VerificacaoInicioTest, RunFolderOfAnotherUserRefusesNoStart) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega a pasta a outro dono e troca de usuário";
  const std::string alheia = PosseDe(kMorta, "");
  PosseDisparo autorizada;
  autorizada.fase = PosseDisparo::Fase::kResultado;
  autorizada.resultado = "NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\n";
  GravarPosse(alheia + "123.txt", autorizada);
  WriteFileBytes(alheia + "124.txt", "conteúdo do disparo");
  Entregar(pasta_, test::kUsuarioDoPrograma);
  Entregar(alheia, test::kOutroUsuario);
  const std::string pasta = alheia.substr(0, alheia.size() - 1);
  const std::string processadas = pasta_ + "XML/PROCESSADAS";
  const std::string inicio = "A pasta " + pasta + " é de outro usuário (" +
                             std::to_string(test::kOutroUsuario) +
                             "), e o início segue; ela não pode ser alterada pelo programa "
                             "(Permission denied), e os disparos em andamento nela não puderam "
                             "ser retomados: os resultados de 123.txt e 124.txt ";
  const std::string fim = ConsertoDaPasta(pasta) + "\n";
  const std::string avisos[] = {
      inicio + "foram gravados em " + processadas + "; " + fim,
      inicio + "já tinham sido gravados em " + processadas + " por um início anterior; " + fim,
  };
  for (int vez = 1; vez <= 2; ++vez) {
    SCOPED_TRACE("start " + std::to_string(vez));
    long kb = 0;
    EXPECT_EQ(ComoUsuarioNoPrazo(test::kUsuarioDoPrograma, pasta_, kb), "\n--\n" + avisos[vez - 1]);
  }
  EXPECT_EQ(Windows1252ToUtf8(Resultado("123.txt")),
            "ERRO_ENVIO_NFE=O disparo em andamento deixado em " + pasta +
                " por uma execução interrompida pode ter sido alterado por outro usuário, e nada "
                "diz se o lote ou o cancelamento dele foi enviado, que pode ter chegado à "
                "prefeitura: nada dele é enviado agora; confira na prefeitura se foi processado "
                "antes de soltar o disparo de novo\r\n");
  EXPECT_TRUE(Windows1252ToUtf8(Resultado("124.txt"))
                  .starts_with("ERRO_ENVIO_NFE=Uma execução interrompida do programa por outro "
                               "usuário deixou o disparo em " +
                               pasta))
      << Resultado("124.txt");
}

// Folders named as gone runs past what a pass looks at, before a start:
// the start looks at no more of them and leaves the rest to the passes.
// Another user's folder holding a claim, first by name, is answered and
// said; the same, last by name, is not looked at.
TEST_F(VerificacaoInicioTest, StartLooksAtNoMoreGoneRunFoldersThanAPass) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega a pasta a outro dono e troca de usuário";
  const std::string andamento = pasta_ + "XML/ANDAMENTO/";
  const std::string boot = "-1-00000000-0000-0000-0000-000000000000";
  for (size_t i = 0; i < kExecucoesPorPassada; ++i)
    ASSERT_EQ(mkdir((andamento + "execucao-" + std::to_string(1000000 + i) + boot).c_str(), 0755),
              0);
  const std::string primeira = PosseDe("execucao-0999999" + boot, "");
  const std::string ultima = PosseDe("execucao-9999999" + boot, "");
  WriteFileBytes(primeira + "124.txt", "conteúdo do disparo");
  WriteFileBytes(ultima + "125.txt", "conteúdo do disparo");
  Entregar(pasta_, test::kUsuarioDoPrograma);
  Entregar(primeira, test::kOutroUsuario);
  Entregar(ultima, test::kOutroUsuario);
  long kb = 0;
  const std::string dito = ComoUsuarioNoPrazo(test::kUsuarioDoPrograma, pasta_, kb);
  EXPECT_NE(dito.find("A pasta " + primeira.substr(0, primeira.size() - 1) + " é de outro usuário"),
            std::string::npos)
      << dito;
  EXPECT_EQ(dito.find(ultima.substr(0, ultima.size() - 1)), std::string::npos) << dito;
  EXPECT_TRUE(FileExists(pasta_ + "XML/PROCESSADAS/124.txt"));
  EXPECT_FALSE(FileExists(pasta_ + "XML/PROCESSADAS/125.txt"));
  EXPECT_TRUE(FileExists(ultima + "125.txt"));
}

// A folder with the sticky bit (1777, 3775) that is not the program's user's:
// another user's trigger could not leave it, nor another user's claim or
// result file there be moved or replaced, so the start is refused for any
// user but the folder's owner and root, though the program's own files move.
TEST_F(VerificacaoInicioTest, StickyFolderOfAnotherOwnerRefusesTheStart) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega a pasta a outro dono e troca de usuário";
  struct Pasta {
    const char* pasta;
    std::string recusa;  // after the folder's path
  };
  const std::string fim =
      "; dê a pasta ao usuário do programa ou tire dela o bit de restrição (chmod o-t)";
  const std::string restricao =
      " tem o bit de restrição (sticky, modo %) e não é do usuário do "
      "programa: ";
  const Pasta pastas[] = {
      {"XML/GERADAS",
       "A pasta de disparos %" + restricao + "um disparo de outro usuário não pode ser tomado"},
      {"XML/ANDAMENTO", "A pasta de trabalho %" + restricao +
                            "um disparo em andamento de outro usuário não pode ser retomado"},
      {"XML/PROCESSADAS", "A pasta de resultados %" + restricao +
                              "um resultado anterior de outro usuário não pode ser substituído"},
      {"XML/AUTORIZADAS", "A pasta das notas autorizadas %" + restricao +
                              "um RPS anterior de outro usuário não pode ser substituído"},
      {"XML/CANCELADAS", "A pasta das notas canceladas %" + restricao +
                             "uma nota cancelada de outro usuário não pode ser substituída"},
  };
  struct Case {
    const char* nome;
    uid_t usuario;  // the program's
    uid_t dono;     // the folder's
    gid_t grupo;    // the folder's
    mode_t modo;
    bool recusa;
  };
  const uid_t u = test::kUsuarioDoPrograma;
  const Case cases[] = {
      {"an ordinary user, root's folder", u, 0, 0, 01777, true},
      // An office's shared folder: the message gives its own mode.
      {"an ordinary user of its group, root's 3775 folder", u, 0, u, 03775, true},
      {"root, another user's folder", 0, test::kOutroUsuario, test::kOutroUsuario, 01777, false},
      {"the folder's owner", u, u, u, 01777, false},
  };
  ForceDirectories(pasta_ + "XML/CANCELADAS");
  Entregar(pasta_, test::kUsuarioDoPrograma);
  for (const Pasta& p : pastas) {
    const std::string pasta = pasta_ + p.pasta;
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(p.pasta) + ", " + k.nome);
      ASSERT_EQ(chown(pasta.c_str(), k.dono, k.grupo), 0);
      ASSERT_EQ(chmod(pasta.c_str(), k.modo), 0);
      const std::string erro =
          ComoUsuario(k.usuario, [&] { return VerificarPastaDeTrabalho(pasta_); });
      std::string esperado;
      if (k.recusa) {
        esperado = p.recusa;
        esperado.replace(esperado.find('%'), 1, pasta);
        char modo[8];
        std::snprintf(modo, sizeof modo, "%o", static_cast<unsigned>(k.modo));
        esperado.replace(esperado.find('%'), 1, modo);
        esperado += fim;
      }
      EXPECT_EQ(erro, esperado);
      EXPECT_TRUE(ListFiles(pasta_ + "XML/GERADAS", "*").empty());
      EXPECT_TRUE(std::filesystem::is_empty(pasta_ + "XML/ANDAMENTO"));
    }
    ASSERT_EQ(chown(pasta.c_str(), test::kUsuarioDoPrograma, test::kUsuarioDoPrograma), 0);
    ASSERT_EQ(chmod(pasta.c_str(), 0755), 0);
  }
}

// A folder of the run that the program's user may change but not list (a
// drop box of the office: others drop, only its owner lists), or whose path
// is something else than a folder (a link to a share not mounted, a file),
// refuses the start, naming it, why and the fix; making the folders at start
// says the same.
TEST_F(VerificacaoInicioTest, FolderThatCannotBeListedOrIsNoFolderRefusesTheStart) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega a pasta a outro dono e troca de usuário";
  namespace fs = std::filesystem;
  const std::string ligacao =
      ", que não leva a uma pasta (um compartilhamento não montado, uma pasta removida), e ";
  const std::string conserto =
      ": faça a ligação levar a uma pasta (monte o compartilhamento) ou troque-a por uma pasta";
  const std::string listar = ": dê ao usuário do programa permissão para listar os arquivos dela";
  struct Case {
    const char* nome;
    std::function<void(const std::string& p)> preparar;
    std::string erro;  // "%" for the program's folder
    bool criar;        // the folders made at start say it too
  };
  const Case cases[] = {
      {"trigger folder a drop box",
       [](const std::string& p) {
         ASSERT_EQ(chown((p + "XML/GERADAS").c_str(), test::kOutroUsuario, test::kOutroUsuario), 0);
         ASSERT_EQ(chmod((p + "XML/GERADAS").c_str(), 0733), 0);
       },
       "A pasta de disparos %XML/GERADAS não pode ser lida pelo programa (Permission denied), e "
       "nenhum disparo pode ser tomado" +
           listar,
       false},
      {"work folder a drop box",
       [](const std::string& p) {
         ASSERT_EQ(chown((p + "XML/ANDAMENTO").c_str(), test::kOutroUsuario, test::kOutroUsuario),
                   0);
         ASSERT_EQ(chmod((p + "XML/ANDAMENTO").c_str(), 0733), 0);
       },
       "A pasta de trabalho %XML/ANDAMENTO não pode ser lida pelo programa (Permission denied), e "
       "nenhum disparo pode ser tomado" +
           listar,
       false},
      {"work folder a link leading nowhere",
       [](const std::string& p) {
         fs::remove(p + "XML/ANDAMENTO");
         fs::create_symlink("/mnt/compartilhamento/ANDAMENTO", p + "XML/ANDAMENTO");
       },
       "A pasta de trabalho %XML/ANDAMENTO é uma ligação para /mnt/compartilhamento/ANDAMENTO" +
           ligacao + "nenhum disparo pode ser tomado" + conserto,
       true},
      {"XML a link leading nowhere",
       [](const std::string& p) {
         fs::remove_all(p + "XML");
         fs::create_symlink(p + "sumiu", p + "XML");
       },
       "A pasta de disparos %XML/GERADAS não pode ser criada: %XML é uma ligação para %sumiu" +
           ligacao + "nenhum disparo pode ser tomado" + conserto,
       true},
      {"cancelled-note folder a file",
       [](const std::string& p) {
         fs::remove(p + "XML/CANCELADAS");
         WriteFileBytes(p + "XML/CANCELADAS", "");
       },
       "A pasta das notas canceladas %XML/CANCELADAS é um arquivo do usuário root, e nenhuma nota "
       "cancelada pode ser guardada: troque-o por uma pasta",
       true},
  };
  // A program folder of the program's user, every folder of the run made.
  const auto pasta_nova = [] {
    const std::string p = test::TestFolder() + "/";
    for (const PastaDoPrograma& pasta : PastasDoPrograma(p)) ForceDirectories(pasta.caminho);
    Entregar(p, test::kUsuarioDoPrograma);
    return p;
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string p = pasta_nova();
    ASSERT_NO_FATAL_FAILURE(k.preparar(p));
    std::string esperado = k.erro;
    for (size_t i; (i = esperado.find('%')) != std::string::npos;) esperado.replace(i, 1, p);
    EXPECT_EQ(
        ComoUsuario(test::kUsuarioDoPrograma,
                    [&] {
                      return VerificarInicio(p, {p + "Docs", p + "Docs", p + "Docs", p + "Docs"});
                    }),
        esperado);
    if (!k.criar) continue;
    std::string criar;
    for (const PastaDoPrograma& pasta : PastasDoPrograma(p))
      if (criar.empty()) criar = CriarPasta(pasta);
    EXPECT_EQ(criar, esperado);
  }
}

// A first start on a share that fails only the sync of "XML", which holds
// the folder it makes: the folder is there, and what is said is that sync,
// never that the folder does not exist.
TEST_F(VerificacaoInicioTest, FolderMadeWhoseHolderWasNotSyncedSaysSo) {
  if (geteuid() != 0) GTEST_SKIP() << "o compartilhamento de teste precisa do root";
  test::CompartilhamentoFalho share(pasta_ + "servidor", pasta_ + "share");
  if (!share.Montado()) GTEST_SKIP() << share.Motivo();
  const std::string p = pasta_ + "share/";
  ASSERT_TRUE(ForceDirectories(p + "XML"));
  share.FalharSincroniaDaPasta("XML", EIO);
  std::string erro;
  for (const PastaDoPrograma& pasta : PastasDoPrograma(p))
    if (pasta.caminho == PastaAutorizadas(p)) erro = CriarPasta(pasta);
  EXPECT_EQ(erro, "A pasta das notas autorizadas " + p +
                      "XML/AUTORIZADAS foi criada, mas a gravação na pasta " + p +
                      "XML não pôde ser confirmada (" + std::strerror(EIO) +
                      "), e o RPS de nenhuma nota autorizada pode ser guardado");
  EXPECT_TRUE(DirectoryExists(p + "XML/AUTORIZADAS"));
}

// A first start on a share whose program folder fails its sync once "Docs"
// is made there: a folder the start makes after it names "Docs", the
// folder made and not confirmed, never itself as if it could not be made.
TEST_F(VerificacaoInicioTest, FolderMadeUnconfirmedIsNamedByTheFolderMadeAfterIt) {
  if (geteuid() != 0) GTEST_SKIP() << "o compartilhamento de teste precisa do root";
  test::CompartilhamentoFalho share(pasta_ + "servidor", pasta_ + "share");
  if (!share.Montado()) GTEST_SKIP() << share.Motivo();
  const std::string p = pasta_ + "share/";
  // The office's own: the triggers and results are there before the start.
  for (const std::string& pasta : {PastaGeradas(p), PastaAndamento(p), PastaProcessadas(p)})
    ASSERT_TRUE(ForceDirectories(pasta));
  share.FalharSincroniaDaPasta(".", EIO);
  EXPECT_FALSE(ForceDirectories(p + "Docs/202612/NFSe"));
  EXPECT_TRUE(DirectoryExists(p + "Docs"));
  std::string erro;
  for (const PastaDoPrograma& pasta : PastasDoPrograma(p))
    if (erro.empty()) erro = CriarPasta(pasta);
  EXPECT_EQ(erro, "A pasta das notas autorizadas " + p +
                      "XML/AUTORIZADAS não pôde ser criada: a pasta " + p +
                      "Docs foi criada, mas a gravação na pasta " + ExcludeTrailingSlash(p) +
                      " não pôde ser confirmada (" + std::strerror(EIO) +
                      "), e o RPS de nenhuma nota autorizada pode ser guardado");
}

// The saved XML is checked where the run writes: the folder of the month
// its settings were applied in, this month's invoice folder in it and the
// folders made there for the invoices and the RPS, or, where one is
// missing, the folder that would hold it. What else an office keeps there
// (a file system's lost+found, a snapshot folder, old years made read only,
// last month left root's, folders of its own below those) never refuses a
// start.
TEST_F(VerificacaoInicioTest, SavedXmlIsCheckedWhereTheRunWrites) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega a pasta a outro dono e troca de usuário";
  const std::string alterar =
      " não pode ser alterada pelo programa (Permission denied), e o XML de nenhuma nota emitida "
      "pode ser salvo, e a nota autorizada fica sem registro: dê ao usuário do programa "
      "permissão para criar e excluir arquivos nela";
  const std::string criar =
      " (Permission denied), e o XML de nenhuma nota emitida pode ser salvo, e a nota autorizada "
      "fica sem registro: dê ao usuário do programa permissão para criar pastas em ";
  struct Case {
    const char* nome;
    std::vector<const char*> pastas;           // made below "Docs", the program user's
    std::vector<const char*> do_root;          // then given to root, 0700
    std::vector<const char*> somente_leitura;  // then made 0555
    std::string erro;                          // "%" for "<program's folder>Docs/"
  };
  const Case cases[] = {
      {"the month missing", {}, {}, {}, ""},
      {"lost+found root's", {"lost+found"}, {"lost+found"}, {}, ""},
      {"a read-only snapshot folder",
       {".snapshot/hourly.0/202612/NFSe"},
       {},
       {".snapshot", ".snapshot/hourly.0"},
       ""},
      {"old years made read only",
       {"201901/NFSe/201901/NFSe/Notas", "201912/NFSe"},
       {},
       {"201901/NFSe/201901/NFSe/Notas", "201901/NFSe/201901/NFSe", "201901/NFSe/201901",
        "201901/NFSe", "201901", "201912/NFSe", "201912"},
       ""},
      {"last month root's", {"202611/NFSe/202611/NFSe"}, {"202611/NFSe", "202611"}, {}, ""},
      {"the month's folder root's",
       {"202612/NFSe"},
       {"202612/NFSe"},
       {},
       "A pasta dos XML salvos %202612/NFSe" + alterar},
      {"this month's invoice folder in the month root's",
       {"202612/NFSe/202612/NFSe"},
       {"202612/NFSe/202612/NFSe"},
       {},
       "A pasta dos XML salvos %202612/NFSe/202612/NFSe" + alterar},
      {"its invoices root's",
       {"202612/NFSe/202612/NFSe/Notas", "202612/NFSe/202611/NFSe"},
       {"202612/NFSe/202612/NFSe/Notas"},
       {},
       "A pasta dos XML salvos %202612/NFSe/202612/NFSe/Notas" + alterar},
      {"its RPS read only",
       {"202612/NFSe/202612/NFSe/Recibos"},
       {},
       {"202612/NFSe/202612/NFSe/Recibos"},
       "A pasta dos XML salvos %202612/NFSe/202612/NFSe/Recibos" + alterar},
      {"another month in the month root's",
       {"202612/NFSe/202612/NFSe/Notas", "202612/NFSe/202611/NFSe"},
       {"202612/NFSe/202611/NFSe"},
       {},
       ""},
      {"an office's folders below the invoices root's",
       {"202612/NFSe/202612/NFSe/Notas/clientes/antigos", "202612/NFSe/arquivo"},
       {"202612/NFSe/202612/NFSe/Notas/clientes", "202612/NFSe/arquivo"},
       {},
       ""},
      {"the month missing in a folder root's",
       {"202612"},
       {"202612"},
       {},
       "A pasta dos XML salvos %202612/NFSe não existe e não pode ser criada pelo programa em "
       "%202612" +
           criar + "%202612"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string p = test::TestFolder() + "/";
    for (const PastaDoPrograma& pasta : PastasDoPrograma(p)) ForceDirectories(pasta.caminho);
    ForceDirectories(p + "Docs");
    for (const char* pasta : k.pastas) ForceDirectories(p + "Docs/" + pasta);
    Entregar(p, test::kUsuarioDoPrograma);
    for (const char* pasta : k.do_root) {
      ASSERT_EQ(chown((p + "Docs/" + pasta).c_str(), 0, 0), 0);
      ASSERT_EQ(chmod((p + "Docs/" + pasta).c_str(), 0700), 0);
    }
    for (const char* pasta : k.somente_leitura)
      ASSERT_EQ(chmod((p + "Docs/" + pasta).c_str(), 0555), 0);
    std::string esperado = k.erro;
    for (size_t i; (i = esperado.find('%')) != std::string::npos;)
      esperado.replace(i, 1, p + "Docs/");
    // As the invoice component builds them in December 2026.
    const std::string mes = p + "Docs/202612/NFSe";
    EXPECT_EQ(ComoUsuario(test::kUsuarioDoPrograma,
                          [&] {
                            return VerificarInicio(p, {mes, mes, mes + "/202612/NFSe", mes});
                          }),
              esperado);
  }
}

// With "PathSalvar" set the run saves its exchanges into the month's folder
// there, and each invoice into the folder of its own month, made in
// "PathSalvar" when missing: the start checks the month's folder, the
// folders made there for the invoices and the RPS, and
// "PathSalvar" itself, which must take a new month's folder (its listing and
// the sticky bit do not matter). Other months, and what an office keeps
// below those folders, are never written and never checked.
TEST_F(VerificacaoInicioTest, SavedXmlOfPathSalvarIsCheckedWhereInvoicesGo) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega a pasta a outro dono e troca de usuário";
  struct Case {
    const char* nome;
    std::vector<const char*> pastas;                   // made in "PathSalvar", the program user's
    std::vector<std::pair<const char*, int>> do_root;  // then given to root, with this mode
    std::vector<const char*> somente_leitura;          // then made 0555
    std::string erro;                                  // "%" for "PathSalvar"
    const char* arquivo = nullptr;                     // a file made there first
  };
  const Case cases[] = {
      {"PathSalvar root's, this month the user's, the invoice's month missing",
       {"202612/NFSe"},
       {{"", 0755}},
       {},
       "A pasta dos XML salvos % não pode ser alterada pelo programa (Permission denied), e o XML "
       "de uma nota emitida num mês sem pasta nela não pode ser salvo, e a nota autorizada fica "
       "sem registro: dê ao usuário do programa permissão para criar pastas nela"},
      {"PathSalvar root's with the sticky bit", {"202612/NFSe"}, {{"", 01777}}, {}, ""},
      {"PathSalvar root's, not to be listed", {"202612/NFSe"}, {{"", 0733}}, {}, ""},
      {"this month missing", {}, {}, {}, ""},
      {"old years made read only",
       {"201901/NFSe/Notas", "201912/NFSe"},
       {{"201911", 0700}},
       {"201901/NFSe/Notas", "201901/NFSe", "201901", "201912/NFSe", "201912"},
       ""},
      {"this month's folder root's",
       {"202612/NFSe"},
       {{"202612/NFSe", 0700}},
       {},
       "A pasta dos XML salvos %/202612/NFSe não pode ser alterada pelo programa (Permission "
       "denied), e o XML de nenhuma nota emitida pode ser salvo, e a nota autorizada fica sem "
       "registro: dê ao usuário do programa permissão para criar e excluir arquivos nela"},
      {"a folder in this month root's",
       {"202612/NFSe/Notas"},
       {{"202612/NFSe/Notas", 0700}},
       {},
       "A pasta dos XML salvos %/202612/NFSe/Notas não pode ser alterada pelo programa "
       "(Permission denied), e o XML de nenhuma nota emitida pode ser salvo, e a nota autorizada "
       "fica sem registro: dê ao usuário do programa permissão para criar e excluir arquivos "
       "nela"},
      {"the RPS folder in this month root's",
       {"202612/NFSe/Notas", "202612/NFSe/Recibos"},
       {{"202612/NFSe/Recibos", 0700}},
       {},
       "A pasta dos XML salvos %/202612/NFSe/Recibos não pode ser alterada pelo programa "
       "(Permission denied), e o XML de nenhuma nota emitida pode ser salvo, e a nota autorizada "
       "fica sem registro: dê ao usuário do programa permissão para criar e excluir arquivos "
       "nela"},
      {"an office's folders in this month root's",
       {"202612/NFSe/Notas/2026/dezembro", "202612/NFSe/antigas"},
       {{"202612/NFSe/Notas/2026", 0700}, {"202612/NFSe/antigas", 0555}},
       {},
       ""},
      {"another user's file at the name of this month's invoice folder",
       {"202612/NFSe"},
       {},
       {},
       "A pasta dos XML salvos %/202612/NFSe/Notas é um arquivo do usuário " +
           std::to_string(test::kOutroUsuario) +
           ", e o XML de nenhuma nota emitida pode ser salvo, e a nota autorizada fica sem "
           "registro: troque-o por uma pasta",
       "202612/NFSe/Notas"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string p = test::TestFolder() + "/";
    const std::string salvos = p + "salvos";
    for (const PastaDoPrograma& pasta : PastasDoPrograma(p)) ForceDirectories(pasta.caminho);
    ForceDirectories(salvos);
    for (const char* pasta : k.pastas) ForceDirectories(PathJoin(salvos, pasta));
    if (k.arquivo != nullptr) WriteFileBytes(PathJoin(salvos, k.arquivo), "");
    Entregar(p, test::kUsuarioDoPrograma);
    for (const auto& [pasta, modo] : k.do_root) {
      const std::string caminho = PathJoin(salvos, pasta);
      ForceDirectories(caminho);
      ASSERT_EQ(chown(caminho.c_str(), 0, 0), 0);
      ASSERT_EQ(chmod(caminho.c_str(), modo), 0);
    }
    for (const char* pasta : k.somente_leitura)
      ASSERT_EQ(chmod(PathJoin(salvos, pasta).c_str(), 0555), 0);
    // An office user's, as one that may write the month's folder leaves it.
    if (k.arquivo != nullptr) {
      ASSERT_EQ(
          lchown(PathJoin(salvos, k.arquivo).c_str(), test::kOutroUsuario, test::kOutroUsuario), 0);
    }
    std::string esperado = k.erro;
    for (size_t i; (i = esperado.find('%')) != std::string::npos;) esperado.replace(i, 1, salvos);
    // As the invoice component builds them in December 2026.
    const std::string mes = salvos + "/202612/NFSe";
    EXPECT_EQ(ComoUsuario(test::kUsuarioDoPrograma,
                          [&] {
                            return VerificarInicio(p, {mes, salvos, mes, salvos});
                          }),
              esperado);
  }
}

// Such a folder's claim that kept, beside its result, the saves of XML that
// waited for their folder: each is made before the result that may name it,
// and its partial file goes; one whose folder refuses it is named in the
// result, which keeps the authorisation.
TEST_F(VerificacaoInicioTest, DeadRunOfAnotherUserMakesTheSavesItsClaimKeptFirst) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega a pasta a outro dono e troca de usuário";
  const std::string notas = pasta_ + "Docs/202603/NFSe/Notas";
  const std::string resultado =
      "NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\nNOME_ARQ=" + notas + "/70001-nfse.xml\r\n";
  ForceDirectories(notas);
  WriteFileBytes(notas + "/.tmp0123456789abcdef", "<Nfse>7");
  PosseDisparo feita{PosseDisparo::Fase::kResultado, false, "", "", "", resultado, 0, {}};
  feita.salvos.push_back(
      {notas + "/70001-nfse.xml", {notas + "/.tmp0123456789abcdef"}, "<Nfse>70001</Nfse>"});
  PosseDisparo recusada = feita;
  recusada.salvos = {{pasta_ + "Docs/arquivo/70002-nfse.xml", {}, "<Nfse>70002</Nfse>"}};
  WriteFileBytes(pasta_ + "Docs/arquivo", "");  // a file where its folder would be
  GravarPosse(PosseDe(kMorta, "128.txt"), feita);
  GravarPosse(PosseDe(kMorta, "129.txt"), recusada);
  Entregar(pasta_, test::kUsuarioDoPrograma);
  const std::string morta = PosseDe(kMorta, "");
  Entregar(morta, 0);
  ComoUsuario(test::kUsuarioDoPrograma,
              [&] { return VerificarExecucoesEncerradas(pasta_, {}, {pasta_ + "Docs"}); });
  EXPECT_EQ(ReadFileBytes(notas + "/70001-nfse.xml"), "<Nfse>70001</Nfse>");
  EXPECT_FALSE(FileExists(notas + "/.tmp0123456789abcdef"));
  EXPECT_EQ(Resultado("128.txt"), resultado);
  const std::string recusado = Windows1252ToUtf8(Resultado("129.txt"));
  EXPECT_TRUE(recusado.starts_with("NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\n"))
      << recusado;
  EXPECT_NE(recusado.find("ERRO_ENVIO_NFE=A nota 70001 foi autorizada pela prefeitura, mas não "
                          "pôde ser registrada: o arquivo " +
                          pasta_ + "Docs/arquivo/70002-nfse.xml não pôde ser salvo (a pasta " +
                          pasta_ + "Docs/arquivo não pôde ser criada: "),
            std::string::npos)
      << recusado;
  for (const char* d : {"128.txt", "129.txt"})
    EXPECT_TRUE(test::PosseRespondida(pasta_, morta + d)) << d;
}

// A dead run of another user whose claim kept a save for a folder that does
// not answer (a share away): the start writes no result and leaves the claim
// unanswered, never taking that folder for one that refuses; once it
// answers, a later start makes the save, then writes the result.
TEST_F(VerificacaoInicioTest, DeadRunOfAnotherUserWaitsForASaveFolderThatDoesNotAnswer) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega a pasta a outro dono e troca de usuário";
  test::CompartilhamentoFalho share(pasta_ + "servidor", pasta_ + "Docs/share");
  if (!share.Montado()) GTEST_SKIP() << share.Motivo();
  const std::string xml = pasta_ + "Docs/share/70001-nfse.xml";
  const std::string resultado =
      "NUMERO_NOTA=70001\r\nRETORNO_ENVIO=AUTORIZADA\r\nNOME_ARQ=" + xml + "\r\n";
  PosseDisparo feita{PosseDisparo::Fase::kResultado, false, "", "", "", resultado, 0, {}};
  feita.salvos.push_back({xml, {}, "<Nfse>70001</Nfse>"});
  GravarPosse(PosseDe(kMorta, "128.txt"), feita);
  Entregar(pasta_, test::kUsuarioDoPrograma);
  const std::string morta = PosseDe(kMorta, "");
  Entregar(morta, 0);
  const auto verificar = [&] {
    return ComoUsuario(test::kUsuarioDoPrograma,
                       [&] { return VerificarExecucoesEncerradas(pasta_, {}, {pasta_ + "Docs"}); });
  };
  share.FalharTudo(EIO);
  for (int i = 0; i < 2; ++i) {
    const std::string m = verificar();
    EXPECT_NE(m.find("o arquivo " + xml +
                     ", guardado para antes do resultado, ainda não pôde ser salvo (" +
                     std::strerror(EIO) + ")"),
              std::string::npos)
        << m;
    EXPECT_FALSE(FileExists(pasta_ + "XML/PROCESSADAS/128.txt"));
    EXPECT_FALSE(test::PosseRespondida(pasta_, morta + "128.txt"));
  }
  share.Restaurar();
  verificar();
  EXPECT_EQ(ReadFileBytes(xml), "<Nfse>70001</Nfse>");
  EXPECT_EQ(Resultado("128.txt"), resultado);
  EXPECT_TRUE(test::PosseRespondida(pasta_, morta + "128.txt"));
}

// A dead run of another user whose claim was cut inside its going-out mark:
// its result says the lot may have gone out, never that the trigger is to
// be dropped again as one nothing of went out.
TEST_F(VerificacaoInicioTest, DeadRunOfAnotherUserWithAClaimCutShort) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega a pasta a outro dono e troca de usuário";
  WriteFileBytes(PosseDe(kMorta, "123.txt"), "#vorn-nfse: envi");
  Entregar(pasta_, test::kUsuarioDoPrograma);
  const std::string morta = PosseDe(kMorta, "");
  Entregar(morta, 0);
  ComoUsuario(test::kUsuarioDoPrograma, [&] { return VerificarExecucoesEncerradas(pasta_); });
  const std::string r = Windows1252ToUtf8(Resultado("123.txt"));
  EXPECT_TRUE(r.starts_with("ERRO_ENVIO_NFE=O disparo em andamento deixado em " +
                            morta.substr(0, morta.size() - 1) +
                            " por uma execução interrompida está incompleto"))
      << r;
  EXPECT_TRUE(test::PosseRespondida(pasta_, morta + "123.txt"));
}

// The folder of a dead run of another user (root's, 0755), which the
// program's user may not change: its claims cannot be taken over, so each
// readable claim's result is written, once over the starts (not again once
// the office took it away), the claim is recorded as answered, and the start
// is refused naming the folder, what it wrote, what was written before, any
// claim that could not be read, and a trigger dropped again that waits. An
// empty such folder holds nothing to answer. Root takes them over as usual.
TEST_F(VerificacaoInicioTest, DeadRunOfAnotherUserGivesItsResultsAndRefusesTheStart) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega a pasta a outro dono e troca de usuário";
  struct Case {
    const char* disparo;
    PosseDisparo posse;
    std::string resultado;  // "": cannot be read
  };
  PosseDisparo tomado;
  tomado.tomadas = 1;
  const std::string morta = PosseDe(kMorta, "");
  const Case cases[] = {
      {"123.txt",
       {PosseDisparo::Fase::kEnviando, false, "77", "123", "", "", 1, {}},
       "ERRO_ENVIO_NFE=Execu\xE7\xE3o anterior interrompida durante o envio do lote 77 (RPS "
       "123), que pode ter chegado \xE0 prefeitura: confira na prefeitura se foi processado "
       "antes de soltar o disparo de novo\r\n"},
      {"125.txt",
       {PosseDisparo::Fase::kResultado, false, "", "", "", "NUMERO_NOTA=70001\r\n", 0, {}},
       "NUMERO_NOTA=70001\r\n"},
      {"126.txt", tomado,
       Utf8ToWindows1252("ERRO_ENVIO_NFE=Uma execução interrompida do programa por outro usuário "
                         "deixou o disparo em " +
                         morta.substr(0, morta.size() - 1) +
                         ", que o programa não pode alterar, sem nada enviado à prefeitura: "
                         "solte o disparo de novo, e ele é enviado depois que " +
                         kDepoisDeDada + "\r\n")},
      {"127.txt", tomado, ""},
      {"canc_300.txt",
       {PosseDisparo::Fase::kEnviando, true, "", "300", "2026000000045", "", 1, {}},
       "ERRO_ENVIO_NFE=Execu\xE7\xE3o anterior interrompida durante o envio do cancelamento da "
       "nota 2026000000045 (RPS 300), que pode ter chegado \xE0 prefeitura: confira na "
       "prefeitura se foi processado antes de soltar o disparo de novo\r\n"},
  };
  const std::string processadas = pasta_ + "XML/PROCESSADAS";
  for (const Case& k : cases) {
    GravarPosse(PosseDe(kMorta, k.disparo), k.posse);
    if (k.resultado.empty()) chmod(PosseDe(kMorta, k.disparo).c_str(), 0600);
    WriteFileBytes(processadas + "/" + k.disparo, "ERRO_ENVIO_NFE=resultado velho\r\n");
  }
  const std::string vazia = PosseDe("execucao-999998-1-00000000-0000-0000-0000-000000000000", "");
  Entregar(pasta_, test::kUsuarioDoPrograma);
  // Root's, as the runs that died left them.
  Entregar(morta, 0);
  Entregar(vazia, 0);
  const std::string inicio =
      "A pasta " + morta.substr(0, morta.size() - 1) +
      " de uma execução encerrada não pode ser alterada pelo programa (Permission denied), e os "
      "disparos em andamento nela não puderam ser retomados: os resultados de 123.txt, 125.txt, "
      "126.txt e canc_300.txt ";
  const std::string ilegivel =
      "; não puderam ser lidos: 127.txt (Não foi possível abrir o "
      "arquivo \"" +
      morta + "127.txt\": Permission denied); ";
  const std::string fim = ConsertoDaPasta(morta.substr(0, morta.size() - 1));
  const std::string mensagens[] = {
      inicio + "foram gravados em " + processadas + ilegivel + fim,
      inicio + "já tinham sido gravados em " + processadas + " por um início anterior" + ilegivel +
          fim,
  };
  const auto verificar = [&] {
    return ComoUsuario(test::kUsuarioDoPrograma,
                       [&] { return VerificarExecucoesEncerradas(pasta_); });
  };
  std::map<std::string, ino_t> gravados;
  for (int vez = 1; vez <= 2; ++vez) {
    SCOPED_TRACE("start " + std::to_string(vez));
    EXPECT_EQ(verificar(), mensagens[vez - 1]);
    for (const Case& k : cases) {
      SCOPED_TRACE(k.disparo);
      EXPECT_TRUE(FileExists(morta + k.disparo));
      EXPECT_EQ(test::PosseRespondida(pasta_, morta + k.disparo), !k.resultado.empty());
      if (k.resultado.empty()) {
        EXPECT_EQ(Resultado(k.disparo), "ERRO_ENVIO_NFE=resultado velho\r\n");
        continue;
      }
      EXPECT_EQ(Resultado(k.disparo), k.resultado);
      // The same result is not written again.
      struct stat st {};
      ASSERT_EQ(stat((processadas + "/" + k.disparo).c_str(), &st), 0);
      if (vez == 1) gravados[k.disparo] = st.st_ino;
      EXPECT_EQ(st.st_ino, gravados[k.disparo]);
    }
  }
  // The office took the result away and dropped the trigger again: the
  // earlier answer is not written where the new request's will be.
  ASSERT_TRUE(DeleteFile(processadas + "/123.txt"));
  WriteFileBytes(pasta_ + "XML/GERADAS/123.txt", "");
  for (int vez = 3; vez <= 4; ++vez) {
    SCOPED_TRACE("start " + std::to_string(vez));
    EXPECT_EQ(verificar(), inicio + "já tinham sido gravados em " + processadas +
                               " por um início anterior" + ilegivel +
                               "o disparo 123.txt, solto de novo, espera em " + pasta_ +
                               "XML/GERADAS e é enviado no primeiro início depois que " +
                               kDepoisDeDada + "; " + fim);
    EXPECT_FALSE(FileExists(processadas + "/123.txt"));
  }
  ASSERT_TRUE(DeleteFile(pasta_ + "XML/GERADAS/123.txt"));
  // One that cannot even be listed may hold claims all the same.
  ASSERT_EQ(chmod(morta.c_str(), 0700), 0);
  EXPECT_EQ(verificar(),
            "A pasta " + morta.substr(0, morta.size() - 1) +
                " de uma execução encerrada não pode ser lida nem alterada pelo programa "
                "(Permission denied), e os disparos em andamento que tiver não puderam ser "
                "retomados; " +
                fim);
  ASSERT_EQ(chmod(morta.c_str(), 0755), 0);
  // What a folder that could not be listed held stays recorded.
  EXPECT_EQ(verificar(), mensagens[1]);
  EXPECT_EQ(VerificarExecucoesEncerradas(pasta_), "");
}

// A dead run's folder that the program's user may not change is told by
// what keeps it out, in the claim's result and in the refusal, with the fix:
// another user's folder (root's), or the user's own folder with the
// immutable attribute, or with the append-only one, in which entries can be
// made but no claim moved out. Once that fix is made, the start goes on.
TEST_F(VerificacaoInicioTest, DeadRunFolderTheProgramMayNotChangeIsToldByItsCause) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega a pasta a outro dono e troca de usuário";
  const std::string morta = pasta_ + "XML/ANDAMENTO/" + kMorta;
  const std::string processadas = pasta_ + "XML/PROCESSADAS";
  struct Case {
    const char* nome;
    int atributo;  // 0: root's folder
    std::string motivo, resultado, depois, conserto;
  };
  const Case cases[] = {
      {"another user's folder", 0, "Permission denied",
       "Uma execução interrompida do programa por outro usuário deixou o disparo em " + morta +
           ", que o programa não pode alterar, sem nada enviado à prefeitura: solte o disparo de "
           "novo, e ele é enviado depois que " +
           kDepoisDeDada,
       kDepoisDeDada, ConsertoDaPasta(morta)},
      {"the immutable attribute", FS_IMMUTABLE_FL, "ela tem o atributo imutável",
       "Uma execução interrompida do programa deixou o disparo em " + morta +
           ", que o programa não pode alterar por ela ter o atributo imutável, sem nada enviado "
           "à prefeitura: solte o disparo de novo, e ele é enviado depois que o root tirar dela "
           "esse atributo (chattr -i " +
           morta + ")",
       "o root tirar dessa pasta o atributo imutável",
       "tire dela o atributo imutável (chattr -i " + morta + ") com o root"},
      {"the append-only attribute", FS_APPEND_FL, "ela tem o atributo somente de acréscimo",
       "Uma execução interrompida do programa deixou o disparo em " + morta +
           ", que o programa não pode alterar por ela ter o atributo somente de acréscimo, sem "
           "nada enviado à prefeitura: solte o disparo de novo, e ele é enviado depois que o "
           "root tirar dela esse atributo (chattr -a " +
           morta + ")",
       "o root tirar dessa pasta o atributo somente de acréscimo",
       "tire dela o atributo somente de acréscimo (chattr -a " + morta + ") com o root"},
  };
  const auto verificar = [&] {
    return ComoUsuario(test::kUsuarioDoPrograma,
                       [&] { return VerificarExecucoesEncerradas(pasta_); });
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    std::filesystem::remove_all(pasta_ + "XML/ANDAMENTO");
    ForceDirectories(pasta_ + "XML/ANDAMENTO");
    DeleteFile(processadas + "/126.txt");
    PosseDisparo tomado;
    tomado.tomadas = 1;
    GravarPosse(PosseDe(kMorta, "126.txt"), tomado);
    WriteFileBytes(pasta_ + "XML/GERADAS/126.txt", "");
    Entregar(pasta_, test::kUsuarioDoPrograma);
    if (k.atributo == 0)
      Entregar(morta, 0);
    else if (!test::DefinirAtributo(morta, k.atributo, true))
      GTEST_SKIP() << "os atributos pedem o root e um sistema de arquivos que os tenha";
    const ScopeGuard tirar([&] {
      if (k.atributo != 0) test::DefinirAtributo(morta, k.atributo, false);
    });
    EXPECT_EQ(verificar(), "A pasta " + morta +
                               " de uma execução encerrada não pode ser alterada pelo programa (" +
                               k.motivo +
                               "), e os disparos em andamento nela não puderam ser retomados: o "
                               "resultado de 126.txt foi gravado em " +
                               processadas + "; o disparo 126.txt, solto de novo, espera em " +
                               pasta_ + "XML/GERADAS e é enviado no primeiro início depois que " +
                               k.depois + "; " + k.conserto);
    EXPECT_EQ(Resultado("126.txt"), Utf8ToWindows1252("ERRO_ENVIO_NFE=" + k.resultado + "\r\n"));
    EXPECT_TRUE(test::PosseRespondida(pasta_, morta + "/126.txt"));
    // The fix it names.
    if (k.atributo == 0)
      Entregar(morta, test::kUsuarioDoPrograma);
    else
      ASSERT_TRUE(test::DefinirAtributo(morta, k.atributo, false));
    EXPECT_EQ(verificar(), "");
  }
}

// An answered claim is told by the name of the run's folder it was left in
// and its own: a restore of the program's folder that kept its times to the
// second (a tar of GNU format) still knows it, and another run's claim of
// the same name and time (a trigger copied with cp -p) is not taken for it.
// A line an earlier version wrote (size, time to the nanosecond and name,
// the inode first in the oldest) matches as it did, and a start that keeps
// it writes it as this version's.
TEST_F(VerificacaoInicioTest, AnsweredClaimIsToldByItsRunFolderAndName) {
  const std::string posse = PosseDe(kMorta, "123.txt");
  const std::string registro = pasta_ + "XML/ANDAMENTO/.vorn-nfse-respondidas";
  const auto fazer = [&](const std::string& caminho, const std::string& texto, time_t segundos) {
    WriteFileBytes(caminho, texto);
    const timespec quando[2] = {{segundos, 123456789}, {segundos, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, caminho.c_str(), quando, 0), 0);
  };
  const auto sistema = [](const std::string& comando) {
    ASSERT_EQ(std::system(comando.c_str()), 0) << comando;
  };
  // The line of an earlier version, with the inode first in the oldest.
  const auto antiga = [&](bool com_inode) {
    return [&, com_inode] {
      FileIdentity i;
      ASSERT_TRUE(FileIdentityOf(posse, i));
      WriteFileBytes(registro, (com_inode ? std::to_string(i.inode) + " " : "") +
                                   std::to_string(i.size) + " " + std::to_string(i.modified_ns) +
                                   " " + BytesToHex("123.txt") + "\n");
    };
  };
  const auto atual = [&] { test::RegistrarPosseRespondida(pasta_, posse); };
  const auto nada = [] {};
  const auto refazer = [&](const std::string& texto, time_t segundos) {
    return [&, texto, segundos] {
      const std::string outra = ExtractFileDir(posse) + "/copia";
      fazer(outra, texto, segundos);
      ASSERT_EQ(rename(outra.c_str(), posse.c_str()), 0);
    };
  };
  // The program's folder through a tar that keeps times to the second.
  const auto tar = [&] {
    const std::string arquivo = pasta_.substr(0, pasta_.size() - 1) + ".tar";
    sistema("tar --format=gnu -cf '" + arquivo + "' -C '" + pasta_ + "' .");
    std::filesystem::remove_all(pasta_);
    ForceDirectories(pasta_);
    sistema("tar -xf '" + arquivo + "' -C '" + pasta_ + "'");
    DeleteFile(arquivo);
    struct stat st {};
    ASSERT_EQ(lstat(posse.c_str(), &st), 0);
    ASSERT_EQ(st.st_mtim.tv_nsec, 0);
  };
  const std::string outra_execucao =
      PosseDe("execucao-999998-1-00000000-0000-0000-0000-000000000000", "123.txt");
  struct Case {
    const char* nome;
    std::function<void()> registrar;
    std::function<void()> mudar;
    std::string consultada;
    bool respondida;
  };
  const Case cases[] = {
      {"as recorded", atual, nada, posse, true},
      {"made anew in its folder, another size and time", atual,
       refazer("#vorn-nfse: tomado\r\nTOMADAS=2\r\n", 1700000001), posse, true},
      {"another name in its folder", atual,
       [&] { ASSERT_EQ(rename(posse.c_str(), (ExtractFileDir(posse) + "/124.txt").c_str()), 0); },
       ExtractFileDir(posse) + "/124.txt", false},
      {"another run's claim of that name and time", atual,
       [&] { sistema("cp -p '" + posse + "' '" + outra_execucao + "'"); }, outra_execucao, false},
      {"through a tar that keeps seconds", atual, tar, posse, true},
      {"earlier version's line", antiga(false), nada, posse, true},
      {"oldest version's line", antiga(true), nada, posse, true},
      {"earlier version's line, made anew as it was", antiga(false),
       refazer("#vorn-nfse: tomado\r\n", 1700000000), posse, true},
      {"earlier version's line, another time", antiga(false),
       refazer("#vorn-nfse: tomado\r\n", 1700000001), posse, false},
      {"earlier version's line, kept by a start, through a tar",
       [&] {
         antiga(false)();
         EXPECT_EQ(VerificarExecucoesEncerradas(pasta_), "");
       },
       tar, posse, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    std::filesystem::remove_all(pasta_ + "XML/ANDAMENTO");
    ForceDirectories(ExtractFileDir(posse));
    ForceDirectories(ExtractFileDir(outra_execucao));
    fazer(posse, "#vorn-nfse: tomado\r\n", 1700000000);
    k.registrar();
    k.mudar();
    EXPECT_EQ(test::PosseRespondida(pasta_, k.consultada), k.respondida);
    const bool guardada = test::PosseRespondida(pasta_, posse);
    // A start keeps it recorded while the claim stays, in this version's
    // line.
    EXPECT_EQ(VerificarExecucoesEncerradas(pasta_), "");
    EXPECT_EQ(test::PosseRespondida(pasta_, k.consultada), k.respondida);
    EXPECT_EQ(FileExists(registro), guardada);
    if (guardada) {
      EXPECT_EQ(ReadFileBytes(registro), ChaveDaPosse(posse) + "\n");
    }
  }
}

// A record of answered claims that cannot be read refuses the start with
// the system's reason, says what it guards and how to make it readable,
// and never advises removing it. One the program's user may read but larger
// than the program reads (a sparse file here) says its size, and that it
// may go only once the folders holding the claims it names have gone. The
// start changes neither.
TEST_F(VerificacaoInicioTest, UnreadableRecordSaysWhatItGuards) {
  const std::string posse = PosseDe(kMorta, "123.txt");
  const std::string registro = pasta_ + "XML/ANDAMENTO/.vorn-nfse-respondidas";
  const std::string o_que_guarda =
      "ele diz quais disparos deixados por execuções encerradas de outro usuário já foram "
      "respondidos, para que nenhum seja respondido nem enviado de novo";
  struct Case {
    const char* nome;
    bool do_root;   // root's alone, as an administrator's copy left it
    off_t tamanho;  // made this long; 0: as written
    std::string erro;
  };
  const Case cases[] = {
      {"past the limit", false, off_t{300} << 20,
       "O registro dos disparos em andamento já respondidos " + registro +
           " pode ser lido, mas tem 300 MB, mais do que os 256 MB que o programa lê: " +
           o_que_guarda +
           ", e só guarda os que ainda estão nas pastas dessas execuções; remova com o usuário "
           "dono delas as pastas de execuções encerradas em " +
           pasta_ +
           "XML/ANDAMENTO que o programa não pode alterar, cujos disparos ele diz já "
           "respondidos, e só depois remova o arquivo"},
      {"root's alone", true, 0,
       "O registro dos disparos em andamento já respondidos " + registro +
           " não pode ser lido (Permission denied): " + o_que_guarda +
           "; dê o arquivo ao usuário do programa ou restaure-o"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    if (k.do_root && geteuid() != 0)
      GTEST_SKIP() << "só o root entrega a pasta a outro dono e troca de usuário";
    DeleteFile(registro);
    WriteFileBytes(posse, "#vorn-nfse: tomado\r\nTOMADAS=1\r\n");
    test::RegistrarPosseRespondida(pasta_, posse);
    if (k.tamanho > 0) {
      ASSERT_EQ(truncate(registro.c_str(), k.tamanho), 0);
    }
    // The program's user's, when the test may give it.
    const bool root = geteuid() == 0;
    if (root) Entregar(pasta_, test::kUsuarioDoPrograma);
    if (k.do_root) {
      ASSERT_EQ(lchown(registro.c_str(), 0, 0), 0);
      ASSERT_EQ(chmod(registro.c_str(), 0600), 0);
    }
    FileIdentity antes, depois;
    ASSERT_TRUE(FileIdentityOf(registro, antes));
    const auto verificar = [&] { return VerificarExecucoesEncerradas(pasta_); };
    EXPECT_EQ(root ? ComoUsuario(test::kUsuarioDoPrograma, verificar) : verificar(), k.erro);
    ASSERT_TRUE(FileIdentityOf(registro, depois));
    EXPECT_EQ(depois, antes);
    if (k.tamanho == 0) {
      EXPECT_TRUE(test::PosseRespondida(pasta_, posse));
    }
  }
}

// The folder of a dead run of another user holding entries named as claims
// that are no regular file: a link (to root's private record, to a device),
// never followed, a FIFO, a folder. Each is answered so, once over the
// starts, and recorded; nothing of what a link leads to is written.
TEST_F(VerificacaoInicioTest, DeadRunOfAnotherUserAnswersEntriesThatAreNoFileOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega a pasta a outro dono e troca de usuário";
  const std::string morta = PosseDe(kMorta, "");
  const std::string privado = pasta_ + "privado";
  WriteFileBytes(privado, "#vorn-nfse: resultado\r\nNUMERO_NOTA=1\r\n");
  std::filesystem::create_symlink(privado, morta + "1090.txt");
  std::filesystem::create_symlink("/dev/zero", morta + "1091.txt");
  ASSERT_EQ(mkfifo((morta + "1092.txt").c_str(), 0644), 0);
  ForceDirectories(morta + "1093.txt");
  Entregar(pasta_, test::kUsuarioDoPrograma);
  Entregar(morta, 0);
  ASSERT_EQ(lchown(privado.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(privado.c_str(), 0600), 0);
  struct Case {
    const char* nome;
    const char* o_que;
  };
  const Case cases[] = {{"1090.txt", "é uma ligação"},
                        {"1091.txt", "é uma ligação"},
                        {"1092.txt", "é um arquivo especial"},
                        {"1093.txt", "é uma pasta"}};
  const std::string inicio = "A pasta " + morta.substr(0, morta.size() - 1) +
                             " de uma execução encerrada não pode ser alterada pelo programa "
                             "(Permission denied), e os disparos em andamento nela não puderam "
                             "ser retomados: os resultados de 1090.txt, 1091.txt, 1092.txt e "
                             "1093.txt ";
  const std::string processadas = pasta_ + "XML/PROCESSADAS";
  const std::string fim = ConsertoDaPasta(morta.substr(0, morta.size() - 1));
  const std::string mensagens[] = {
      inicio + "foram gravados em " + processadas + "; " + fim,
      inicio + "já tinham sido gravados em " + processadas + " por um início anterior; " + fim,
  };
  for (int vez = 1; vez <= 2; ++vez) {
    SCOPED_TRACE("start " + std::to_string(vez));
    EXPECT_EQ(
        ComoUsuario(test::kUsuarioDoPrograma, [&] { return VerificarExecucoesEncerradas(pasta_); }),
        mensagens[vez - 1]);
    for (const Case& k : cases) {
      SCOPED_TRACE(k.nome);
      EXPECT_EQ(Resultado(k.nome),
                Utf8ToWindows1252("ERRO_ENVIO_NFE=O disparo em andamento deixado em " +
                                  morta.substr(0, morta.size() - 1) +
                                  " por uma execução encerrada não é um arquivo comum (" + k.o_que +
                                  "), e nada dele é lido nem enviado à prefeitura: solte o "
                                  "disparo de novo\r\n"));
      EXPECT_TRUE(test::PosseRespondida(pasta_, morta + k.nome));
    }
  }
}

// A stop while the start answers the entries of another user's dead run
// (asked before each) ends it at once: the results it wrote stay recorded,
// no message is said for the folder, and the next start answers the rest
// and says the whole folder.
TEST_F(VerificacaoInicioTest, StopAmongEntriesOfADeadRunOfAnotherUserEndsTheStart) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root entrega a pasta a outro dono e troca de usuário";
  const std::string morta = PosseDe(kMorta, "");
  const std::vector<std::string> nomes = {"1090.txt", "1091.txt", "1092.txt"};
  const std::string processadas = pasta_ + "XML/PROCESSADAS";
  struct Case {
    const char* nome;
    size_t respondidas;  // before the stop
    std::string depois;  // what the next start says of the folder
  };
  const Case cases[] = {
      {"before the first", 0,
       "os resultados de 1090.txt, 1091.txt e 1092.txt foram gravados em " + processadas + "; "},
      {"after the second", 2,
       "o resultado de 1092.txt foi gravado em " + processadas +
           "; os resultados de 1090.txt e 1091.txt já tinham sido gravados em " + processadas +
           " por um início anterior; "},
  };
  const std::string inicio =
      "A pasta " + morta.substr(0, morta.size() - 1) +
      " de uma execução encerrada não pode ser alterada pelo programa (Permission denied), e os "
      "disparos em andamento nela não puderam ser retomados: ";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    std::filesystem::remove_all(processadas);
    ForceDirectories(processadas);
    DeleteFile(ArquivoDeRespondidas(pasta_));
    for (const std::string& nome : nomes) ForceDirectories(morta + nome);
    Entregar(pasta_, test::kUsuarioDoPrograma);
    Entregar(morta, 0);
    EXPECT_EQ(ComoUsuario(test::kUsuarioDoPrograma,
                          [&] {
                            size_t perguntas = 0;
                            return VerificarExecucoesEncerradas(
                                pasta_, [&] { return perguntas++ < k.respondidas; });
                          }),
              "");
    EXPECT_EQ(ListFiles(processadas, "*"),
              std::vector<std::string>(nomes.begin(), nomes.begin() + k.respondidas));
    for (const std::string& nome : nomes)
      EXPECT_EQ(test::PosseRespondida(pasta_, morta + nome), FileExists(processadas + "/" + nome))
          << nome;
    EXPECT_EQ(
        ComoUsuario(test::kUsuarioDoPrograma, [&] { return VerificarExecucoesEncerradas(pasta_); }),
        inicio + k.depois + ConsertoDaPasta(morta.substr(0, morta.size() - 1)));
    EXPECT_EQ(ListFiles(processadas, "*"), nomes);
  }
}

}  // namespace
}  // namespace vorn
