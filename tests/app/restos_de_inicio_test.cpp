// What cut starts left of the program's own in its folders is removed by
// the next start, and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "app/pastas_programa.h"
#include "platform/base/files.h"
#include "platform/base/process_identity.h"
#include "tests/support/firebird_test.h"
#include "tests/support/outro_usuario.h"

namespace vorn {
namespace {

// Each kind of leftover, in each folder the start makes such files in, and
// what merely looks like one: a user's file of a similar name, another
// user's file, a link, a folder, a file a live write or run may still hold.
TEST(RestosDeInicio, OnlyTheProgramsOwnLeftoversOfCutStartsGo) {
  // Giving a file to another user takes root, so the test is skipped for anyone else; otherwise
  // the lchown to the other user's id below could not succeed.
  if (geteuid() != 0) GTEST_SKIP() << "só o root dá um arquivo a outro usuário";
  enum class Tipo { kArquivo, kLigacao, kPasta };
  struct Case {
    const char* nome;
    const char* pasta;  // below the program's folder
    std::string arquivo;
    Tipo tipo;
    uid_t dono;
    // With idade 0 the entry keeps the time it was written. The gone run's proof and drafts are
    // expected removed even then, while a write's temporary written now or a minute ago stays, so
    // age decides only some kinds.
    time_t idade;  // seconds since it was last written
    bool some;
  };
  // An identity other than this run's; the rows built on it are the ones the removal must treat as
  // belonging to runs no longer live.
  const std::string gone = "999999-1-00000000-0000-0000-0000-000000000000";
  const uid_t outro = test::kOutroUsuario;
  constexpr time_t kHora = 3600;
  const Case cases[] = {
      {"an owner probe", "", ".vorn-nfse-dono-0123456789abcdef", Tipo::kArquivo, 0, kHora, true},
      {"an owner probe in the work folder", "XML/ANDAMENTO", ".vorn-nfse-dono-00000000000000a1",
       Tipo::kArquivo, 0, kHora, true},
      {"a write's temporary", "", ".tmp0123456789abcdef", Tipo::kArquivo, 0, kHora, true},
      {"a write's temporary in the trigger folder", "XML/GERADAS", ".tmpfedcba9876543210",
       Tipo::kArquivo, 0, kHora, true},
      {"the key's temporary", "", "vorn-nfse.chave.0123456789AB", Tipo::kArquivo, 0, kHora, true},
      {"a gone run's proof", "XML/GERADAS", ".vorn-nfse-prova-" + gone, Tipo::kArquivo, 0, 0, true},
      {"a gone run's use file draft", "", "vorn-nfse.em-uso." + gone, Tipo::kArquivo, 0, 0, true},
      {"this run's use file draft", "", "vorn-nfse.em-uso." + ThisProcessIdentity(), Tipo::kArquivo,
       0, kHora, false},
      {"a gone run's lock file draft", "", "vorn-nfse.lock." + gone, Tipo::kArquivo, 0, 0, true},
      {"this run's lock file draft", "", "vorn-nfse.lock." + ThisProcessIdentity(), Tipo::kArquivo,
       0, kHora, false},
      {"another user's folder set aside from the use file's name", "",
       "vorn-nfse.em-uso.de-outro-" + gone, Tipo::kPasta, outro, kHora, false},
      {"a write's temporary written now", "", ".tmp00000000000000aa", Tipo::kArquivo, 0, 0, false},
      {"a write's temporary a minute old", "", ".tmp00000000000000bb", Tipo::kArquivo, 0, 60,
       false},
      {"this run's proof", "XML/GERADAS", ".vorn-nfse-prova-" + ThisProcessIdentity(),
       Tipo::kArquivo, 0, kHora, false},
      {"a user's file: short", "", ".tmp0123", Tipo::kArquivo, 0, kHora, false},
      {"a user's file: upper case", "", ".vorn-nfse-dono-0123456789ABCDEF", Tipo::kArquivo, 0,
       kHora, false},
      {"a user's file: the key's, lower case", "", "vorn-nfse.chave.0123456789ab", Tipo::kArquivo,
       0, kHora, false},
      {"a user's file: the key's copy", "", "vorn-nfse.chave.bak", Tipo::kArquivo, 0, kHora, false},
      {"the key's name elsewhere", "XML/GERADAS", "vorn-nfse.chave.0123456789AB", Tipo::kArquivo, 0,
       kHora, false},
      {"another user's probe", "", ".vorn-nfse-dono-00000000000000ff", Tipo::kArquivo, outro, kHora,
       false},
      {"another user's gone proof", "XML/GERADAS", ".vorn-nfse-prova-1-1-" + gone.substr(9),
       Tipo::kArquivo, outro, kHora, false},
      {"a link", "", ".tmp1111111111111111", Tipo::kLigacao, 0, kHora, false},
      {"a folder", "", ".tmp2222222222222222", Tipo::kPasta, 0, kHora, false},
  };
  // alvo lies outside the program's folder. The link case points at it, so the last check shows
  // the removal does not delete or rewrite a link's target.
  const std::string raiz = test::TestFolder() + "/";
  const std::string p = raiz + "programa/";
  const std::string alvo = raiz + "alvo";
  WriteFileBytes(alvo, "de um usuário");
  // Both subfolders must exist before the loop writes entries into them.
  for (const char* pasta : {"XML/GERADAS", "XML/ANDAMENTO"})
    ASSERT_TRUE(ForceDirectories(p + pasta));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string caminho = PathJoin(p + k.pasta, k.arquivo);
    if (k.tipo == Tipo::kArquivo) WriteFileBytes(caminho, "");
    if (k.tipo == Tipo::kLigacao) {
      ASSERT_EQ(symlink(alvo.c_str(), caminho.c_str()), 0);
    }
    if (k.tipo == Tipo::kPasta) {
      ASSERT_TRUE(ForceDirectories(caminho));
    }
    // lchown sets the owner of the entry itself, so a link is owned as the row says and alvo keeps
    // its own owner.
    ASSERT_EQ(lchown(caminho.c_str(), k.dono, k.dono), 0);
    if (k.idade > 0) {
      // Access and modification times are both set idade seconds back, with AT_SYMLINK_NOFOLLOW
      // dating the link and not alvo; kHora, for example, dates the entry an hour in the past.
      const timespec antes[2] = {{time(nullptr) - k.idade, 0}, {time(nullptr) - k.idade, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, caminho.c_str(), antes, AT_SYMLINK_NOFOLLOW), 0);
    }
  }

  // The second argument is the key's path beneath the program's folder.
  RemoverRestosDeInicios(p, p + "vorn-nfse.chave");
  // The work folder's, by the start check's own listing.
  std::vector<std::string> pastas, arquivos;
  std::string por_que;
  // ListFolders splits the work folder's entries into pastas and arquivos and leaves its reason in
  // por_que on failure; only the file names are passed on.
  ASSERT_TRUE(ListFolders(p + "XML/ANDAMENTO", pastas, arquivos, por_que)) << por_que;
  // The owner probe in XML/ANDAMENTO is expected gone once this call has run.
  RemoverRestosEm(p + "XML/ANDAMENTO", arquivos);

  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    // kNone means no entry at all, not even a dangling link, so a case passes only when presence
    // matches the negation of some.
    EXPECT_EQ(EntryKindOf(PathJoin(p + k.pasta, k.arquivo)) == EntryKind::kNone, k.some);
  }
  // alvo still holds its bytes, so nothing was done through the link.
  EXPECT_EQ(ReadFileBytes(alvo), "de um usuário");
}

}  // namespace
}  // namespace vorn
