// One trigger's files on a share, its folders held from its claim to its
// result: each walked once, a save costing its own calls; and a share taken
// away or mounted again meanwhile seen at the next save, as a walk of its own
// would see it.

#include "platform/base/held_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/files.h"
#include "platform/base/recorded_folder.h"
#include "tests/support/compartilhamento_falho.h"
#include "tests/support/pasta_rascunho.h"
#include "tests/support/tmpfs_montado.h"

namespace vorn {
namespace {

using test::Scratch;

// A save as the component makes one: its folder, the file, the folder's sync.
void Salvar(const std::string& pasta, const std::string& nome) {
  ASSERT_TRUE(ForceDirectories(pasta));
  WriteFileBytes(PathJoin(pasta, nome), "<x/>");
  ASSERT_TRUE(SyncFolder(pasta));
}

// Saves deep in a share, counted by the share: within a held walk the later
// ones ask nothing of the folders on the way, which a save of its own walks
// from "/" each time.
TEST(HeldWalk, LaterSavesOfATriggerWalkNoFolderAgain) {
  const std::string dir = Scratch("held_walk_conta");
  const std::string origem = PathJoin(dir, "origem"), ponto = PathJoin(dir, "ponto");
  test::CompartilhamentoFalho montagem(origem, ponto);
  if (!montagem.Montado()) GTEST_SKIP() << montagem.Motivo();
  const std::string pasta = PathJoin(ponto, "programa/Docs/202612/NFSe/Recibos");
  ASSERT_TRUE(ForceDirectories(pasta));
  constexpr int kSalvos = 5;
  const auto contar = [&](bool retida) {
    std::unique_ptr<HeldWalk> disparo;
    if (retida) disparo = std::make_unique<HeldWalk>();
    Salvar(pasta, "primeiro.xml");
    montagem.ZerarChamadas();
    for (int i = 0; i < kSalvos; ++i) Salvar(pasta, "salvo" + std::to_string(i) + ".xml");
    return montagem.Chamadas();
  };
  const uint64_t avulsos = contar(false);
  const uint64_t retidos = contar(true);
  // A save's own calls: the folder looked at, the temporary made, written,
  // synced, closed and renamed, each with the kernel's look at the folder's
  // modes, and the folder's sync (about 24); the kernel sends the release of
  // an earlier file when it gets to it, so a few may land in the count.
  EXPECT_LE(retidos, uint64_t{28} * kSalvos) << "avulsos: " << avulsos;
  // Five folders on the way, each a lookup and a look at its modes, at
  // least, at every save of its own.
  EXPECT_GE(avulsos, retidos + uint64_t{2 * 5} * kSalvos);
}

std::string Fora(const std::string& pasta) {
  return "a pasta " + pasta + " não está montada como no início desta execução";
}

// The program's folder on a share recorded with its "XML", its folders held
// by a trigger that saved there: taken away with `umount -l` (the old mount
// kept alive by what holds it), the next save writes nothing, neither under
// the empty mount point nor into the mount taken away; mounted again empty,
// with another number, it still waits; once its volume is there, the save
// lands on the mount there now.
TEST(HeldWalk, ShareTakenAwayOrMountedAgainIsSeenAtTheNextSave) {
  struct Case {
    const char* nome;
    const char* abaixo;  // the folder beneath the share's root
  };
  for (const Case& k : {Case{"share root", ""}, Case{"folder beneath", "programa"}}) {
    SCOPED_TRACE(k.nome);
    const std::string ponto = PathJoin(Scratch("held_walk_away"), "ponto");
    auto montagem = std::make_unique<test::TmpfsMontado>(ponto, "size=1m");
    if (!montagem->Montado()) GTEST_SKIP() << montagem->Motivo();
    const std::string pasta = PathJoin(ponto, k.abaixo);
    const std::string geradas = PathJoin(pasta, "XML/GERADAS");
    ASSERT_TRUE(ForceDirectories(geradas));
    const RecordedFolder registrada(pasta, {"XML"});
    const HeldWalk disparo;
    ASSERT_NO_FATAL_FAILURE(Salvar(geradas, "a.txt"));
    // The old mount lives on, held here as a run elsewhere would hold it.
    const int antiga = ::open(geradas.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(antiga, 0);
    montagem.reset();
    EXPECT_THROW(WriteFileBytes(PathJoin(geradas, "b.txt"), "x"), EFileError);
    std::string por_que;
    EXPECT_FALSE(ForceDirectories(geradas, por_que));
    EXPECT_EQ(por_que, Fora(pasta));
    EXPECT_TRUE(std::filesystem::is_empty(ponto));
    EXPECT_NE(::faccessat(antiga, "a.txt", F_OK, 0), -1);
    EXPECT_EQ(::faccessat(antiga, "b.txt", F_OK, 0), -1);

    montagem = std::make_unique<test::TmpfsMontado>(ponto, "size=1m");
    ASSERT_TRUE(montagem->Montado()) << montagem->Motivo();
    if (*k.abaixo != '\0') {
      ASSERT_EQ(::mkdir(pasta.c_str(), 0755), 0);
    }
    EXPECT_THROW(WriteFileBytes(PathJoin(pasta, "b.txt"), "x"), EFileError);

    ASSERT_EQ(::mkdir(PathJoin(pasta, "XML").c_str(), 0755), 0);
    ASSERT_NO_FATAL_FAILURE(Salvar(geradas, "b.txt"));
    EXPECT_TRUE(FileExists(PathJoin(geradas, "b.txt")));
    EXPECT_FALSE(FileExists(PathJoin(geradas, "a.txt")));
    EXPECT_EQ(::faccessat(antiga, "b.txt", F_OK, 0), -1);
    ::close(antiga);
  }
}

}  // namespace
}  // namespace vorn
