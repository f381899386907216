// A folder of the run on a share: known by where it lies within its mount,
// not by its device, so that a share mounted again is the folder back and
// an empty mount point or a share back empty is not; and the folder lock
// kept on such a folder.

#include "platform/base/recorded_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/file_lock.h"
#include "platform/base/files.h"
#include "tests/support/outro_usuario.h"
#include "tests/support/pasta_rascunho.h"
#include "tests/support/tmpfs_montado.h"

namespace vorn {
namespace {

using test::Scratch;

std::string Fora(const std::string& pasta) {
  return "a pasta " + pasta + " não está montada como no início desta execução";
}

// A share on `ponto` that an administrator takes away with `umount -l`
// while something still holds it (the old mount lives on, so the new one
// gets another number) and mounts again.
class Compartilhamento {
 public:
  explicit Compartilhamento(std::string ponto) : ponto_(std::move(ponto)) { Montar(); }
  ~Compartilhamento() {
    if (ocupada_ >= 0) ::close(ocupada_);
  }
  bool Montada() const { return montagem_ && montagem_->Montado(); }
  std::string Motivo() const { return montagem_ ? montagem_->Motivo() : ""; }
  // Away, the old mount kept busy.
  void Desmontar() {
    ocupada_ = ::open(ponto_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    montagem_.reset();
  }
  // Back, empty, with another number.
  void Montar() { montagem_ = std::make_unique<test::TmpfsMontado>(ponto_, "size=1m"); }

 private:
  std::string ponto_;
  std::unique_ptr<test::TmpfsMontado> montagem_;
  int ocupada_ = -1;
};

// The folder (the share's root, or one beneath it) recorded with its "XML":
// away, with the mount point left empty, nothing is made there; mounted
// again with another number and back empty, it still waits; once what it
// keeps is there, it is the folder back, no new record needed.
TEST(RecordedFolder, ShareMountedAgainIsTheFolderBackWhateverItsNumber) {
  struct Case {
    const char* nome;
    const char* abaixo;  // the folder beneath the share's root
  };
  for (const Case& k : {Case{"share root", ""}, Case{"folder beneath", "programa"}}) {
    SCOPED_TRACE(k.nome);
    const std::string ponto = PathJoin(Scratch("recorded_again"), "ponto");
    Compartilhamento share(ponto);
    if (!share.Montada()) GTEST_SKIP() << share.Motivo();
    const std::string pasta = PathJoin(ponto, k.abaixo);
    ASSERT_TRUE(ForceDirectories(PathJoin(pasta, "XML")));
    unsigned long long antes = 0, depois = 0;
    ASSERT_TRUE(FileSystemOf(pasta, antes));
    const RecordedFolder registrada(pasta, {"XML"});
    EXPECT_EQ(NotAsRecorded(PathJoin(pasta, "XML/GERADAS")), "");

    const auto espera = [&](const char* quando) {
      SCOPED_TRACE(quando);
      EXPECT_EQ(NotAsRecorded(PathJoin(pasta, "XML/GERADAS")), Fora(pasta));
      std::string por_que;
      EXPECT_FALSE(ForceDirectories(PathJoin(pasta, "XML/GERADAS"), por_que));
      EXPECT_EQ(por_que, Fora(pasta));
      EXPECT_THROW(WriteFileBytes(PathJoin(pasta, "a.txt"), "x"), EFileError);
    };
    share.Desmontar();
    espera("mount point left empty");
    EXPECT_TRUE(std::filesystem::is_empty(ponto));

    share.Montar();
    ASSERT_TRUE(share.Montada()) << share.Motivo();
    ASSERT_TRUE(FileSystemOf(ponto, depois));
    ASSERT_NE(depois, antes);
    if (*k.abaixo != '\0') {
      espera("folder missing");
      ASSERT_EQ(::mkdir(pasta.c_str(), 0755), 0);
    }
    espera("back empty");

    // Its volume is there: the share's own XML.
    ASSERT_EQ(::mkdir(PathJoin(pasta, "XML").c_str(), 0755), 0);
    EXPECT_EQ(NotAsRecorded(PathJoin(pasta, "XML/GERADAS")), "");
    EXPECT_TRUE(ForceDirectories(PathJoin(pasta, "XML/GERADAS")));
    WriteFileBytes(PathJoin(pasta, "XML/GERADAS/a.txt"), "x");
  }
}

std::string Vazia(const std::string& pasta, const std::string& mes) {
  return "a pasta " + pasta +
         " está vazia, como fica um compartilhamento que responde antes do seu volume, e o "
         "programa espera que a pasta " +
         PathJoin(pasta, mes) + " esteja nela: se a pasta " + pasta +
         " foi esvaziada de propósito, crie essa pasta ou reinicie o programa";
}

// The save folder, recorded with its month's folder to be made again, on a
// share's root or beneath it, once that month's folder is moved away or the
// folder is put back from a copy made before it. The very folder recorded,
// or one holding other entries, is the folder: the month's folder is made
// again. An empty one that may be a share before its volume waits, saying
// what it waits for, until the office makes that folder; a mount point
// left empty still is no folder of the run's.
TEST(RecordedFolder, MonthFolderMovedAwayIsMadeAgainWhereTheFolderIsSurelyThere) {
  enum class Fica { kFeita, kVazia, kForaDoLugar };
  struct Case {
    const char* nome;
    const char* abaixo;  // the save folder beneath the share's root
    std::function<void(const std::string& pasta, const std::string& ponto)> mudar;
    Fica fica;
  };
  namespace fs = std::filesystem;
  // Into an archive on the share, or on another disk.
  const auto arquivar = [](const std::string& pasta, const std::string& ponto) {
    if (pasta == ponto)
      fs::remove_all(PathJoin(pasta, "202612"));
    else
      fs::rename(PathJoin(pasta, "202612"), PathJoin(ponto, "arquivo-202612"));
  };
  // A copy made before this month's folder, put in the folder's place.
  const auto restaurar = [](const char* com) {
    return [com](const std::string& pasta, const std::string& ponto) {
      fs::rename(pasta, PathJoin(ponto, "antes"));
      fs::create_directories(PathJoin(pasta, com));
    };
  };
  const Case cases[] = {
      {"moved away beneath the share's root, nothing left", "salvos", arquivar, Fica::kFeita},
      {"moved away from the share's root, older months left", "",
       [&](const std::string& pasta, const std::string& ponto) {
         fs::create_directories(PathJoin(pasta, "201901/NFSe"));
         arquivar(pasta, ponto);
       },
       Fica::kFeita},
      {"restored beneath the share's root with older months", "salvos", restaurar("201901"),
       Fica::kFeita},
      {"moved away from the share's root, nothing left", "", arquivar, Fica::kVazia},
      {"restored beneath the share's root empty", "salvos", restaurar(""), Fica::kVazia},
      {"the share away, its mount point left empty", "", nullptr, Fica::kForaDoLugar},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string raiz = Scratch("recorded_month");
    const std::string ponto = PathJoin(raiz, "ponto");
    Compartilhamento share(ponto);
    if (!share.Montada()) GTEST_SKIP() << share.Motivo();
    const std::string pasta = LexicalPath(PathJoin(ponto, k.abaixo));
    ASSERT_TRUE(ForceDirectories(PathJoin(pasta, "202612/NFSe")));
    const RecordedFolder registrada(pasta, {"202612/NFSe"}, RecordedFolder::Missing::kMadeAgain);
    const std::string nota = PathJoin(pasta, "202612/NFSe/70001-nfse.xml");
    ASSERT_EQ(NotAsRecorded(nota), "");
    if (k.mudar)
      ASSERT_NO_FATAL_FAILURE(k.mudar(pasta, LexicalPath(ponto)));
    else
      share.Desmontar();

    std::string por_que;
    if (k.fica == Fica::kFeita) {
      EXPECT_EQ(NotAsRecorded(nota), "");
      EXPECT_TRUE(ForceDirectories(ExtractFileDir(nota), por_que)) << por_que;
      WriteFileBytes(nota, "<Nfse/>");
      EXPECT_EQ(ReadFileBytes(nota), "<Nfse/>");
      continue;
    }
    const std::string espera = k.fica == Fica::kVazia ? Vazia(pasta, "202612/NFSe") : Fora(pasta);
    for (int vez = 0; vez < 2; ++vez) {
      EXPECT_EQ(NotAsRecorded(nota), espera);
      EXPECT_FALSE(ForceDirectories(ExtractFileDir(nota), por_que));
      EXPECT_EQ(por_que, espera);
      EXPECT_THROW(WriteFileBytes(PathJoin(pasta, "a.txt"), "x"), EFileError);
    }
    EXPECT_TRUE(fs::is_empty(pasta));
    if (k.fica == Fica::kForaDoLugar) continue;
    // What the line asks: the office makes the folder.
    ASSERT_EQ(::mkdir(PathJoin(pasta, "202612").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(ExtractFileDir(nota).c_str(), 0755), 0);
    EXPECT_EQ(NotAsRecorded(nota), "");
    WriteFileBytes(nota, "<Nfse/>");
  }
}

// "PathSalvar" given through a link or with "//" and "/./": the folder is
// known in the form given and as the links lead (the form the saves are
// written to once resolved), and a path in any of them waits while the
// share is away.
TEST(RecordedFolder, KnownInEveryFormItIsWrittenTo) {
  struct Case {
    const char* nome;
    std::function<std::string(const std::string& raiz)> dada;
  };
  const Case cases[] = {
      {"through a link",
       [](const std::string& raiz) {
         std::filesystem::create_symlink(PathJoin(raiz, "ponto"), PathJoin(raiz, "ligacao"));
         return PathJoin(raiz, "ligacao");
       }},
      {"with //", [](const std::string& raiz) { return raiz + "//ponto//salvos/"; }},
      {"with /./", [](const std::string& raiz) { return raiz + "/./ponto/./salvos"; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string raiz = Scratch("recorded_forms");
    const std::string ponto = PathJoin(raiz, "ponto");
    Compartilhamento share(ponto);
    if (!share.Montada()) GTEST_SKIP() << share.Motivo();
    ASSERT_TRUE(ForceDirectories(PathJoin(ponto, "salvos")));
    const std::string dada = k.dada(raiz);
    const RecordedFolder registrada(dada);
    const std::string resolvida = std::filesystem::canonical(dada);
    const std::vector<std::string> caminhos = {PathJoin(dada, "202603/nota.xml"),
                                               PathJoin(LexicalPath(dada), "202603/nota.xml"),
                                               PathJoin(resolvida, "202603/nota.xml")};
    for (const std::string& c : caminhos) EXPECT_EQ(NotAsRecorded(c), "") << c;
    share.Desmontar();
    for (const std::string& c : caminhos) {
      EXPECT_EQ(NotAsRecorded(c), Fora(LexicalPath(dada))) << c;
      EXPECT_FALSE(ForceDirectories(ExtractFileDir(c))) << c;
    }
    EXPECT_TRUE(std::filesystem::is_empty(ponto));
  }
}

// The lock file as a link another user put where the program folder is
// shared, to a file only root may write: never followed, at the start (a
// new file takes its name, and it is told) nor while the lock is held. The
// file it leads to stays as it was; a FIFO never blocks, and refuses the
// start, named.
TEST(FileLock, LockFileThatIsALinkIsNeverFollowed) {
  using Claim = ExclusiveFileLock::Claim;
  const std::string pasta = Scratch("lock_link");
  const std::string alvo = PathJoin(pasta, "so-do-root");
  WriteFileBytes(alvo, "segredo\n", FileMode::kOwnerOnly);
  const std::string trava = PathJoin(pasta, "trava"), em_uso = PathJoin(pasta, "em-uso");
  const auto ligacao = [&] {
    ::unlink(trava.c_str());
    ASSERT_EQ(::symlink(alvo.c_str(), trava.c_str()), 0);
    ASSERT_EQ(::lchown(trava.c_str(), test::kOutroUsuario, test::kOutroUsuario), 0);
  };
  const auto intacto = [&] {
    EXPECT_EQ(ReadFileBytes(alvo), "segredo\n");
    struct stat st {};
    ASSERT_EQ(::stat(alvo.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  };
  LockHolder dono;
  ExclusiveFileLock::Refusal recusa{};
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "FIFO" : "link");
    ::unlink(trava.c_str());
    if (fifo)
      ASSERT_EQ(::mkfifo(trava.c_str(), 0666), 0);
    else
      ligacao();
    if (!fifo) {
      auto trocada = ExclusiveFileLock::TryAcquire(trava, em_uso, dono, recusa);
      ASSERT_TRUE(trocada);
      const std::vector<ExclusiveFileLock::Replaced> trocados = trocada->TakeReplaced();
      ASSERT_EQ(trocados.size(), 1u);
      EXPECT_EQ(trocados[0].path, trava);
      EXPECT_EQ(trocados[0].owner, std::to_string(test::kOutroUsuario));
      EXPECT_EQ(EntryKindOf(trava), EntryKind::kRegular);
      intacto();
      continue;
    }
    try {
      ExclusiveFileLock::TryAcquire(trava, em_uso, dono, recusa);
      ADD_FAILURE() << "taken";
    } catch (const EFileNotRegular& e) {
      EXPECT_NE(std::string(e.what()).find("O arquivo de trava " + trava), std::string::npos)
          << e.what();
    }
    intacto();
    EXPECT_EQ(EntryKindOf(em_uso), EntryKind::kNone);
  }

  ::unlink(trava.c_str());
  auto tomada = ExclusiveFileLock::TryAcquire(trava, em_uso, dono, recusa);
  ASSERT_TRUE(tomada);
  ligacao();
  bool refeita = false;
  std::string duvida;
  EXPECT_EQ(tomada->Check(refeita, duvida), Claim::kThisOne);
  EXPECT_TRUE(refeita);
  intacto();
  ASSERT_EQ(EntryKindOf(trava), EntryKind::kRegular);
  for (const std::string& arquivo : {trava, em_uso}) {
    struct stat st {};
    ASSERT_EQ(::stat(arquivo.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid()) << arquivo;
    EXPECT_EQ(st.st_mode & (S_ISUID | S_ISGID | S_IWGRP | S_IWOTH), 0u) << arquivo;
  }
  EXPECT_NE(ReadFileBytes(trava).find("pid=" + std::to_string(::getpid())), std::string::npos);
  EXPECT_FALSE(ExclusiveFileLock::TryAcquire(trava, em_uso, dono, recusa));
  EXPECT_EQ(recusa, ExclusiveFileLock::Refusal::kHeld);
}

// The program folder as its share's root: away, then mounted again with
// another number but back empty (no use file, no "XML"), it is a doubt,
// never another instance's; with its volume back it holds, and the lock,
// gone with the old mount, is taken again on the new one.
TEST(FileLock, ShareRootBackEmptyIsADoubtAndItsLockIsTakenAgain) {
  using Claim = ExclusiveFileLock::Claim;
  const std::string ponto = PathJoin(Scratch("lock_back_empty"), "ponto");
  Compartilhamento share(ponto);
  if (!share.Montada()) GTEST_SKIP() << share.Motivo();
  ASSERT_TRUE(ForceDirectories(PathJoin(ponto, "XML")));
  const std::string trava = PathJoin(ponto, "trava"), em_uso = PathJoin(ponto, "em-uso");
  LockHolder dono;
  ExclusiveFileLock::Refusal recusa{};
  auto tomada = ExclusiveFileLock::TryAcquire(trava, em_uso, dono, recusa);
  ASSERT_TRUE(tomada);
  const RecordedFolder registrada(ponto, {"XML"});
  const std::string texto = ReadFileBytes(em_uso);

  share.Desmontar();
  share.Montar();
  ASSERT_TRUE(share.Montada()) << share.Motivo();
  bool refeita = false;
  std::string duvida;
  for (int vez = 0; vez < 3; ++vez) {
    EXPECT_EQ(tomada->Check(refeita, duvida), Claim::kInDoubt);
    EXPECT_EQ(duvida, Fora(ponto));
    EXPECT_FALSE(refeita);
  }
  // The volume, as the share kept it.
  ASSERT_EQ(::mkdir(PathJoin(ponto, "XML").c_str(), 0755), 0);
  WriteFileBytes(em_uso, texto);
  EXPECT_EQ(tomada->Check(refeita, duvida), Claim::kThisOne);
  EXPECT_TRUE(refeita);
  EXPECT_FALSE(ExclusiveFileLock::TryAcquire(trava, em_uso, dono, recusa));
  EXPECT_EQ(recusa, ExclusiveFileLock::Refusal::kHeld);
  tomada.reset();
  EXPECT_EQ(EntryKindOf(em_uso), EntryKind::kNone);
}

}  // namespace
}  // namespace vorn
