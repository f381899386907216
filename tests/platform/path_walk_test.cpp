// What stands at a path in a folder others may write never steers the file
// operations: another user's link is followed by none of them, a link of
// root's or the program's user's is; the program's files never take
// another's mode; reads open regular files alone and never wait.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dlfcn.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/files.h"
#include "tests/support/compartilhamento_falho.h"
#include "tests/support/outro_usuario.h"
#include "tests/support/pasta_rascunho.h"
#include "tests/support/tmpfs_montado.h"

namespace vorn {
namespace {

// Holds a folder's making at the call, as a user racing it would: what
// `depois_de_feita` does happens between the folder's making and any later
// look of the program's. Every other call goes to the system's.
std::function<void(const std::string& nome)>& DepoisDeFeita() {
  static std::function<void(const std::string&)> depois;
  return depois;
}

}  // namespace
}  // namespace vorn

extern "C" int mkdirat(int pasta, const char* nome, mode_t modo) {
  using Real = int (*)(int, const char*, mode_t);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mkdirat"));
  const int r = real(pasta, nome, modo);
  // A copy: the hook may clear itself.
  if (const auto depois = vorn::DepoisDeFeita(); r == 0 && depois) depois(nome);
  return r;
}

namespace vorn {
namespace {

namespace fs = std::filesystem;

class PathWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "o teste cria ligações de outro usuário: pede o root";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    raiz_ = fs::absolute("tmp/walk-" + std::string(info->name())).string() + "/";
    test::Remover(raiz_);
    ASSERT_TRUE(ForceDirectories(alvo_ = raiz_ + "alvo"));
    ASSERT_TRUE(ForceDirectories(comum_ = raiz_ + "comum"));
    // Where the office's users write: anyone may make a name there.
    ASSERT_EQ(chmod(comum_.c_str(), 0777), 0);
    WriteFileBytes(alvo_ + "/segredo", "do root", FileMode::kOwnerOnly);
  }
  void TearDown() override {
    if (!raiz_.empty()) fs::remove_all(raiz_);
  }

  // A symbolic link at `caminho` to `destino`, owned by `dono`.
  static void Ligar(const std::string& destino, const std::string& caminho, uid_t dono) {
    ASSERT_EQ(symlink(destino.c_str(), caminho.c_str()), 0);
    ASSERT_EQ(lchown(caminho.c_str(), dono, dono), 0);
  }

  // The target folder as it was made: the secret alone, untouched.
  void AlvoIntacto() {
    EXPECT_EQ(ListFiles(alvo_, "*", Links::kNotFollowed), std::vector<std::string>{"segredo"});
    EXPECT_TRUE(ListFolders(alvo_).empty());
    EXPECT_EQ(ReadFileBytes(alvo_ + "/segredo"), "do root");
  }

  std::string raiz_, alvo_, comum_;
};

// Each operation through a folder that another user replaced by a link to
// a folder of root's: it fails naming the link, and nothing there changes.
// The same link made by root is followed.
TEST_F(PathWalk, AnotherUsersLinkIsFollowedByNoOperation) {
  struct Case {
    const char* nome;
    // True when the operation acted (through the link).
    std::function<bool(const std::string& ligada, const std::string& comum)> agiu;
  };
  const auto lancou = [](const std::function<void()>& f) {
    try {
      f();
      return false;
    } catch (const EForeignLink& e) {
      EXPECT_NE(std::string(e.what()).find("outro usuário"), std::string::npos) << e.what();
      return true;
    }
  };
  const Case cases[] = {
      {"write a new file",
       [&](const std::string& l, const std::string&) {
         return !lancou([&] { WriteFileBytes(l + "/novo.txt", "x"); });
       }},
      {"replace a file",
       [&](const std::string& l, const std::string&) {
         return !lancou([&] { WriteFileBytes(l + "/segredo", "trocado"); });
       }},
      {"make a folder",
       [](const std::string& l, const std::string&) {
         std::string why;
         int error = 0;
         const bool made = ForceDirectories(l + "/mes/NFSe", why, error);
         EXPECT_TRUE(made || (error == ELOOP && why.find("outro usuário") != std::string::npos))
             << why;
         return made;
       }},
      {"move a file in",
       [](const std::string& l, const std::string& c) {
         WriteFileBytes(c + "/123.txt", "");
         return MoveFileNoReplace(c + "/123.txt", l + "/123.txt").empty();
       }},
      {"move a file out",
       [](const std::string& l, const std::string& c) {
         return MoveFileIntoOwnFolder(l + "/segredo", c + "/levado").empty();
       }},
      {"remove a file",
       [](const std::string& l, const std::string&) { return DeleteFile(l + "/segredo"); }},
      {"read a file",
       [&](const std::string& l, const std::string&) {
         return !lancou([&] { ReadFileBytes(l + "/segredo"); });
       }},
      {"list", [](const std::string& l, const std::string&) { return !ListFiles(l, "*").empty(); }},
      {"sync", [](const std::string& l, const std::string&) { return SyncFolderError(l) == 0; }},
      {"identity of a file",
       [](const std::string& l, const std::string&) {
         FileIdentity i;
         return FileIdentityError(l + "/segredo", i, Links::kFollowed) == 0;
       }},
      {"access to a file",
       [](const std::string& l, const std::string&) {
         std::string why;
         return AccessError(l + "/segredo", R_OK | W_OK, why) == 0;
       }},
      {"real path",
       [](const std::string& l, const std::string&) {
         return RealFolderPath(l) == fs::canonical(l).string();
       }},
  };
  for (const uid_t dono : {test::kOutroUsuario, uid_t{0}}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.nome) + (dono == 0 ? ", root's link" : ", another's link"));
      const std::string ligada = comum_ + "/PROCESSADAS";
      ASSERT_NO_FATAL_FAILURE(Ligar(alvo_, ligada, dono));
      EXPECT_EQ(ForeignLinkOnPath(ligada + "/x").empty(), dono == 0);
      EXPECT_EQ(k.agiu(ligada, comum_), dono == 0);
      if (dono != 0) AlvoIntacto();
      // Set as it was for the next row.
      fs::remove(ligada);
      fs::remove_all(alvo_);
      fs::remove_all(comum_ + "/levado");
      ForceDirectories(alvo_);
      WriteFileBytes(alvo_ + "/segredo", "do root", FileMode::kOwnerOnly);
    }
  }
}

// A link that is the file's own name, another user's, pointing at a file of
// root's: the write replaces the link, and the file it led to stays as it
// was.
TEST_F(PathWalk, LinkAtTheFilesNameIsReplacedNeverWrittenThrough) {
  for (const FileMode modo : {FileMode::kKeep, FileMode::kAsNew, FileMode::kOwn}) {
    const std::string nome = comum_ + "/123.txt";
    ASSERT_NO_FATAL_FAILURE(Ligar(alvo_ + "/segredo", nome, test::kOutroUsuario));
    WriteFileBytes(nome, "RETORNO_ENVIO=AUTORIZADA\r\n", modo);
    EXPECT_EQ(EntryKindOf(nome), EntryKind::kRegular);
    EXPECT_EQ(ReadFileBytes(nome), "RETORNO_ENVIO=AUTORIZADA\r\n");
    AlvoIntacto();
    struct stat st {};
    ASSERT_EQ(lstat(nome.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    fs::remove(nome);
  }
}

// The mode a written file gets, over a file of another user made with every
// bit: never set-id, never writable by group or others for the program's
// own records nor for a file another made.
TEST_F(PathWalk, WrittenFileNeverTakesAnotherUsersMode) {
  const mode_t mascara = umask(022);
  umask(mascara);
  struct Case {
    const char* nome;
    FileMode modo;
    uid_t dono_antes;
    mode_t antes, depois;
  };
  const Case cases[] = {
      {"keep, another's 06666", FileMode::kKeep, test::kOutroUsuario, 06666, 0644},
      {"keep, another's 0600", FileMode::kKeep, test::kOutroUsuario, 0600, 0600},
      {"keep, own 0640", FileMode::kKeep, 0, 0640, 0640},
      {"keep, own 04755", FileMode::kKeep, 0, 04755, 0755},
      {"own, another's 06666", FileMode::kOwn, test::kOutroUsuario, 06666,
       static_cast<mode_t>(0644 & ~mascara)},
      {"own, own 0666", FileMode::kOwn, 0, 0666, static_cast<mode_t>(0644 & ~mascara)},
      {"owner only, another's 06666", FileMode::kOwnerOnly, test::kOutroUsuario, 06666, 0600},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string nome = comum_ + "/posse";
    ASSERT_TRUE(test::CriarComo(test::kOutroUsuario, nome));
    ASSERT_EQ(chown(nome.c_str(), k.dono_antes, k.dono_antes), 0);
    ASSERT_EQ(chmod(nome.c_str(), k.antes), 0);
    WriteFileBytes(nome, "TOMADAS=1\r\n", k.modo);
    struct stat st {};
    ASSERT_EQ(lstat(nome.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, k.depois);
    EXPECT_EQ(st.st_uid, 0u);
    fs::remove(nome);
  }
}

// A FIFO, a socket's or device's name, read by any of the reads: refused at
// once, never opened blocking (the deadline of the child only guards
// against a hang).
TEST_F(PathWalk, ReadsNeverWaitOnAFifo) {
  const std::string fifo = comum_ + "/.vorn-nfse-respondidas";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const std::function<void()> leituras[] = {
      [&] { ReadFileBytes(fifo); },
      [&] { ReadFileStart(fifo, 100); },
      [&] { ReadRegularFileStart(fifo, 100, Links::kFollowed); },
      [&] { ReadRegularFileStart(fifo, 100, Links::kNotFollowed); },
      [] { ReadFileBytes("/dev/zero"); },
  };
  for (size_t i = 0; i < std::size(leituras); ++i) {
    SCOPED_TRACE(i);
    const pid_t pid = fork();
    if (pid == 0) {
      alarm(20);
      try {
        leituras[i]();
      } catch (const EFileNotRegular&) {
        _exit(0);
      } catch (...) {
      }
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

// Who wrote a file, told by the file: root or the program's user alone,
// with no write for group or others. On a share that shows every file as
// one user's, the program's new files are that user's there, and its own
// files are trusted as on a disk.
TEST_F(PathWalk, OwnFilesAreKnownByOwnerAndModeAlsoOnAShareThatMapsUsers) {
  struct Case {
    const char* nome;
    uid_t dono;
    mode_t modo;
    bool do_programa;
  };
  const Case cases[] = {
      {"root's 0644", 0, 0644, true},
      {"root's 0664", 0, 0664, false},
      {"root's 0646", 0, 0646, false},
      {"another's 0644", test::kOutroUsuario, 0644, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string nome = comum_ + "/posse";
    WriteFileBytes(nome, "x");
    ASSERT_EQ(chown(nome.c_str(), k.dono, k.dono), 0);
    ASSERT_EQ(chmod(nome.c_str(), k.modo), 0);
    FileOwner dono;
    ReadRegularFileStart(nome, 10, Links::kNotFollowed, dono);
    EXPECT_EQ(WrittenByProgramOnly(dono), k.do_programa);
    fs::remove(nome);
  }

  const std::string mapeada = raiz_ + "mapeada";
  const test::BindfsMontado share(comum_, mapeada,
                                  "force-user=" + std::to_string(test::kUsuarioDoPrograma) +
                                      ",force-group=" + std::to_string(test::kUsuarioDoPrograma));
  if (!share.Montado()) GTEST_SKIP() << share.Motivo();
  ASSERT_TRUE(test::CriarComo(test::kOutroUsuario, comum_ + "/antes"));
  FileOwner dono;
  ReadRegularFileStart(mapeada + "/antes", 10, Links::kNotFollowed, dono);
  EXPECT_EQ(dono.uid, test::kUsuarioDoPrograma);
  WriteFileBytes(mapeada + "/propria", "x", FileMode::kOwn);
  ReadRegularFileStart(mapeada + "/propria", 10, Links::kNotFollowed, dono);
  EXPECT_TRUE(WrittenByProgramOnly(dono));

  // A share that maps root's files alone, as NFS's root_squash does: the
  // user the program's own files get there is trusted, and every other
  // owner there stays another's.
  const std::string esmagada = raiz_ + "esmagada";
  const test::BindfsMontado squash(comum_, esmagada,
                                   "map=0/" + std::to_string(test::kUsuarioDoPrograma) + ":@0/@" +
                                       std::to_string(test::kUsuarioDoPrograma));
  if (!squash.Montado()) GTEST_SKIP() << squash.Motivo();
  WriteFileBytes(esmagada + "/do-root", "x", FileMode::kOwn);
  ReadRegularFileStart(esmagada + "/do-root", 10, Links::kNotFollowed, dono);
  ASSERT_EQ(dono.uid, test::kUsuarioDoPrograma);
  EXPECT_TRUE(WrittenByProgramOnly(dono));
  EXPECT_TRUE(MadeByProgramOrRootIn(esmagada, dono));
  ASSERT_TRUE(test::CriarComo(test::kOutroUsuario, comum_ + "/do-outro"));
  ReadRegularFileStart(esmagada + "/do-outro", 10, Links::kNotFollowed, dono);
  EXPECT_EQ(dono.uid, test::kOutroUsuario);
  EXPECT_FALSE(WrittenByProgramOnly(dono));
  EXPECT_FALSE(MadeByProgramOrRoot(dono));
  EXPECT_FALSE(MadeByProgramOrRootIn(esmagada, dono));
}

// A share whose folders cannot be synced. One that does not sync folders at
// all (EINVAL) is no failure, said once. One whose server fails the sync of
// the folder holding a folder just made: the new folder is there, but its
// entry may not be durable, so it is not taken as made until that sync is
// made, by a later call too, and the error is the sync's own.
TEST_F(PathWalk, FolderSyncRefusedOrFailed) {
  test::CompartilhamentoFalho share(raiz_ + "servidor", comum_ + "/share");
  if (!share.Montado()) GTEST_SKIP() << share.Motivo();
  const std::string pasta = comum_ + "/share";
  std::vector<std::string> avisos;
  SetFolderSyncNotice([&](const std::string& m) { avisos.push_back(m); });

  share.FalharSincroniaDePastas(EINVAL);
  EXPECT_TRUE(ForceDirectories(pasta + "/202612/NFSe"));
  EXPECT_EQ(SyncFolderError(pasta), 0);
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_NE(avisos[0].find("não confirma a gravação das pastas"), std::string::npos) << avisos[0];

  share.FalharSincroniaDePastas(EIO);
  std::string why;
  int error = 0;
  EXPECT_FALSE(ForceDirectories(pasta + "/202701", why, error));
  EXPECT_EQ(error, EIO) << why;
  EXPECT_TRUE(DirectoryExists(pasta + "/202701"));
  // Made but not durable: a later call syncs first, and waits while it fails.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(ForceDirectories(pasta + "/202701/NFSe", why, error));
    EXPECT_EQ(error, EIO) << why;
  }
  share.Restaurar();
  EXPECT_TRUE(ForceDirectories(pasta + "/202701/NFSe", why, error)) << why;
  EXPECT_EQ(avisos.size(), 1u);
  SetFolderSyncNotice({});
}

// A folder the program makes, swapped by a user who may write the folder
// holding it between its making and the program's next look: for their
// link, and for their own folder. Nothing is followed through the link,
// and nothing of theirs counts as the program's afterwards, on that file
// system or any.
TEST_F(PathWalk, FolderSwappedAsItIsMadeGainsItsSwapperNothing) {
  struct Case {
    const char* nome;
    bool ligacao;  // else their own folder
  };
  const Case cases[] = {{"their link", true}, {"their folder", false}};
  for (int vez = 0; vez < 3; ++vez) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.nome) + ", time " + std::to_string(vez));
      const std::string mes = comum_ + "/202612";
      DepoisDeFeita() = [&](const std::string& nome) {
        if (nome != "202612") return;
        DepoisDeFeita() = nullptr;
        fs::rename(mes, mes + ".feita");
        if (k.ligacao) {
          Ligar(alvo_, mes, test::kOutroUsuario);
        } else {
          fs::create_directory(mes);
          ASSERT_EQ(chown(mes.c_str(), test::kOutroUsuario, test::kOutroUsuario), 0);
        }
      };
      std::string why;
      int error = 0;
      const bool feita = ForceDirectories(mes + "/NFSe", why, error);
      DepoisDeFeita() = nullptr;
      if (k.ligacao) {
        EXPECT_FALSE(feita);
        EXPECT_EQ(error, ELOOP) << why;
        EXPECT_NE(why.find("outro usuário"), std::string::npos) << why;
        AlvoIntacto();
      }
      // Their files, on this file system and through their folder, are
      // theirs still.
      ASSERT_TRUE(test::CriarComo(test::kOutroUsuario, comum_ + "/forjada"));
      FileOwner dono;
      ReadRegularFileStart(comum_ + "/forjada", 10, Links::kNotFollowed, dono);
      EXPECT_FALSE(WrittenByProgramOnly(dono));
      EXPECT_FALSE(MadeByProgramOrRoot(dono));
      fs::remove(comum_ + "/forjada");
      fs::remove_all(mes + ".feita");
      fs::remove_all(mes);
    }
  }
}

// Another user's link whose group is the program's (a setgid folder of
// mode 2775 gives every link made there its group), met by the program run
// as a user of that group: followed by no operation either.
TEST_F(PathWalk, AnotherUsersLinkInTheProgramsGroupIsNotFollowed) {
  const std::string xml = comum_ + "/XML";
  ASSERT_TRUE(ForceDirectories(xml));
  ASSERT_EQ(chown(xml.c_str(), test::kUsuarioDoPrograma, test::kUsuarioDoPrograma), 0);
  ASSERT_EQ(chmod(xml.c_str(), 02777), 0);
  ASSERT_EQ(chown(alvo_.c_str(), test::kUsuarioDoPrograma, test::kUsuarioDoPrograma), 0);
  const std::string ligada = xml + "/PROCESSADAS";
  ASSERT_NO_FATAL_FAILURE(Ligar(alvo_, ligada, test::kOutroUsuario));
  ASSERT_EQ(lchown(ligada.c_str(), test::kOutroUsuario, test::kUsuarioDoPrograma), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    bool recusada = false;
    try {
      if (test::TornarSe(test::kUsuarioDoPrograma)) WriteFileBytes(ligada + "/123.txt", "x");
    } catch (const EForeignLink&) {
      recusada = true;
    }
    _exit(recusada && !ForeignLinkOnPath(ligada + "/x").empty() ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  AlvoIntacto();
}

}  // namespace
}  // namespace vorn
