#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "platform/base/datetime.h"
#include "platform/base/file_lock.h"
#include "platform/base/files.h"
#include "platform/base/ini_file.h"
#include "platform/base/lock_processes.h"
#include "platform/base/process_identity.h"
#include "platform/base/safe_file_name.h"
#include "platform/base/scope_guard.h"
#include "platform/base/string_list.h"
#include "platform/base/text.h"
#include "tests/support/compartilhamento_falho.h"
#include "tests/support/escrita_morta.h"
#include "tests/support/imutavel.h"
#include "tests/support/outro_usuario.h"
#include "tests/support/pasta_rascunho.h"
#include "tests/support/scoped_globals.h"
#include "tests/support/sem_contorno_permissoes.h"
#include "tests/support/tmpfs_montado.h"

namespace vorn {
namespace {

using test::Scratch;

TEST(StringList, NameValueAndText) {
  TStringList list;
  list.SetText("Numero=12\r\nchave=a=b\nSemIgual\rVazio=\r\n");
  ASSERT_EQ(list.Count(), 4);
  struct Case {
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {"NUMERO", "12"}, {"Chave", "a=b"}, {"SemIgual", ""}, {"Vazio", ""}, {"falta", ""}};
  for (const Case& c : cases) EXPECT_EQ(list.Values(c.name), c.expected) << c.name;
  EXPECT_EQ(list.Names(1), "chave");
  EXPECT_EQ(list.IndexOfName("semigual"), -1);
  EXPECT_EQ(list.IndexOf("semigual"), 2);

  list.SetValues("numero", "13");
  list.SetValues("Novo", "x");
  list.SetValues("Chave", "");
  EXPECT_EQ(list.Text(), "numero=13\r\nSemIgual\r\nVazio=\r\nNovo=x\r\n");

  TStringList again;
  again.SetText(list.Text());
  EXPECT_EQ(again.Lines(), list.Lines());
  again.SetText("");
  EXPECT_EQ(again.Count(), 0);
  again.SetText("a\r\n\r\nb");
  EXPECT_EQ(again.Lines(), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_THROW(again.Strings(3), Exception);
  EXPECT_THROW(again.Delete(-1), Exception);
}

TEST(StringList, FileRoundTripAndCodePage) {
  std::string dir = Scratch("string_list");
  TStringList list;
  list.Add("Descrição=Serviço");
  list.Add("Valor=1,00");
  std::string utf8 = PathJoin(dir, "utf8.txt");
  list.SaveToFile(utf8);
  std::string ansi = PathJoin(dir, "ansi.txt");
  list.SaveToFile(ansi, true);
  EXPECT_EQ(ReadFileBytes(ansi), "Descri\xE7\xE3o=Servi\xE7o\r\nValor=1,00\r\n");

  for (const std::string& path : {utf8, ansi}) {
    TStringList back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.Values("descrição"), "Serviço") << path;
  }
  WriteFileBytes(utf8, "\xEF\xBB\xBFx=1\r\n");
  list.LoadFromFile(utf8);
  EXPECT_EQ(list.Values("x"), "1");
  EXPECT_THROW(list.LoadFromFile(PathJoin(dir, "missing.txt")), EFileError);
}

const char kIni[] =
    "; definição do provedor\r\n"
    "[Geral]\r\n"
    "Nome = Exemplo \r\n"
    "Url=https://x/a?b=c\r\n"
    "; comentário\r\n"
    "Hex=0x1F\r\n"
    "HEX2=0XfF\r\n"
    "Ruim=12a\r\n"
    "Bool=2\r\n"
    "Falso=0\r\n"
    "Texto=true\r\n"
    "\r\n"
    "[Outra] resto ignorado\r\n"
    "Chave=1\r\n"
    "[geral]\r\n"
    "Nome=segunda\r\n"
    "Extra=e\r\n";

TEST(IniFile, ReadsTypedValues) {
  TMemIniFile ini;
  ini.SetText(kIni);
  struct Case {
    const char* key;
    std::string expected;
  };
  const Case strings[] = {
      {"nome", "Exemplo"}, {"URL", "https://x/a?b=c"}, {"extra", "e"}, {"falta", "padrão"}};
  for (const Case& c : strings)
    EXPECT_EQ(ini.ReadString("GERAL", c.key, "padrão"), c.expected) << c.key;

  struct IntCase {
    const char* key;
    int expected;
  };
  const IntCase ints[] = {{"Hex", 31},  {"Hex2", 255}, {"Ruim", -5},
                          {"Nome", -5}, {"Bool", 2},   {"Falta", -5}};
  for (const IntCase& c : ints) EXPECT_EQ(ini.ReadInteger("Geral", c.key, -5), c.expected) << c.key;

  struct BoolCase {
    const char* key;
    bool fallback;
    bool expected;
  };
  const BoolCase bools[] = {{"Bool", false, true},
                            {"Falso", true, false},
                            {"Texto", false, false},
                            {"Texto", true, true},
                            {"Falta", true, true}};
  for (const BoolCase& c : bools)
    EXPECT_EQ(ini.ReadBool("Geral", c.key, c.fallback), c.expected) << c.key << c.fallback;

  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Geral", "Outra"}));
  EXPECT_EQ(ini.ReadString("outra", "chave", ""), "1");
  EXPECT_TRUE(ini.SectionExists("OUTRA"));
  EXPECT_TRUE(ini.ValueExists("geral", "hex"));
  EXPECT_FALSE(ini.ValueExists("geral", "; comentário"));
  EXPECT_EQ(ini.ReadSectionValues("Outra").Text(), "Chave=1\r\n");
}

TEST(IniFile, RoundTripKeepsOrderAndComments) {
  TMemIniFile ini;
  ini.SetText("; topo\r\n[B]\r\nz=1\r\n; nota\r\na=2\r\n");
  ini.WriteString("b", "A", "3");
  ini.WriteString("B", "novo", "4");
  ini.WriteBool("C", "Ligado", true);
  ini.WriteBool("C", "Desligado", false);
  ini.WriteInteger("C", "Porta", 8080);
  ini.DeleteKey("B", "z");
  EXPECT_EQ(ini.Text(),
            "; topo\r\n[B]\r\n; nota\r\na=3\r\nnovo=4\r\n\r\n[C]\r\nLigado=1\r\nDesligado=0\r\n"
            "Porta=8080\r\n");
  ini.EraseSection("c");
  EXPECT_FALSE(ini.SectionExists("C"));
}

TEST(IniFile, SectionNamesByCaseAndRepetition) {
  TMemIniFile ini;
  ini.SetText(
      "[São Paulo]\r\nProvedor=A\r\n"
      "[3550308]\r\nProvedor=B\r\n"
      "[SÃO PAULO]\r\nProvedor=C\r\nOutra=1\r\n"
      "[  Ação ]\r\nx=1\r\n"
      "[3550308]\r\nProvedor=D\r\nExtra=2\r\n"
      "[\xE3o]\r\nx=bruto\r\n"
      "[sem fim\r\nx=2\r\n"
      "[]\r\nx=vazia\r\n");
  struct Case {
    const char* name;
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"first of a repeated section counts", "3550308", "Provedor", "B"},
      {"repeated section continues the first", "3550308", "Extra", "2"},
      {"Latin-1 letters fold", "são paulo", "Provedor", "A"},
      {"repeat in another case continues the first", "São Paulo", "Outra", "1"},
      {"names are trimmed", "AÇÃO", "x", "1"},
      {"× is no letter", "S×O PAULO", "Provedor", "-"},
      {"stray byte matches only itself", "\xE3o", "x", "bruto"},
      {"stray byte is no letter", "\xC3o", "x", "-"},
      {"header without ]", "SEM FIM", "x", "2"},
      {"empty name", "", "x", "vazia"},
      {"absent", "3550309", "Provedor", "-"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.key, "-"), c.expected) << c.name;
  EXPECT_EQ(ini.ReadSections(),
            (std::vector<std::string>{"São Paulo", "3550308", "Ação", "\xE3o", "sem fim", ""}));

  // Sections added, erased and added again are found where they now stand.
  ini.EraseSection("SÃO paulo");
  ini.WriteString("nova", "k", "v");
  ini.WriteString("São Paulo", "Provedor", "E");
  EXPECT_EQ(ini.ReadString("3550308", "Provedor", "-"), "B");
  EXPECT_EQ(ini.ReadString("NOVA", "k", "-"), "v");
  EXPECT_EQ(ini.ReadString("são paulo", "Provedor", "-"), "E");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"3550308", "Ação", "\xE3o", "sem fim", "",
                                                          "nova", "São Paulo"}));
}

TEST(IniFile, FileWrittenThroughAndReadBack) {
  std::string dir = Scratch("ini");
  std::string path = PathJoin(dir, "config.ini");
  {
    TIniFile ini(path, /*owner_only=*/true);
    ini.WriteString("Emitente", "Razão", "Escritório Ação Ltda");
    ini.WriteInteger("Geral", "Tentativas", 10);
    ini.WriteBool("Geral", "Salvar", true);
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second writer on the same file sees the first one's change and keeps it.
  TIniFile a(path), b(path);
  a.WriteString("Geral", "De", "a");
  b.WriteString("Geral", "De2", "b");
  EXPECT_EQ(a.ReadString("Geral", "De2", ""), "b");

  TMemIniFile mem(path);
  EXPECT_EQ(mem.ReadString("EMITENTE", "razão", ""), "Escritório Ação Ltda");
  EXPECT_EQ(mem.ReadInteger("Geral", "Tentativas", 0), 10);
  EXPECT_TRUE(mem.ReadBool("Geral", "Salvar", false));
  EXPECT_EQ(mem.ReadString("Geral", "De", ""), "a");
  mem.WriteString("Geral", "SoMemoria", "1");
  EXPECT_FALSE(TMemIniFile(path).ValueExists("Geral", "SoMemoria"));
  mem.UpdateFile();
  EXPECT_TRUE(TMemIniFile(path).ValueExists("Geral", "SoMemoria"));

  // An older file in Windows-1252 reads as the same text.
  WriteFileBytes(path, "[Emitente]\r\nRaz\xE3o=A\xE7\xE3o\r\n");
  EXPECT_EQ(TIniFile(path).ReadString("Emitente", "Razão", ""), "Ação");
}

// Each read sees the file as another program left it, however it changed.
TEST(IniFile, ReadsSeeOutsideChanges) {
  const std::string path = PathJoin(Scratch("ini_outside"), "config.ini");
  const auto no_lugar = [&](const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    out << text;
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    const char* expected;
  };
  const Case cases[] = {
      {"created", [&] { WriteFileBytes(path, "[Geral]\r\nChave=um\r\n"); }, "um"},
      {"replaced", [&] { WriteFileBytes(path, "[Geral]\r\nChave=dois\r\n"); }, "dois"},
      {"rewritten in place, longer", [&] { no_lugar("[Geral]\r\nChave=tres!\r\n"); }, "tres!"},
      {"rewritten in place, shorter", [&] { no_lugar("[Geral]\r\nChave=4\r\n"); }, "4"},
      {"removed", [&] { std::filesystem::remove(path); }, "-"},
  };
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Geral", "Chave", "-"), "-");
  for (const Case& c : cases) {
    c.change();
    EXPECT_EQ(ini.ReadString("Geral", "Chave", "-"), c.expected) << c.name;
    EXPECT_EQ(ini.ReadString("Geral", "Chave", "-"), c.expected) << c.name << ", read again";
  }
}

// The folder's default access list made u::rwx g::r-x o::---, as the
// kernel's own attribute (no tool needed): what is made there is closed to
// others whatever the umask. False where the file system has no such lists.
bool DenyOthersByDefault(const std::string& folder) {
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  struct {
    uint32_t version = 2;
    Entry entries[3] = {{0x01, 7, ~0u}, {0x04, 5, ~0u}, {0x20, 0, ~0u}};
  } acl;
  return ::setxattr(folder.c_str(), "system.posix_acl_default", &acl, sizeof acl, 0) == 0;
}

// A file made by WriteFileBytes gets what the system gives one made with
// 0666 (the umask, or the folder's default access list), unless it holds
// secrets or keeps the permissions of the file it replaces.
TEST(Files, WrittenFileModes) {
  const std::string dir = Scratch("modes");
  const std::string acl = PathJoin(dir, "acl");
  ASSERT_TRUE(ForceDirectories(acl));
  const bool has_acl = DenyOthersByDefault(acl);
  struct Case {
    const char* name;
    int before;  // mode of the file already there; -1 for none
    FileMode mode;
    mode_t umask;
    bool in_acl;  // in the folder whose default access list denies others
    unsigned after;
  } cases[] = {
      {"owner-only over a 0644 file", 0644, FileMode::kOwnerOnly, 022, false, 0600},
      {"owner-only over a 0666 file", 0666, FileMode::kOwnerOnly, 022, false, 0600},
      {"owner-only, new file", -1, FileMode::kOwnerOnly, 022, false, 0600},
      {"owner-only, new file, umask 000", -1, FileMode::kOwnerOnly, 0, false, 0600},
      {"owner-only, new file, umask 277", -1, FileMode::kOwnerOnly, 0277, false, 0600},
      {"owner-only, new file, denied others", -1, FileMode::kOwnerOnly, 0, true, 0600},
      {"keep over a 0640 file", 0640, FileMode::kKeep, 022, false, 0640},
      {"keep over a 0600 file", 0600, FileMode::kKeep, 022, false, 0600},
      {"keep, new file, umask 022", -1, FileMode::kKeep, 022, false, 0644},
      {"keep, new file, umask 077", -1, FileMode::kKeep, 077, false, 0600},
      {"keep, new file, denied others", -1, FileMode::kKeep, 0, true, 0640},
      {"as new, new file, umask 022", -1, FileMode::kAsNew, 022, false, 0644},
      {"as new, new file, umask 027", -1, FileMode::kAsNew, 027, false, 0640},
      {"as new, new file, umask 077", -1, FileMode::kAsNew, 077, false, 0600},
      {"as new over a 0600 file, umask 022", 0600, FileMode::kAsNew, 022, false, 0644},
      {"as new over a 0644 file, umask 077", 0644, FileMode::kAsNew, 077, false, 0600},
      {"as new, new file, denied others", -1, FileMode::kAsNew, 0, true, 0640},
      {"as new over a 0644 file, denied others", 0644, FileMode::kAsNew, 022, true, 0640},
  };
  // The umask is the process's: the test's own again at its end.
  const mode_t umask_before = ::umask(022);
  const ScopeGuard restore([umask_before] { ::umask(umask_before); });
  bool acl_skipped = false;
  int i = 0;
  for (const auto& c : cases) {
    if (c.in_acl && !has_acl) {
      acl_skipped = true;
      continue;
    }
    const std::string path = PathJoin(c.in_acl ? acl : dir, "f" + std::to_string(i++));
    if (c.before >= 0) {
      WriteFileBytes(path, "antes");
      ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.before)), 0) << c.name;
    }
    ::umask(c.umask);
    WriteFileBytes(path, "depois", c.mode);
    ::umask(022);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 0777, c.after) << c.name;
    EXPECT_EQ(ReadFileBytes(path), "depois") << c.name;
  }
  if (acl_skipped)
    GTEST_SKIP() << "o sistema de arquivos de " << dir << " não tem listas de acesso padrão";
}

// A file another user's write may not replace (its owner's, in a folder
// with the sticky bit) is told apart from a write that fails otherwise, and
// stays as it was; the owner is named, by number where no name exists.
TEST(Files, FileThatMayNotBeReplacedIsToldApart) {
  if (::geteuid() != 0) GTEST_SKIP() << "o teste troca de usuário: pede o root";
  const std::string dir = Scratch("not-replaced");
  ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
  const std::string path = PathJoin(dir, "123.txt");
  WriteFileBytes(path, "antes");
  EXPECT_EQ(FileOwnerName(path), "root");
  EXPECT_EQ(FileOwnerName(PathJoin(dir, "nenhum")), "");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setgid(64102) != 0 || ::setuid(64102) != 0) _exit(3);
    int verdict = 0;
    try {
      WriteFileBytes(path, "depois");
      verdict = 1;
    } catch (const EFileNotReplaced&) {
    } catch (const EFileError&) {
      verdict = 2;
    }
    try {
      WriteFileBytes(PathJoin(dir, "nenhuma/pasta"), "x");
      verdict = 1;
    } catch (const EFileNotReplaced&) {
      verdict = 2;
    } catch (const EFileError&) {
    }
    WriteFileBytes(PathJoin(dir, "seu.txt"), "x");
    _exit(verdict);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written, 2: another failure, 3: no user change";
  EXPECT_EQ(ReadFileBytes(path), "antes");
  EXPECT_EQ(FileOwnerName(PathJoin(dir, "seu.txt")), "64102");
}

// A file that cannot be opened for reading says why, in the system's words.
TEST(Files, ReadFailureSaysWhy) {
  const std::string dir = Scratch("unreadable");
  const std::string closed = PathJoin(dir, "fechado.txt");
  WriteFileBytes(closed, "x");
  ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
  struct Case {
    const char* name;
    std::string path;
    const char* why;
  } cases[] = {
      {"missing", PathJoin(dir, "nenhum.txt"), "No such file or directory"},
      {"a folder", dir, "Is a directory"},
      {"no permission", closed, "Permission denied"},
  };
  const auto message = [](const std::function<void()>& read) {
    try {
      read();
    } catch (const EFileError& e) {
      return std::string(e.what());
    }
    return std::string("(lido)");
  };
  // Root reads a 0000 file otherwise.
  const test::SemContornoDePermissoes sem_contorno;
  for (const Case& c : cases) {
    const std::string expected = "Não foi possível abrir o arquivo \"" + c.path + "\": " + c.why;
    EXPECT_EQ(message([&] { ReadFileBytes(c.path); }), expected) << c.name;
    EXPECT_EQ(message([&] { ReadFileStart(c.path, 4); }), expected) << c.name;
  }
}

// A share whose server went away (its FUSE process killed: ENOTCONN) is
// told from a refusal or a missing path: at the path itself or at the
// nearest parent that is there. A write there carries the system's error,
// and a path in it is still made safe, as written.
TEST(Files, UnreachableIsToldFromARefusal) {
  const std::string dir = Scratch("unreachable");
  test::BindfsDerrubavel share(PathJoin(dir, "servidor"), PathJoin(dir, "share"));
  if (!share.Montado()) GTEST_SKIP() << share.Motivo();
  const std::string longe = PathJoin(dir, "share");
  ForceDirectories(PathJoin(longe, "Docs"));
  const std::string fechada = PathJoin(dir, "fechada");
  ForceDirectories(fechada);
  ASSERT_EQ(::chmod(fechada.c_str(), 0), 0);
  const std::string somente_leitura = PathJoin(dir, "somente-leitura");
  ForceDirectories(somente_leitura);
  ASSERT_EQ(::chmod(somente_leitura.c_str(), 0555), 0);
  WriteFileBytes(PathJoin(dir, "arquivo"), "x");
  share.Derrubar();
  struct Case {
    const char* name;
    std::string path;
    bool unreachable;
  };
  const Case cases[] = {
      {"the share", longe, true},
      {"a folder there", PathJoin(longe, "Docs"), true},
      {"a folder not made there", PathJoin(longe, "Docs/202603/NFSe/"), true},
      {"a folder not made here", PathJoin(dir, "nova/202603"), false},
      {"a read-only folder", somente_leitura, false},
      {"a folder it may not enter", PathJoin(fechada, "dentro"), false},
      {"below a file", PathJoin(dir, "arquivo/dentro"), false},
  };
  {
    const test::SemContornoDePermissoes sem_contorno;
    for (const Case& c : cases) {
      std::string why;
      EXPECT_EQ(IsUnreachable(c.path, why), c.unreachable) << c.name;
      EXPECT_EQ(why, c.unreachable ? "Transport endpoint is not connected" : "") << c.name;
    }
  }
  ::chmod(fechada.c_str(), 0755);
  int error = 0;
  try {
    WriteFileBytes(PathJoin(longe, "Docs/a.xml"), "x");
  } catch (const EFileError& e) {
    error = e.ErrorNumber();
  }
  EXPECT_EQ(error, ENOTCONN);
  EXPECT_TRUE(IsUnreachableError(ENOTCONN));
  for (const int refusal : {EACCES, EPERM, EROFS, ENOSPC, ENOENT, ENOTDIR, 0})
    EXPECT_FALSE(IsUnreachableError(refusal)) << refusal;
  EXPECT_EQ(SafePathInFolder(PathJoin(longe, "Docs"), "a.xml"), PathJoin(longe, "Docs/a.xml"));
}

// The attribute that keeps a file in place is told without opening the
// file, which another user's may not be.
TEST(Files, LockingAttributeIsTold) {
  const std::string dir = Scratch("attributes");
  struct Case {
    const char* name;
    int attribute;  // set on the file; 0 for none
    LockingAttribute expected;
  } cases[] = {
      {"none", 0, LockingAttribute::kNone},
      {"immutable", FS_IMMUTABLE_FL, LockingAttribute::kImmutable},
      {"append-only", FS_APPEND_FL, LockingAttribute::kAppendOnly},
  };
  EXPECT_EQ(LockingAttributeOf(PathJoin(dir, "nenhum")), LockingAttribute::kNone);
  for (const Case& c : cases) {
    const std::string path = PathJoin(dir, c.name);
    WriteFileBytes(path, "x");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    if (c.attribute != 0 && !test::DefinirAtributo(path, c.attribute, true))
      GTEST_SKIP() << "os atributos pedem o root e um sistema de arquivos que os tenha";
    {
      const test::SemContornoDePermissoes sem_contorno;
      EXPECT_EQ(LockingAttributeOf(path), c.expected) << c.name;
    }
    if (c.attribute != 0) {
      ASSERT_TRUE(test::DefinirAtributo(path, c.attribute, false)) << c.name;
    }
  }
}

// Every descriptor the process may open taken, the limit lowered to a few
// more than it holds, until it ends: what the program meets with too many
// folders open at once.
class SemDescritores {
 public:
  SemDescritores() {
    ::getrlimit(RLIMIT_NOFILE, &antes_);
    rlimit baixo = antes_;
    baixo.rlim_cur = std::min<rlim_t>(antes_.rlim_cur, Abertos() + 16);
    ::setrlimit(RLIMIT_NOFILE, &baixo);
    for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;) tomados_.push_back(fd);
    esgotado_ = errno == EMFILE;
  }
  ~SemDescritores() {
    for (const int fd : tomados_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &antes_);
  }
  bool Esgotado() const { return esgotado_; }

 private:
  static rlim_t Abertos() {
    rlim_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
      n += !e.path().empty();
    return n;
  }
  rlimit antes_{};
  std::vector<int> tomados_;
  bool esgotado_ = false;
};

// A folder that cannot be listed (no descriptor left, a refusal, a share
// that does not answer) is told from an empty one, with the system's
// reason; a missing folder lists empty. The plain listing still gives an
// empty list.
TEST(Files, ListingThatFailsIsToldFromAnEmptyFolder) {
  const std::string dir = Scratch("listagem-falha");
  const std::string cheia = PathJoin(dir, "cheia");
  ForceDirectories(PathJoin(cheia, "execucao"));
  WriteFileBytes(PathJoin(cheia, "123.txt"), "x");
  const std::string fechada = PathJoin(dir, "fechada");
  ForceDirectories(fechada);
  WriteFileBytes(PathJoin(fechada, "123.txt"), "x");
  ASSERT_EQ(::chmod(fechada.c_str(), 0), 0);
  const ScopeGuard aberta([&] { ::chmod(fechada.c_str(), 0755); });
  test::CompartilhamentoFalho share(PathJoin(dir, "servidor"), PathJoin(dir, "share"));
  if (share.Montado()) WriteFileBytes(PathJoin(dir, "share/123.txt"), "x");
  struct Case {
    const char* name;
    std::string folder;
    std::function<std::function<void()>()> fault;  // its undoing
    bool listed;
    const char* why;
  };
  const auto nada = [] { return std::function<void()>([] {}); };
  const Case cases[] = {
      {"an empty folder", PathJoin(cheia, "execucao"), nada, true, ""},
      {"a missing folder", PathJoin(dir, "nenhuma"), nada, true, ""},
      {"no descriptor left", cheia,
       [] {
         // No shared_ptr while no descriptor is left: the sanitizers' check
         // of its virtual calls needs a pipe of its own.
         auto* sem = new SemDescritores;
         EXPECT_TRUE(sem->Esgotado());
         return std::function<void()>([sem] { delete sem; });
       },
       false, "Too many open files"},
      {"a folder it may not list", fechada,
       [] {
         auto sem = std::make_shared<test::SemContornoDePermissoes>();
         return std::function<void()>([sem]() mutable { sem.reset(); });
       },
       false, "Permission denied"},
      {"a share that does not answer", PathJoin(dir, "share"),
       [&share] {
         share.FalharTudo(EIO);
         return std::function<void()>([&share] { share.Restaurar(); });
       },
       false, "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.folder == PathJoin(dir, "share") && !share.Montado()) continue;
    std::vector<std::string> files = {"antes"}, others = {"antes"}, folders = {"antes"};
    std::string why_files, why_others, why_folders;
    bool files_listed = false, others_listed = false, folders_listed = false;
    std::vector<std::string> plain;
    {
      std::function<void()> undo = c.fault();
      files_listed = ListFiles(c.folder, "*.txt", Links::kNotFollowed, files, why_files);
      others_listed = ListNonRegular(c.folder, "*", Links::kNotFollowed, others, why_others);
      folders_listed = ListFolders(c.folder, folders, why_folders);
      plain = ListFiles(c.folder, "*.txt");
      undo();
    }
    EXPECT_EQ(files_listed, c.listed);
    EXPECT_EQ(others_listed, c.listed);
    EXPECT_EQ(folders_listed, c.listed);
    EXPECT_EQ(why_files, c.why);
    EXPECT_EQ(why_others, c.why);
    EXPECT_EQ(why_folders, c.why);
    // Nothing of a failed listing is taken for names.
    if (!c.listed) {
      EXPECT_TRUE(files.empty() && others.empty() && folders.empty());
      EXPECT_TRUE(plain.empty());
    }
  }
  std::vector<std::string> files, folders;
  std::string why;
  ASSERT_TRUE(ListFiles(cheia, "*.txt", Links::kNotFollowed, files, why)) << why;
  EXPECT_EQ(files, (std::vector<std::string>{"123.txt"}));
  ASSERT_TRUE(ListFolders(cheia, folders, why)) << why;
  EXPECT_EQ(folders, (std::vector<std::string>{"execucao"}));
}

// A step that looks at folders by the thousand holds none of them past
// the part each is looked at in: under a low descriptor limit the folder
// listed after them is listed. Looked at in the step itself, every folder
// stays open to its end and the listing after fails, said as such.
TEST(Files, AStepsPartsCloseWhatTheyOpened) {
  const std::string dir = Scratch("partes-do-passo");
  const std::string geradas = PathJoin(dir, "GERADAS");
  ForceDirectories(geradas);
  WriteFileBytes(PathJoin(geradas, "123.txt"), "x");
  constexpr int kPastas = 600;
  for (int i = 0; i < kPastas; ++i) {
    const std::string pasta = PathJoin(dir, "ANDAMENTO/execucao-" + std::to_string(i));
    ForceDirectories(pasta);
    WriteFileBytes(PathJoin(pasta, "nota.xml"), "x");
  }
  struct Case {
    const char* name;
    bool in_parts;
    bool listed;
  };
  for (const Case& c : {Case{"each folder in a part", true, true},
                        Case{"every folder in the step", false, false}}) {
    SCOPED_TRACE(c.name);
    rlimit antes{};
    ::getrlimit(RLIMIT_NOFILE, &antes);
    rlimit baixo = antes;
    baixo.rlim_cur = std::min<rlim_t>(antes.rlim_cur, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &baixo), 0);
    const ScopeGuard devolver([&] { ::setrlimit(RLIMIT_NOFILE, &antes); });
    std::vector<std::string> names;
    std::string why;
    bool listed = false;
    int looked = 0;
    {
      const WalkStep step;
      for (int i = 0; i < kPastas; ++i) {
        const std::string pasta = PathJoin(dir, "ANDAMENTO/execucao-" + std::to_string(i));
        std::optional<WalkStep> part;
        if (c.in_parts) part.emplace(WalkStep::kPart);
        std::vector<std::string> inside;
        std::string failed;
        looked += ListFiles(pasta, "*", Links::kNotFollowed, inside, failed) && inside.size() == 1;
      }
      listed = ListFiles(geradas, "*.txt", Links::kFollowed, names, why);
    }
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(names.empty(), !c.listed);
    EXPECT_EQ(why, c.listed ? "" : "Too many open files");
    if (c.in_parts) {
      EXPECT_EQ(looked, kPastas);
    }
  }
}

TEST(Files, FoldersMasksAndPaths) {
  std::string dir = Scratch("files");
  std::string deep = PathJoin(dir, "XML/GERADAS");
  EXPECT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  for (const char* name : {"12.txt", "canc_7.TXT", "x.xml", "sem"})
    WriteFileBytes(PathJoin(deep, name), "conteúdo");
  ForceDirectories(PathJoin(deep, "pasta.txt"));
  EXPECT_EQ(ListFiles(deep, "*.txt"), (std::vector<std::string>{"12.txt", "canc_7.TXT"}));
  EXPECT_EQ(ListFiles(deep, "canc_?.*"), (std::vector<std::string>{"canc_7.TXT"}));
  EXPECT_TRUE(ListFiles(PathJoin(dir, "nada"), "*").empty());
  EXPECT_EQ(ReadFileBytes(PathJoin(deep, "12.txt")), "conteúdo");
  WriteFileParts(PathJoin(deep, "partes"), {"con", "", "teúdo"});
  EXPECT_EQ(ReadFileBytes(PathJoin(deep, "partes")), "conteúdo");
  EXPECT_TRUE(FileExists(PathJoin(deep, "12.txt")));
  EXPECT_FALSE(FileExists(deep));
  EXPECT_TRUE(DeleteFile(PathJoin(deep, "12.txt")));
  EXPECT_FALSE(FileExists(PathJoin(deep, "12.txt")));
  EXPECT_THROW(ReadFileBytes(PathJoin(deep, "12.txt")), EFileError);
  EXPECT_THROW(WriteFileBytes(PathJoin(dir, "nada/x.txt"), "x"), EFileError);

  EXPECT_FALSE(ProgramFolder().empty());
  EXPECT_TRUE(DirectoryExists(ProgramFolder()));
  struct Case {
    std::string actual;
    const char* expected;
  };
  const Case cases[] = {{PathJoin("a", "b"), "a/b"},
                        {PathJoin("a/", "/b"), "a/b"},
                        {PathJoin("/", "b"), "/b"},
                        {PathJoin("", "b"), "b"},
                        {ExtractFileName("/x/y.ini"), "y.ini"},
                        {ExtractFileDir("/x/y.ini"), "/x"},
                        {ChangeFileExt("/x/prog", ".ini"), "/x/prog.ini"},
                        {ChangeFileExt("/x.d/prog.exe", ".ini"), "/x.d/prog.ini"}};
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(Files, TrailingSlash) {
  struct Case {
    const char* name;
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"added", "/x/y", "/x/y/"},
      {"kept", "/x/y/", "/x/y/"},
      {"root", "/", "/"},
      {"relative", "docs", "docs/"},
      {"empty stays empty", "", ""},
      {"blanks are not trimmed", " a ", " a /"},
  };
  for (const Case& c : cases) EXPECT_EQ(IncludeTrailingSlash(c.path), c.expected) << c.name;
}

// A name near the system's limit still takes the temporary-file road.
TEST(Files, LongestNamesAreWritten) {
  const std::string dir = Scratch("long");
  const std::string nome = std::string(251, '0') + ".txt";
  WriteFileBytes(PathJoin(dir, nome), "um");
  WriteFileBytes(PathJoin(dir, nome), "dois");
  EXPECT_EQ(ReadFileBytes(PathJoin(dir, nome)), "dois");
  EXPECT_EQ(ListFiles(dir, "*"), (std::vector<std::string>{nome}));
}

TEST(Files, MoveNeverReplacesAndOddEntriesAreListed) {
  const std::string dir = Scratch("move");
  ForceDirectories(PathJoin(dir, "b"));
  WriteFileBytes(PathJoin(dir, "1.txt"), "primeiro");
  EXPECT_EQ(MoveFileNoReplace(PathJoin(dir, "1.txt"), PathJoin(dir, "b/1.txt")), "");
  WriteFileBytes(PathJoin(dir, "1.txt"), "segundo");
  EXPECT_NE(MoveFileNoReplace(PathJoin(dir, "1.txt"), PathJoin(dir, "b/1.txt")), "");
  EXPECT_EQ(ReadFileBytes(PathJoin(dir, "b/1.txt")), "primeiro");
  EXPECT_EQ(ReadFileBytes(PathJoin(dir, "1.txt")), "segundo");
  EXPECT_NE(MoveFileNoReplace(PathJoin(dir, "nada.txt"), PathJoin(dir, "b/nada.txt")), "");
  EXPECT_TRUE(SyncFolder(PathJoin(dir, "b")));
  EXPECT_FALSE(SyncFolder(PathJoin(dir, "nada")));

  ForceDirectories(PathJoin(dir, "pasta.txt"));
  ASSERT_EQ(::mkfifo(PathJoin(dir, "fila.txt").c_str(), 0644), 0);
  std::filesystem::create_symlink(PathJoin(dir, "sumiu"), PathJoin(dir, "solto.txt"));
  std::filesystem::create_symlink(PathJoin(dir, "1.txt"), PathJoin(dir, "ligado.txt"));
  EXPECT_EQ(ListNonRegular(dir, "*.txt"),
            (std::vector<std::string>{"fila.txt", "pasta.txt", "solto.txt"}));
  // Taken as themselves, links are no regular files.
  EXPECT_EQ(ListFiles(dir, "*.txt", Links::kNotFollowed), (std::vector<std::string>{"1.txt"}));
  EXPECT_EQ(ListNonRegular(dir, "*.txt", Links::kNotFollowed),
            (std::vector<std::string>{"fila.txt", "ligado.txt", "pasta.txt", "solto.txt"}));
  struct Case {
    const char* nome;
    EntryKind tipo;
  };
  const Case cases[] = {{"1.txt", EntryKind::kRegular},   {"pasta.txt", EntryKind::kFolder},
                        {"fila.txt", EntryKind::kOther},  {"solto.txt", EntryKind::kLink},
                        {"ligado.txt", EntryKind::kLink}, {"nada.txt", EntryKind::kNone}};
  for (const Case& k : cases) EXPECT_EQ(EntryKindOf(PathJoin(dir, k.nome)), k.tipo) << k.nome;
}

// A read of what anyone may have made: only a regular file is opened, never
// a FIFO (which would block) nor a device, and with kNotFollowed never
// through a link. What cannot be opened says the system's reason. A limit
// far beyond the file costs nothing by itself; ReadFileStart, which follows
// links, reads the same.
TEST(Files, RegularFileReadNeverGoesThroughALink) {
  const std::string dir = Scratch("regular");
  WriteFileBytes(PathJoin(dir, "comum"), "#conteúdo");
  WriteFileBytes(PathJoin(dir, "vazio"), "");
  ASSERT_EQ(::mkfifo(PathJoin(dir, "fila").c_str(), 0644), 0);
  ForceDirectories(PathJoin(dir, "pasta"));
  std::filesystem::create_symlink(PathJoin(dir, "comum"), PathJoin(dir, "ligado"));
  std::filesystem::create_symlink("/dev/zero", PathJoin(dir, "zero"));
  struct Case {
    const char* nome;
    Links links;
    const char* lido;  // nullptr: refused
    const char* erro;  // the refusal's text, after the path
    size_t limite = 4;
  };
  const Case cases[] = {
      {"comum", Links::kNotFollowed, "#con", ""},
      {"ligado", Links::kFollowed, "#con", ""},
      {"comum", Links::kNotFollowed, "#conteúdo", "", size_t{1} << 40},
      {"ligado", Links::kFollowed, "#conteúdo", "", SIZE_MAX / 2},
      {"comum", Links::kNotFollowed, "#conteúdo", "", 10},
      {"vazio", Links::kNotFollowed, "", "", SIZE_MAX / 2},
      {"ligado", Links::kNotFollowed, nullptr, "\" não é um arquivo comum"},
      {"zero", Links::kFollowed, nullptr, "\" não é um arquivo comum"},
      {"zero", Links::kNotFollowed, nullptr, "\" não é um arquivo comum"},
      {"fila", Links::kFollowed, nullptr, "\" não é um arquivo comum"},
      {"pasta", Links::kNotFollowed, nullptr, "\" não é um arquivo comum"},
      {"nada", Links::kNotFollowed, nullptr, "\": No such file or directory"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.nome) + (k.links == Links::kFollowed ? ", followed" : "") +
                 ", limit " + std::to_string(k.limite));
    const std::string caminho = PathJoin(dir, k.nome);
    if (k.lido != nullptr) {
      EXPECT_EQ(ReadRegularFileStart(caminho, k.limite, k.links), k.lido);
      EXPECT_EQ(ReadFileStart(caminho, k.limite), k.lido);
      continue;
    }
    try {
      ReadRegularFileStart(caminho, 4, k.links);
      ADD_FAILURE() << "read";
    } catch (const EFileError& e) {
      const std::string texto = e.what();
      EXPECT_NE(texto.find(caminho + k.erro), std::string::npos) << texto;
      EXPECT_EQ(dynamic_cast<const EFileNotRegular*>(&e) != nullptr,
                std::string(k.erro).find("comum") != std::string::npos);
    }
  }
  // A file that holds more than its size says (the system's own) is read
  // whole all the same, to the limit.
  const std::string versao = ReadFileBytes("/proc/version");
  ASSERT_GT(versao.size(), 4u);
  for (const size_t limite : {size_t{4}, SIZE_MAX / 2}) {
    const std::string esperado = versao.substr(0, limite);
    EXPECT_EQ(ReadRegularFileStart("/proc/version", limite, Links::kNotFollowed), esperado);
    EXPECT_EQ(ReadFileStart("/proc/version", limite), esperado);
  }
  std::string por_que;
  EXPECT_TRUE(CanOpenFile(PathJoin(dir, "comum"), false, por_que));
  EXPECT_FALSE(CanOpenFile(PathJoin(dir, "nada"), false, por_que));
  EXPECT_EQ(por_que, "No such file or directory");
}

// A file system without a no-replace rename (NFS): the move is a link, which
// never replaces either, then the old name removed; one without links either
// says so. The old name gone meanwhile (removed, or moved: the file then has
// a second name, which a stale link count shows too) leaves the new one,
// which stays; the new name then leading to another's file, that file stays.
// Into a folder only this process names, a plain rename once the name is
// seen free, no link needed; refused for the file alone (EPERM, or EACCES
// from a share), the move says so. Cut between the two steps, the file has
// both names.
TEST(Files, MoveWithoutANoReplaceRename) {
  const auto sem_rename = [](const char*, const char*) {
    errno = EINVAL;
    return -1;
  };
  const auto sem_link = [](const char*, const char*) {
    errno = EPERM;
    return -1;
  };
  // The file alone refused to the process: an attribute, a share's access
  // list.
  const auto recusada = [](int erro) {
    return [erro](const char*, const char*) {
      errno = erro;
      return -1;
    };
  };
  // Another takes the old name away right after the link.
  const auto link_e_some = [](const char* de, const char* para) {
    const int r = ::link(de, para);
    if (r == 0) ::unlink(de);
    return r;
  };
  const auto link_e_move = [](const char* de, const char* para) {
    const int r = ::link(de, para);
    if (r == 0) ::rename(de, PathJoin(ExtractFileDir(de), "movido.txt").c_str());
    return r;
  };
  // ... and puts a file of its own in the new name's place.
  const auto link_some_e_troca = [](const char* de, const char* para) {
    const int r = ::link(de, para);
    if (r == 0) {
      ::unlink(de);
      WriteFileBytes(para, "outro");
    }
    return r;
  };
  struct Case {
    const char* nome;
    bool propria;  // into a folder only this process names
    MoveCalls chamadas;
    MoveFailure falha;               // of the move onto a free name
    std::vector<std::string> ficam;  // the file's names afterwards
    std::string de_outro = {};       // a name that leads to another's file
  };
  const Case cases[] = {
      {"the system's rename", false, {}, MoveFailure::kNone, {"b/1.txt"}},
      {"no such rename: a link", false, {sem_rename, {}}, MoveFailure::kNone, {"b/1.txt"}},
      {"neither", false, {sem_rename, sem_link}, MoveFailure::kUnsupported, {"1.txt"}},
      {"the old name removed by another meanwhile",
       false,
       {sem_rename, link_e_some},
       MoveFailure::kNone,
       {"b/1.txt"}},
      {"the old name moved by another meanwhile: two names, as a stale count shows",
       false,
       {sem_rename, link_e_move},
       MoveFailure::kNone,
       {"b/1.txt", "movido.txt"}},
      {"the old name removed and the new one replaced by another meanwhile",
       false,
       {sem_rename, link_some_e_troca},
       MoveFailure::kOther,
       {},
       "b/1.txt"},
      {"own folder: the system's rename", true, {}, MoveFailure::kNone, {"b/1.txt"}},
      {"own folder: a rename, no link",
       true,
       {sem_rename, sem_link},
       MoveFailure::kNone,
       {"b/1.txt"}},
      {"own folder: refused for the file",
       true,
       {recusada(EPERM), {}},
       MoveFailure::kNotPermitted,
       {"1.txt"}},
      {"own folder: refused by an access list",
       true,
       {recusada(EACCES), {}},
       MoveFailure::kNotPermitted,
       {"1.txt"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string dir = Scratch("move_link");
    ForceDirectories(PathJoin(dir, "b"));
    WriteFileBytes(PathJoin(dir, "1.txt"), "primeiro");
    WriteFileBytes(PathJoin(dir, "b/2.txt"), "ocupado");
    WriteFileBytes(PathJoin(dir, "2.txt"), "segundo");
    const auto mover = [&k](const std::string& de, const std::string& para, MoveFailure& falha) {
      return k.propria ? MoveFileIntoOwnFolder(de, para, falha)
                       : MoveFileNoReplace(de, para, falha);
    };
    SetMoveCalls(k.chamadas);
    MoveFailure falha = MoveFailure::kOther;
    const std::string livre = mover(PathJoin(dir, "1.txt"), PathJoin(dir, "b/1.txt"), falha);
    MoveFailure ocupado = MoveFailure::kNone;
    const std::string erro = mover(PathJoin(dir, "2.txt"), PathJoin(dir, "b/2.txt"), ocupado);
    SetMoveCalls({});
    EXPECT_EQ(falha, k.falha);
    EXPECT_EQ(livre.empty(), k.falha == MoveFailure::kNone) << livre;
    for (const std::string nome : {"1.txt", "b/1.txt", "movido.txt"}) {
      const bool fica = std::find(k.ficam.begin(), k.ficam.end(), nome) != k.ficam.end();
      EXPECT_EQ(FileExists(PathJoin(dir, nome)), fica || nome == k.de_outro) << nome;
    }
    const auto conteudo = [&dir](const std::string& nome) {
      return FileExists(PathJoin(dir, nome)) ? ReadFileBytes(PathJoin(dir, nome)) : "(nenhum)";
    };
    for (const std::string& nome : k.ficam) {
      EXPECT_EQ(conteudo(nome), "primeiro") << nome;
      EXPECT_TRUE(SameFile(PathJoin(dir, nome), PathJoin(dir, k.ficam[0]))) << nome;
      EXPECT_EQ(HasOtherNames(PathJoin(dir, nome)), k.ficam.size() > 1) << nome;
    }
    if (!k.de_outro.empty()) {
      EXPECT_EQ(conteudo(k.de_outro), "outro");
    }
    EXPECT_NE(erro, "");
    EXPECT_EQ(ReadFileBytes(PathJoin(dir, "b/2.txt")), "ocupado");
    EXPECT_EQ(ReadFileBytes(PathJoin(dir, "2.txt")), "segundo");
  }

  const std::string dir = Scratch("move_cut");
  WriteFileBytes(PathJoin(dir, "1.txt"), "um");
  WriteFileBytes(PathJoin(dir, "3.txt"), "um");
  ASSERT_EQ(::link(PathJoin(dir, "1.txt").c_str(), PathJoin(dir, "2.txt").c_str()), 0);
  EXPECT_TRUE(HasOtherNames(PathJoin(dir, "1.txt")));
  EXPECT_TRUE(SameFile(PathJoin(dir, "1.txt"), PathJoin(dir, "2.txt")));
  EXPECT_FALSE(SameFile(PathJoin(dir, "1.txt"), PathJoin(dir, "3.txt")));
  EXPECT_FALSE(HasOtherNames(PathJoin(dir, "3.txt")));
  EXPECT_FALSE(SameFile(PathJoin(dir, "1.txt"), PathJoin(dir, "nada.txt")));
}

// A share that serves a stale link count: bindfs keeps the count its link
// answered while it caches the file's attributes (here long enough to see
// it). The old name removed underneath right after the link, the share
// still counts two names, and the file stays at the new one.
TEST(Files, MoveOnAShareWithAStaleLinkCount) {
  const std::string dir = Scratch("move_share");
  const std::string origem = PathJoin(dir, "origem"), partilha = PathJoin(dir, "partilha");
  const test::BindfsMontado montagem(origem, partilha, "attr_timeout=3600");
  if (!montagem.Montado()) GTEST_SKIP() << montagem.Motivo();
  ASSERT_TRUE(ForceDirectories(PathJoin(partilha, "b")));
  WriteFileBytes(PathJoin(partilha, "1.txt"), "primeiro");
  MoveCalls chamadas;
  chamadas.rename_no_replace = [](const char*, const char*) {
    errno = EINVAL;
    return -1;
  };
  nlink_t contados = 0;  // the new name's count as the share serves it
  chamadas.link = [&origem, &contados](const char* de, const char* para) {
    const int r = ::link(de, para);
    struct stat visto {};
    if (r == 0 && ::unlink(PathJoin(origem, "1.txt").c_str()) == 0 && ::lstat(para, &visto) == 0)
      contados = visto.st_nlink;
    return r;
  };
  SetMoveCalls(chamadas);
  const std::string erro =
      MoveFileNoReplace(PathJoin(partilha, "1.txt"), PathJoin(partilha, "b/1.txt"));
  SetMoveCalls({});
  ASSERT_EQ(contados, 2u) << "the share served no stale count";
  EXPECT_EQ(erro, "");
  ASSERT_TRUE(FileExists(PathJoin(origem, "b/1.txt")));
  EXPECT_EQ(ReadFileBytes(PathJoin(origem, "b/1.txt")), "primeiro");
  EXPECT_FALSE(HasOtherNames(PathJoin(origem, "b/1.txt")));
  EXPECT_FALSE(FileExists(PathJoin(origem, "1.txt")));
}

// A folder moved aside by MoveAsideUnderFreshName with `prefix`, made with a
// file in it; where it went (empty when it did not move) and the reason.
struct Afastamento {
  std::string para, por_que;
  int erro = 0;
};
Afastamento Afastar(const std::string& dir, const std::string& prefix) {
  const std::string pasta = PathJoin(dir, "pasta");
  ForceDirectories(pasta);
  WriteFileBytes(PathJoin(pasta, "dentro"), "de quem estava");
  Afastamento a;
  a.por_que = MoveAsideUnderFreshName(pasta, prefix, a.para, a.erro);
  return a;
}

// The random part of an aside name: what follows `prefix` and "-".
std::string ParteAleatoria(const std::string& afastado, const std::string& prefix) {
  const std::string nome = ExtractFileName(afastado);
  return nome.starts_with(prefix + "-") ? nome.substr(prefix.size() + 1) : "(" + nome + ")";
}

bool Hexadecimal(const std::string& parte) {
  return std::all_of(parte.begin(), parte.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The general random numbers seeded as someone who searched the seeds
// would: a copy tells every number it gives next.
class SorteioSemeado : public RandomSource {
 public:
  explicit SorteioSemeado(uint32_t semente) : motor_(semente) {}
  int64_t Next(int64_t limit) override {
    return limit > 0 ? std::uniform_int_distribution<int64_t>(0, limit - 1)(motor_) : 0;
  }

 private:
  std::mt19937_64 motor_;
};

// Entries planted at the names the general random numbers would give next,
// in every form a name of 64 or 128 bits of them takes, change nothing: the
// move takes none of them and draws no number from them; each planted
// entry stays as it was.
TEST(Files, MoveAsideTakesNoNameTheGeneralRandomNumbersForetell) {
  constexpr uint32_t kSemente = 20260611;
  const std::string dir = Scratch("afastar_semeado");
  const std::string prefix = ".vorn-nfse-afastada-teste";
  SorteioSemeado instalado(kSemente);
  const testing::ScopedRandom fixo(&instalado);
  // Every name a move might try, in each form, drawn from a copy.
  std::vector<std::string> plantados;
  for (const int numeros : {2, 4}) {  // 64 bits, 128 bits
    SorteioSemeado copia(kSemente);
    for (int i = 0; i < 8; ++i) {
      std::string parte;
      for (int n = 0; n < numeros; ++n) {
        char hexa[9];
        std::snprintf(hexa, sizeof hexa, "%08llx",
                      static_cast<unsigned long long>(copia.Next(int64_t{1} << 32)));
        parte += hexa;
      }
      plantados.push_back(PathJoin(dir, prefix + "-" + parte));
    }
  }
  // As another's plants stand: files, and folders with a file in them.
  for (size_t i = 0; i < plantados.size(); ++i) {
    if (i % 2 == 0) {
      WriteFileBytes(plantados[i], "plantado");
    } else {
      ForceDirectories(plantados[i]);
      WriteFileBytes(PathJoin(plantados[i], "dentro"), "plantado");
    }
  }
  const Afastamento a = Afastar(dir, prefix);
  ASSERT_EQ(a.por_que, "");
  EXPECT_EQ(std::find(plantados.begin(), plantados.end(), a.para), plantados.end()) << a.para;
  EXPECT_EQ(ReadFileBytes(PathJoin(a.para, "dentro")), "de quem estava");
  for (size_t i = 0; i < plantados.size(); ++i)
    EXPECT_EQ(ReadFileBytes(i % 2 == 0 ? plantados[i] : PathJoin(plantados[i], "dentro")),
              "plantado")
        << plantados[i];
  // Nothing was drawn from them: the next number is still the first.
  SorteioSemeado de_novo(kSemente);
  EXPECT_EQ(instalado.Next(int64_t{1} << 32), de_novo.Next(int64_t{1} << 32));
}

// All a forked child wrote to the pipe `fd`, which is closed then, and how
// the child ended in `status` (-1 when it could not be waited for).
std::string SaidaDoFilho(int fd, pid_t filho, int& status) {
  std::string texto;
  char buf[1024];
  ssize_t n = 0;
  while ((n = read(fd, buf, sizeof buf)) > 0) texto.append(buf, static_cast<size_t>(n));
  close(fd);
  if (waitpid(filho, &status, 0) != filho) status = -1;
  return texto;
}

// The aside names of one process tell nothing of another's, nor of its own
// next: a child forked with all of this process's state draws names of its
// own; every random part is 128 bits (32 hex digits) and no two are alike.
TEST(Files, AsideNamesOfOneRunTellNothingOfAnother) {
  constexpr int kNomes = 8;
  const std::string prefix = ".vorn-nfse-afastada-teste";
  const auto nomes = [&prefix](const std::string& dir) {
    std::vector<std::string> partes;
    for (int i = 0; i < kNomes; ++i) {
      const Afastamento a = Afastar(dir, prefix);
      partes.push_back(a.por_que.empty() ? ParteAleatoria(a.para, prefix) : a.por_que);
    }
    return partes;
  };
  int tubo[2];
  ASSERT_EQ(pipe(tubo), 0);
  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    close(tubo[0]);
    std::string texto;
    for (const std::string& parte : nomes(Scratch("afastar_filho"))) texto += parte + "\n";
    _exit(write(tubo[1], texto.data(), texto.size()) == static_cast<ssize_t>(texto.size()) ? 0 : 1);
  }
  close(tubo[1]);
  std::vector<std::string> partes = nomes(Scratch("afastar_pai"));
  int status = -1;
  const std::string texto = SaidaDoFilho(tubo[0], filho, status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::istringstream linhas(texto);
  for (std::string linha; std::getline(linhas, linha);) partes.push_back(linha);
  ASSERT_EQ(partes.size(), 2u * kNomes);
  for (const std::string& parte : partes) {
    EXPECT_EQ(parte.size(), 32u) << parte;
    EXPECT_TRUE(Hexadecimal(parte)) << parte;
  }
  std::vector<std::string> unicas = partes;
  std::sort(unicas.begin(), unicas.end());
  EXPECT_EQ(std::unique(unicas.begin(), unicas.end()), unicas.end());
}

// Every one of the 128 bits of an aside name's random part is drawn: over
// a few hundred names each bit is seen both set and clear, in each half of
// the part, and no half repeats or copies the other; a part drawn from
// fewer bits (the rest fixed, or copied) could be foretold.
TEST(Files, AsideNamePartDrawsAll128Bits) {
  constexpr int kPartes = 256;
  std::vector<std::string> partes;
  for (int i = 0; i < kPartes; ++i) {
    std::string por_que;
    int erro = 0;
    partes.push_back(AsideNamePart(por_que, erro));
    ASSERT_EQ(partes.back().size(), 32u) << por_que;
    ASSERT_TRUE(Hexadecimal(partes.back())) << partes.back();
  }
  struct Case {
    const char* nome;
    size_t desde;  // hex digit where the half starts
  };
  const Case cases[] = {{"the first 64 bits", 0}, {"the last 64 bits", 16}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    std::set<std::string> metades;
    for (int bit = 0; bit < 64; ++bit) {
      bool com = false, sem = false;
      for (const std::string& parte : partes) {
        const int digito = std::stoi(parte.substr(k.desde + bit / 4, 1), nullptr, 16);
        ((digito >> (3 - bit % 4)) & 1 ? com : sem) = true;
      }
      EXPECT_TRUE(com && sem) << "bit " << bit;
    }
    for (const std::string& parte : partes) metades.insert(parte.substr(k.desde, 16));
    EXPECT_EQ(metades.size(), partes.size());
  }
  for (const std::string& parte : partes) EXPECT_NE(parte.substr(0, 16), parte.substr(16)) << parte;
}

// Another user's entry already at the first aside name stays as it was,
// whatever it is, and the folder goes to the next name: the move never
// replaces. A random source that fails moves nothing and says why.
TEST(Files, MoveAsideNeverReplacesWhatStandsAtAName) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root faz um arquivo de outro usuário";
  enum class Planta { kNada, kArquivo, kPastaVazia, kPastaComArquivo, kLigacao };
  struct Case {
    const char* nome;
    Planta planta;  // at the first name
    bool falha;     // the random source fails
    int nome_tomado;
  };
  const Case cases[] = {
      {"a free name", Planta::kNada, false, 1},
      {"another user's file at the first name", Planta::kArquivo, false, 2},
      {"another user's empty folder at the first name", Planta::kPastaVazia, false, 2},
      {"another user's folder with a file at the first name", Planta::kPastaComArquivo, false, 2},
      {"another user's link at the first name", Planta::kLigacao, false, 2},
      {"the random source fails", Planta::kNada, true, 0},
  };
  const std::string prefix = "vorn-nfse.lock.de-outro-teste";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string dir = Scratch("afastar_ocupado");
    testing::AsideNamesInTurn em_sequencia;
    if (k.falha)
      SetAsideNameSource([](std::string& por_que, int& erro) {
        por_que = "sem números";
        erro = EIO;
        return std::string();
      });
    const std::string primeiro = PathJoin(dir, prefix + "-" + testing::AsideNamesInTurn::Part(1));
    struct stat antes {};
    if (k.planta == Planta::kArquivo) {
      WriteFileBytes(primeiro, "deles");
    } else if (k.planta == Planta::kLigacao) {
      ASSERT_EQ(symlink(dir.c_str(), primeiro.c_str()), 0);
    } else if (k.planta != Planta::kNada) {
      ASSERT_EQ(mkdir(primeiro.c_str(), 0755), 0);
      if (k.planta == Planta::kPastaComArquivo) WriteFileBytes(PathJoin(primeiro, "deles"), "");
    }
    if (k.planta != Planta::kNada) {
      ASSERT_EQ(lchown(primeiro.c_str(), test::kOutroUsuario, test::kOutroUsuario), 0);
      ASSERT_EQ(lstat(primeiro.c_str(), &antes), 0);
    }
    const Afastamento a = Afastar(dir, prefix);
    SetAsideNameSource({});
    const auto conteudo = [](const std::string& arquivo) {
      return FileExists(arquivo) ? ReadFileBytes(arquivo) : "(nenhum)";
    };
    if (k.falha) {
      EXPECT_EQ(a.por_que, "sem números");
      EXPECT_EQ(a.erro, EIO);
      EXPECT_EQ(conteudo(PathJoin(dir, "pasta/dentro")), "de quem estava");
    } else {
      EXPECT_EQ(a.por_que, "");
      EXPECT_EQ(a.para,
                PathJoin(dir, prefix + "-" + testing::AsideNamesInTurn::Part(k.nome_tomado)));
      EXPECT_EQ(conteudo(PathJoin(a.para, "dentro")), "de quem estava");
      EXPECT_FALSE(FileExists(PathJoin(dir, "pasta")));
    }
    if (k.planta != Planta::kNada) {
      struct stat depois {};
      ASSERT_EQ(lstat(primeiro.c_str(), &depois), 0);
      EXPECT_EQ(depois.st_ino, antes.st_ino);
      EXPECT_EQ(depois.st_uid, test::kOutroUsuario);
      EXPECT_EQ(depois.st_mode, antes.st_mode);
      if (k.planta == Planta::kArquivo) {
        EXPECT_EQ(conteudo(primeiro), "deles");
      }
      EXPECT_EQ(FileExists(PathJoin(primeiro, "deles")), k.planta == Planta::kPastaComArquivo);
      EXPECT_FALSE(FileExists(PathJoin(primeiro, "dentro")));
    }
  }
}

// The kernel's random source refused to the process (a seccomp filter, in
// a child): the folder stays, and the reason says what failed, never a
// name made some other way.
TEST(Files, MoveAsideWithoutTheKernelsRandomSourceSaysSo) {
  int tubo[2];
  ASSERT_EQ(pipe(tubo), 0);
  const std::string dir = Scratch("afastar_sem_sorteio");
  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    close(tubo[0]);
    sock_filter filtro[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog programa = {static_cast<unsigned short>(std::size(filtro)), filtro};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &programa) != 0)
      _exit(2);
    // A C library that answers without the system call cannot be refused so.
    char byte;
    if (getrandom(&byte, 1, 0) == 1) _exit(3);
    const Afastamento a = Afastar(dir, ".vorn-nfse-afastada-teste");
    const std::string texto = a.por_que + "\n" + std::to_string(a.erro) + "\n" + a.para;
    _exit(write(tubo[1], texto.data(), texto.size()) == static_cast<ssize_t>(texto.size()) ? 0 : 1);
  }
  close(tubo[1]);
  int status = -1;
  const std::string texto = SaidaDoFilho(tubo[0], filho, status);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "getrandom respondido sem o sistema";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(texto,
            "não foi possível obter do sistema números aleatórios para o novo nome (Function not "
            "implemented)\n" +
                std::to_string(ENOSYS) + "\n");
  EXPECT_EQ(ReadFileBytes(PathJoin(dir, "pasta/dentro")), "de quem estava");
  EXPECT_EQ(ListFolders(dir), std::vector<std::string>{"pasta"});
}

// The temporary file a writer killed in the write leaves is told apart from
// every other name.
TEST(Files, TemporaryFileNames) {
  const std::string dir = Scratch("temporario");
  ASSERT_TRUE(test::MortoAoGravar(PathJoin(dir, "a.txt")));
  const std::vector<std::string> deixados = ListFiles(dir, "*");
  ASSERT_EQ(deixados.size(), 1u);
  struct Case {
    std::string nome;
    bool temporario;
  };
  const Case cases[] = {
      {deixados[0], true},
      {".tmp0123456789abcde", false},
      {".tmp0123456789abcdefa", false},
      {".tmp0123456789ABCDEF", false},
      {"tmp0123456789abcdef0", false},
      {"123.txt", false},
  };
  for (const Case& k : cases) EXPECT_EQ(IsTemporaryFileName(k.nome), k.temporario) << k.nome;
}

// The identity of process `pid` as ThisProcessIdentity gives it there.
std::string IdentityOf(pid_t pid, const std::string& boot) {
  const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream campos(stat.substr(stat.rfind(')') + 2));
  std::string campo;
  for (int n = 3; n <= 22 && campos >> campo; ++n)
    if (n == 22) return std::to_string(pid) + "-" + campo + "-" + boot;
  return {};
}

// The lock file and the claim file of a program folder in `pasta`.
struct Trava {
  std::string arquivo, em_uso;
  explicit Trava(const std::string& pasta)
      : arquivo(PathJoin(pasta, "trava")), em_uso(PathJoin(pasta, "em-uso")) {}
  std::unique_ptr<ExclusiveFileLock> Tomar(LockHolder& dono, ExclusiveFileLock::Refusal& recusa,
                                           FileOwner* ilegivel = nullptr) const {
    return ExclusiveFileLock::TryAcquire(arquivo, em_uso, dono, recusa, ilegivel);
  }
};

// The file `caminho` made whole with `texto`, then given to `dono` with
// `modo`, and put at `nome` by a rename: what another user exchanges in.
void PorComo(const std::string& nome, const std::string& texto, uid_t dono, mode_t modo) {
  const std::string feito = nome + ".feito";
  WriteFileBytes(feito, texto);
  ASSERT_EQ(::chown(feito.c_str(), dono, dono), 0);
  ASSERT_EQ(::chmod(feito.c_str(), modo), 0);
  ASSERT_EQ(::rename(feito.c_str(), nome.c_str()), 0);
}

TEST(FileLock, OneHolderNamedByItsMachineAndPid) {
  const Trava t(Scratch("lock"));
  WriteFileBytes(t.arquivo, "999999\n");  // an earlier version's holder, gone
  LockHolder dono;
  ExclusiveFileLock::Refusal recusa{};
  auto primeira = t.Tomar(dono, recusa);
  ASSERT_TRUE(primeira);
  EXPECT_EQ(recusa, ExclusiveFileLock::Refusal::kNone);
  const std::string eu = LockHolder::OfThisProcess().Text();
  EXPECT_NE(eu.find("pid=" + std::to_string(::getpid()) + "\nmaquina=" + ThisHostName()),
            std::string::npos);
  EXPECT_EQ(ReadFileBytes(t.arquivo), eu);
  EXPECT_EQ(ReadFileBytes(t.em_uso), eu);
  EXPECT_FALSE(t.Tomar(dono, recusa));
  EXPECT_EQ(recusa, ExclusiveFileLock::Refusal::kHeld);
  EXPECT_EQ(dono.pid, std::to_string(::getpid()));
  EXPECT_EQ(dono.host, ThisHostName());
  primeira.reset();
  // The claim goes with its holder; the lock file stays, the user's.
  EXPECT_FALSE(FileExists(t.em_uso));
  EXPECT_TRUE(FileExists(t.arquivo));
  EXPECT_TRUE(t.Tomar(dono, recusa));
  EXPECT_THROW(ExclusiveFileLock::TryAcquire(PathJoin(t.arquivo, "x/y"), t.em_uso, dono, recusa),
               EFileError);
}

// Whatever stands at the lock file's name is never written into: a file of
// several names (another user's, linked there by root, as anyone can where
// the system does not guard hard links; the program's own), a stale lock
// file of a run that is gone. The run's lock file is a new one of its own,
// whole before it has the name; what stood there keeps its text and times
// through a start, a second start refused, a takeover, a check that finds
// the link put back, and a release, after which a start takes the folder.
TEST(FileLock, WhatStandsAtTheLockNameIsNeverWrittenInto) {
  struct Case {
    const char* nome;
    bool outro;   // another user's file
    bool ligado;  // a second name of a file elsewhere in the folder
  };
  const Case cases[] = {
      {"another user's file, a second name of it", true, true},
      {"the program's own file with a second name", false, true},
      {"a stale lock file of a gone run", false, false},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    if (k.outro && ::geteuid() != 0) continue;
    const std::string pasta = Scratch("lock-link-" + std::to_string(n++));
    const Trava t(pasta);
    const std::string texto = "[Segredo]\nvalor=do outro\n";
    const std::string alvo = k.ligado ? PathJoin(pasta, "deles.ini") : t.arquivo;
    WriteFileBytes(alvo, texto);
    if (k.outro) {
      ASSERT_EQ(::chown(alvo.c_str(), test::kOutroUsuario, test::kOutroUsuario), 0);
    }
    if (k.ligado) {
      ASSERT_EQ(::link(alvo.c_str(), t.arquivo.c_str()), 0);
    }
    const int guardado = ::open(alvo.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(guardado, 0);
    const ScopeGuard fechar([&] { ::close(guardado); });
    struct stat antes {};
    ASSERT_EQ(::fstat(guardado, &antes), 0);
    const auto intacto = [&](const char* quando) {
      SCOPED_TRACE(quando);
      struct stat st {};
      ASSERT_EQ(::fstat(guardado, &st), 0);
      EXPECT_EQ(st.st_mtim.tv_sec, antes.st_mtim.tv_sec);
      EXPECT_EQ(st.st_mtim.tv_nsec, antes.st_mtim.tv_nsec);
      EXPECT_EQ(st.st_uid, antes.st_uid);
      std::string lido(256, '\0');
      lido.resize(
          static_cast<size_t>(std::max<ssize_t>(0, ::pread(guardado, lido.data(), 256, 0))));
      EXPECT_EQ(lido, texto);
    };
    // The name holds this run's lines in a file of its own.
    const auto do_programa = [&] {
      struct stat st {};
      ASSERT_EQ(::lstat(t.arquivo.c_str(), &st), 0);
      EXPECT_NE(st.st_ino, antes.st_ino);
      EXPECT_EQ(st.st_nlink, 1u);
      EXPECT_EQ(st.st_uid, ::geteuid());
      EXPECT_EQ(ReadFileBytes(t.arquivo), LockHolder::OfThisProcess().Text());
    };
    LockHolder dono;
    ExclusiveFileLock::Refusal recusa{};
    auto trava = t.Tomar(dono, recusa);
    ASSERT_TRUE(trava);
    intacto("start");
    // Another user's stays as found until the start is kept.
    if (!k.outro) do_programa();
    EXPECT_FALSE(t.Tomar(dono, recusa));
    EXPECT_EQ(recusa, ExclusiveFileLock::Refusal::kHeld);
    trava->TakeOverLock();
    intacto("takeover");
    do_programa();
    EXPECT_FALSE(t.Tomar(dono, recusa));
    EXPECT_EQ(recusa, ExclusiveFileLock::Refusal::kHeld);
    bool refeita = false;
    std::string duvida;
    if (k.ligado) {
      // The link put back while the run holds the folder.
      const std::string outro_nome = t.arquivo + ".de-novo";
      ASSERT_EQ(::link(alvo.c_str(), outro_nome.c_str()), 0);
      ASSERT_EQ(::rename(outro_nome.c_str(), t.arquivo.c_str()), 0);
      EXPECT_EQ(trava->Check(refeita, duvida), ExclusiveFileLock::Claim::kThisOne) << duvida;
      EXPECT_TRUE(refeita);
      intacto("check");
      do_programa();
      EXPECT_FALSE(t.Tomar(dono, recusa));
      EXPECT_EQ(recusa, ExclusiveFileLock::Refusal::kHeld);
    }
    trava.reset();
    intacto("release");
    EXPECT_TRUE(t.Tomar(dono, recusa));
    intacto("next start");
  }
}

// A run that took the lock, forked a child and ended keeps the folder while
// the child lives: the kernel's record stays with the open file the child
// shares. A second start is refused, naming the run that took it; the
// child is found with the lock file open though the system's list of locks
// names its gone parent; once it ends, the folder is taken. Repeated, since
// the two processes end in no set order.
TEST(FileLock, LockHeldThroughAForkedChild) {
  const Trava t(Scratch("lock-child"));
  for (int vez = 0; vez < 5; ++vez) {
    SCOPED_TRACE(vez);
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const pid_t tomador = ::fork();
    if (tomador == 0) {
      ::close(tubo[0]);
      LockHolder d;
      ExclusiveFileLock::Refusal r{};
      auto trava = t.Tomar(d, r);
      long neto = -1;
      if (trava) {
        neto = ::fork();
        if (neto == 0)
          for (;;) ::pause();
      }
      (void)!::write(tubo[1], &neto, sizeof neto);
      // No destructor: the claim stays, naming a process gone.
      ::_exit(0);
    }
    ::close(tubo[1]);
    long neto = -1;
    ASSERT_EQ(::read(tubo[0], &neto, sizeof neto), static_cast<ssize_t>(sizeof neto));
    ::close(tubo[0]);
    int status = -1;
    ASSERT_EQ(::waitpid(tomador, &status, 0), tomador);
    ASSERT_GT(neto, 0);
    const ScopeGuard matar([&] { ::kill(static_cast<pid_t>(neto), SIGKILL); });
    LockHolder dono;
    ExclusiveFileLock::Refusal recusa{};
    EXPECT_FALSE(t.Tomar(dono, recusa));
    EXPECT_EQ(recusa, ExclusiveFileLock::Refusal::kHeld);
    EXPECT_EQ(dono.pid, std::to_string(tomador));
    EXPECT_EQ(StateOfProcess(dono.process), ProcessState::kGone);
    bool nao_vistos = true;
    const std::vector<LockingProcess> abertos = ProcessesWithFileOpen(t.arquivo, nao_vistos);
    ASSERT_EQ(abertos.size(), 1u);
    EXPECT_EQ(abertos[0].pid, neto);
    EXPECT_EQ(abertos[0].uid, ::geteuid());
    for (const LockingProcess& p : ProcessesLocking(t.arquivo)) EXPECT_NE(p.pid, neto);
    ::kill(static_cast<pid_t>(neto), SIGKILL);
    // Its files close as it ends, reaped by another; the deadline only
    // guards against a hang.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ProcessesWithFileOpen(t.arquivo, nao_vistos).empty() &&
           std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto trava = t.Tomar(dono, recusa);
    EXPECT_TRUE(trava);
    EXPECT_EQ(recusa, ExclusiveFileLock::Refusal::kNone);
  }
}

// A claim file left where the lock is free: one of a process of this
// system that is gone is taken over whatever its machine is called since (a
// host renamed after a crash), and so is one of this machine (its id and
// name) of an earlier boot, or an empty one of a process killed as it made
// it; one of a process that runs, of another machine, or of this boot in
// another pid namespace (another container, whose processes cannot be seen
// from here) refuses, naming it. An earlier version's file (no namespace)
// is this machine's by its id and name alone. One the program may not read
// refuses whoever owns it, named with its owner and mode, and stays as it
// is: what it names cannot be known. Another user's that names this very
// process is no record of this run's: replaced by the program's own, and
// told.
TEST(FileLock, ClaimOfAGoneProcessOfThisMachineIsTakenOver) {
  const std::string boot_antigo = "00000000-0000-0000-0000-000000000000";
  const auto de = [](std::string host, std::string id, std::string processo, std::string ns) {
    LockHolder h;
    h.pid = processo.substr(0, processo.find('-'));
    h.host = std::move(host);
    h.machine = std::move(id);
    h.process = std::move(processo);
    h.pid_namespace = ns;
    // An earlier version wrote no such line.
    return ns.empty() ? ReplaceAll(h.Text(), "ns-pid=\n", "") : h.Text();
  };
  const std::string aqui = ThisHostName(), id = ThisMachineId(), ns = ThisPidNamespace();
  ASSERT_FALSE(ns.empty());
  const std::string boot = Trim(ReadFileBytes("/proc/sys/kernel/random/boot_id"));
  pid_t filhos[2] = {};
  for (pid_t& filho : filhos) {
    filho = fork();
    if (filho == 0) {
      pause();
      _exit(0);
    }
    ASSERT_GT(filho, 0);
  }
  const ScopeGuard matar([&filhos] {
    for (const pid_t filho : filhos) {
      if (filho <= 0) continue;
      kill(filho, SIGKILL);
      waitpid(filho, nullptr, 0);
    }
  });
  const std::string vivo = IdentityOf(filhos[0], boot);
  // Killed and reaped.
  const std::string morto = IdentityOf(filhos[1], boot);
  kill(filhos[1], SIGKILL);
  waitpid(filhos[1], nullptr, 0);
  filhos[1] = 0;
  const std::string outro_id = "0123456789abcdef";
  struct Case {
    const char* nome;
    std::string em_uso;
    ExclusiveFileLock::Refusal recusa;
    const char* host;
    uid_t dono = 0;                 // of the claim file; another than root's needs root
    mode_t modo = 0644;             // the program run without root's way past its bits
    const char* trocado = nullptr;  // why the replaced one named no run
  };
  using R = ExclusiveFileLock::Refusal;
  const uid_t outro = test::kOutroUsuario;
  const Case cases[] = {
      {"a process of an earlier boot", de(aqui, id, "4242-1-" + boot_antigo, ns), R::kNone, ""},
      {"an empty one", "", R::kNone, ""},
      {"an earlier version's pid alone", "999999\n", R::kNone, ""},
      {"a process that runs", de(aqui, id, vivo, ns), R::kHeld, ""},
      {"another machine", de("outra-maquina", outro_id, "4242-1-" + boot_antigo, ns),
       R::kOtherMachine, "outra-maquina"},
      {"another machine of this name", de(aqui, outro_id, "4242-1-" + boot_antigo, ns),
       R::kOtherMachine, ""},
      {"an earlier boot of this machine id under another name",
       de("nome-antigo", id, "4242-1-" + boot_antigo, ns), R::kOtherMachine, "nome-antigo"},
      {"a gone process of this boot under another host name", de("nome-antigo", id, morto, ns),
       R::kNone, ""},
      {"a gone process of this boot, another name and id", de("nome-antigo", outro_id, morto, ns),
       R::kNone, ""},
      {"a process of this boot that runs, under another host name", de("nome-antigo", id, vivo, ns),
       R::kHeld, "nome-antigo"},
      {"a process of this boot in another pid namespace",
       de("outro-conteiner", outro_id, morto, "pid:[1]"), R::kOtherContainer, "outro-conteiner"},
      {"another pid namespace, this host's name and id", de(aqui, id, morto, "pid:[1]"),
       R::kOtherContainer, ""},
      {"an earlier version's, a gone process of this boot", de(aqui, id, morto, ""), R::kNone, ""},
      {"an earlier version's, this boot under another host name", de("nome-antigo", id, morto, ""),
       R::kOtherMachine, "nome-antigo"},
      {"an earlier version's, a process that runs", de(aqui, id, vivo, ""), R::kHeld, ""},
      {"another user's that the program may not read, naming a gone process",
       de(aqui, id, "4242-1-" + boot_antigo, ns), R::kUnreadable, "", outro, 0600},
      {"the program's own that it may not read", de(aqui, id, "4242-1-" + boot_antigo, ns),
       R::kUnreadable, "", 0, 0},
      {"another user's naming this process", LockHolder::OfThisProcess().Text(), R::kNone, "",
       outro, 0644, "indica esta execução, mas não foi gravado por ela"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    if (k.dono != 0 && ::geteuid() != 0) {
      std::cout << "Sem o root, a linha \"" << k.nome << "\" não é testada\n";
      continue;
    }
    const Trava t(Scratch(std::string("claim_") + k.nome));
    PorComo(t.em_uso, k.em_uso, k.dono, k.modo);
    struct stat antes {};
    ASSERT_EQ(::lstat(t.em_uso.c_str(), &antes), 0);
    LockHolder dono;
    ExclusiveFileLock::Refusal recusa{};
    FileOwner ilegivel;
    std::unique_ptr<ExclusiveFileLock> trava;
    {
      // Root reads what it likes.
      const test::SemContornoDePermissoes sem_contorno;
      trava = t.Tomar(dono, recusa, &ilegivel);
    }
    EXPECT_EQ(recusa, k.recusa);
    EXPECT_EQ(static_cast<bool>(trava), k.recusa == R::kNone);
    if (trava) {
      EXPECT_EQ(ReadFileBytes(t.em_uso), LockHolder::OfThisProcess().Text());
      struct stat st {};
      ASSERT_EQ(::lstat(t.em_uso.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, ::geteuid());
      const std::vector<ExclusiveFileLock::Replaced> trocados = trava->TakeReplaced();
      ASSERT_EQ(trocados.size(), k.trocado != nullptr ? 1u : 0u);
      if (k.trocado != nullptr) {
        EXPECT_NE(st.st_ino, antes.st_ino);
        EXPECT_TRUE(trocados[0].claim);
        EXPECT_EQ(trocados[0].owner, std::to_string(k.dono));
        EXPECT_EQ(trocados[0].why, k.trocado);
      }
      bool refeita = true;
      std::string duvida;
      EXPECT_EQ(trava->Check(refeita, duvida), ExclusiveFileLock::Claim::kThisOne);
      EXPECT_FALSE(refeita);
      continue;
    }
    if (*k.host) {
      EXPECT_EQ(dono.host, k.host);
    }
    if (k.recusa == R::kUnreadable) {
      EXPECT_EQ(ilegivel.uid, k.dono);
      EXPECT_EQ(ilegivel.mode & 07777, k.modo);
    } else {
      EXPECT_EQ(dono.pid, k.em_uso.empty() ? "" : LockHolder::Parse(k.em_uso).pid);
    }
    // Left as it was, for its holder.
    struct stat st {};
    ASSERT_EQ(::lstat(t.em_uso.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, antes.st_ino);
    EXPECT_EQ(st.st_uid, k.dono);
    EXPECT_EQ(ReadFileBytes(t.em_uso), k.em_uso);
  }
}

// The holder goes on while the claim file names it, by what it says (put
// back by a rename with its own text included): its lock file deleted or
// replaced is made again, or taken (one another process holds locked, once
// that one lets it go), and a second holder is still refused, named. The
// claim deleted, replaced or rewritten in place naming another (another
// holder can take the folder, or has) ends it, and what another put there
// stays when it goes. A claim that cannot be read, or whose folder does not
// answer, is a doubt: nothing is lost, and once it can be read it holds.
// Another user's put in its place with this holder's very text is no record
// of this run's: replaced by the holder's own, and told.
TEST(FileLock, CheckHoldsWhileTheClaimNamesThisHolder) {
  const std::string outro =
      "pid=4242\nmaquina=outra-maquina\nid-maquina=0123456789abcdef\nprocesso=4242-1-"
      "00000000-0000-0000-0000-000000000000\nns-pid=pid:[1]\n";
  int alheia = -1;  // a lock file another holds locked
  // The claim file after the change.
  enum class EmUso { kDeste, kExcluido, kDeOutro, kLigacao, kEmDuvida };
  struct Case {
    const char* nome;
    std::function<void(const Trava&)> mudar;
    EmUso em_uso;
    bool refeita;  // the lock file, at the first check
    // Why another user's claim file put there named no run, replaced by
    // the first check; such a row needs root.
    const char* trocado = nullptr;
  };
  const Case cases[] = {
      {"untouched", [](const Trava&) {}, EmUso::kDeste, false},
      {"lock file emptied in place", [](const Trava& t) { std::ofstream{t.arquivo}; },
       EmUso::kDeste, false},
      {"lock file deleted", [](const Trava& t) { ::unlink(t.arquivo.c_str()); }, EmUso::kDeste,
       true},
      {"lock file replaced by a new file",
       [](const Trava& t) {
         ::unlink(t.arquivo.c_str());
         WriteFileBytes(t.arquivo, "");
       },
       EmUso::kDeste, true},
      {"lock file replaced by one another holds locked",
       [&alheia](const Trava& t) {
         ::unlink(t.arquivo.c_str());
         alheia = ::open(t.arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
         ASSERT_GE(alheia, 0);
         ASSERT_EQ(::flock(alheia, LOCK_EX | LOCK_NB), 0);
       },
       EmUso::kDeste, false},
      {"claim deleted", [](const Trava& t) { ::unlink(t.em_uso.c_str()); }, EmUso::kExcluido,
       false},
      {"claim replaced", [&](const Trava& t) { WriteFileBytes(t.em_uso, outro); }, EmUso::kDeOutro,
       false},
      {"claim rewritten in place", [&](const Trava& t) { std::ofstream(t.em_uso) << outro; },
       EmUso::kDeOutro, false},
      {"claim put back with its own text by a rename",
       [](const Trava& t) {
         WriteFileBytes(t.em_uso + ".tmp", ReadFileBytes(t.em_uso));
         ASSERT_EQ(::rename((t.em_uso + ".tmp").c_str(), t.em_uso.c_str()), 0);
       },
       EmUso::kDeste, false},
      {"claim replaced by another user's file with its own text",
       [](const Trava& t) {
         PorComo(t.em_uso, ReadFileBytes(t.em_uso), test::kOutroUsuario, 0644);
       },
       EmUso::kDeste, false, "indica esta execução, mas não foi gravado por ela"},
      {"claim replaced by a link to its own text",
       [](const Trava& t) {
         WriteFileBytes(t.em_uso + ".alvo", ReadFileBytes(t.em_uso));
         ::unlink(t.em_uso.c_str());
         ASSERT_EQ(::symlink((t.em_uso + ".alvo").c_str(), t.em_uso.c_str()), 0);
       },
       EmUso::kLigacao, false},
      {"claim unreadable", [](const Trava& t) { ::chmod(t.em_uso.c_str(), 0); }, EmUso::kEmDuvida,
       false},
      {"claim's folder unreachable",
       [](const Trava& t) { ::chmod(ExtractFileDir(t.em_uso).c_str(), 0); }, EmUso::kEmDuvida,
       false},
  };
  using Claim = ExclusiveFileLock::Claim;
  const std::string eu = std::to_string(::getpid());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    if (k.trocado != nullptr && ::geteuid() != 0) {
      std::cout << "Sem o root, a linha \"" << k.nome << "\" não é testada\n";
      continue;
    }
    const Trava t(Scratch(std::string("held_") + k.nome));
    LockHolder dono;
    ExclusiveFileLock::Refusal recusa{};
    auto trava = t.Tomar(dono, recusa);
    ASSERT_TRUE(trava);
    EXPECT_EQ(trava->path(), t.arquivo);
    k.mudar(t);
    bool refeita = false;
    std::string duvida;
    if (k.em_uso == EmUso::kEmDuvida) {
      {
        // Root reads what it likes.
        const test::SemContornoDePermissoes sem_contorno;
        for (int vez = 0; vez < 3; ++vez) {
          EXPECT_EQ(trava->Check(refeita, duvida), Claim::kInDoubt);
          EXPECT_NE(duvida.find(std::strerror(EACCES)), std::string::npos) << duvida;
        }
      }
      ::chmod(ExtractFileDir(t.em_uso).c_str(), 0755);
      ::chmod(t.em_uso.c_str(), 0644);
    }
    const Claim esperada =
        k.em_uso == EmUso::kDeste || k.em_uso == EmUso::kEmDuvida ? Claim::kThisOne : Claim::kLost;
    EXPECT_EQ(trava->Check(refeita, duvida), esperada);
    EXPECT_EQ(duvida, "");
    EXPECT_EQ(refeita, k.refeita);
    const std::vector<ExclusiveFileLock::Replaced> trocados = trava->TakeReplaced();
    ASSERT_EQ(trocados.size(), k.trocado != nullptr ? 1u : 0u);
    if (k.trocado != nullptr) {
      EXPECT_TRUE(trocados[0].claim);
      EXPECT_EQ(trocados[0].owner, std::to_string(test::kOutroUsuario));
      EXPECT_EQ(trocados[0].why, k.trocado);
      struct stat st {};
      ASSERT_EQ(::lstat(t.em_uso.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, ::geteuid());
      EXPECT_EQ(ReadFileBytes(t.em_uso), LockHolder::OfThisProcess().Text());
    }
    if (alheia >= 0) {
      // Refused, named by the claim while the lock file names nobody.
      EXPECT_FALSE(t.Tomar(dono, recusa));
      EXPECT_EQ(recusa, ExclusiveFileLock::Refusal::kHeld);
      EXPECT_EQ(dono.pid, eu);
      ::close(alheia);
      alheia = -1;
      EXPECT_EQ(trava->Check(refeita, duvida), Claim::kThisOne);
      EXPECT_TRUE(refeita);
    }
    if (refeita) {
      EXPECT_EQ(ReadFileBytes(t.arquivo), LockHolder::OfThisProcess().Text());
      EXPECT_EQ(trava->Check(refeita, duvida), Claim::kThisOne);
      EXPECT_FALSE(refeita);
    }
    // The lock refuses a second holder of this machine all the same, named
    // by the lock file or, where that names nobody, by the claim (another
    // machine, whose share keeps locks to itself, would take the folder once
    // the claim is gone).
    EXPECT_FALSE(t.Tomar(dono, recusa));
    EXPECT_EQ(recusa, ExclusiveFileLock::Refusal::kHeld);
    EXPECT_EQ(dono.pid, eu);
    trava.reset();
    EXPECT_EQ(EntryKindOf(t.em_uso) != EntryKind::kNone,
              k.em_uso == EmUso::kDeOutro || k.em_uso == EmUso::kLigacao);
    if (k.em_uso == EmUso::kDeOutro) {
      EXPECT_EQ(ReadFileBytes(t.em_uso), outro);
    }
  }
}

// A lock file the program may not open (another user's owner-only file,
// as a share gives a client's; the program's own made unreadable): its lock
// cannot be asked for, so at a start it refuses, whoever owns it, named by
// its owner and mode, and stays as it is. While a run's claim names that
// run, another user's put in place of its lock file is replaced by the
// program's own and told as unreadable; while the claim names another run,
// it is left as it is.
TEST(FileLock, LockFileTheProgramCannotOpen) {
  if (::geteuid() != 0) GTEST_SKIP() << "só o root age como outro usuário";
  using Claim = ExclusiveFileLock::Claim;
  const std::string outra_execucao =
      "pid=4242\nmaquina=outra-maquina\nid-maquina=0123456789abcdef\nprocesso=4242-1-"
      "00000000-0000-0000-0000-000000000000\nns-pid=pid:[1]\n";
  const std::string eu = LockHolder::OfThisProcess().Text();
  struct Case {
    const char* nome;
    uid_t dono;
    mode_t modo;
    bool em_execucao;   // put there once the lock is taken, else before
    bool uso_de_outra;  // the claim then names another run
  };
  const uid_t outro = test::kOutroUsuario;
  const Case cases[] = {
      {"another user's, at a start", outro, 0600, false, false},
      {"the program's own, at a start", 0, 0, false, false},
      {"another user's, while the claim names this run", outro, 0600, true, false},
      {"another user's, while the claim names another run", outro, 0600, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const Trava t(Scratch(std::string("unopened_lock_") + k.nome));
    if (!k.em_execucao) {
      ASSERT_NO_FATAL_FAILURE(PorComo(t.arquivo, "", k.dono, k.modo));
    }
    LockHolder dono;
    ExclusiveFileLock::Refusal recusa{};
    FileOwner ilegivel;
    // Root opens what it likes.
    const test::SemContornoDePermissoes sem_contorno;
    auto trava = t.Tomar(dono, recusa, &ilegivel);
    struct stat antes {};
    if (!k.em_execucao) {
      EXPECT_FALSE(trava);
      EXPECT_EQ(recusa, ExclusiveFileLock::Refusal::kLockUnreadable);
      EXPECT_EQ(ilegivel.uid, k.dono);
      EXPECT_EQ(ilegivel.mode & 07777, k.modo);
      EXPECT_EQ(EntryKindOf(t.em_uso), EntryKind::kNone);
      ASSERT_EQ(::lstat(t.arquivo.c_str(), &antes), 0);
      EXPECT_EQ(antes.st_uid, k.dono);
      EXPECT_EQ(antes.st_size, 0);
      continue;
    }
    ASSERT_TRUE(trava);
    ASSERT_NO_FATAL_FAILURE(PorComo(t.arquivo, "deles\n", k.dono, k.modo));
    if (k.uso_de_outra) WriteFileBytes(t.em_uso, outra_execucao);
    ASSERT_EQ(::lstat(t.arquivo.c_str(), &antes), 0);
    bool refeita = false;
    std::string duvida;
    EXPECT_EQ(trava->Check(refeita, duvida), k.uso_de_outra ? Claim::kLost : Claim::kThisOne);
    EXPECT_EQ(refeita, !k.uso_de_outra);
    const std::vector<ExclusiveFileLock::Replaced> trocados = trava->TakeReplaced();
    struct stat st {};
    ASSERT_EQ(::lstat(t.arquivo.c_str(), &st), 0);
    if (k.uso_de_outra) {
      EXPECT_TRUE(trocados.empty());
      EXPECT_EQ(st.st_ino, antes.st_ino);
      EXPECT_EQ(st.st_uid, outro);
      continue;
    }
    ASSERT_EQ(trocados.size(), 1u);
    EXPECT_FALSE(trocados[0].claim);
    EXPECT_TRUE(trocados[0].unreadable);
    EXPECT_EQ(trocados[0].why, std::strerror(EACCES));
    EXPECT_EQ(trocados[0].owner, std::to_string(outro));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(ReadFileBytes(t.arquivo), eu);
    // Locked: a second holder is refused by it.
    EXPECT_FALSE(t.Tomar(dono, recusa));
    EXPECT_EQ(recusa, ExclusiveFileLock::Refusal::kHeld);
  }
}

// A start that ends after it took the lock without being kept (refused on
// its key, its settings: root's start by mistake on a service user's
// folder, under an umask of 077 or 027) leaves the lock file as it found
// it: another user's, or one it may only read, keeps its inode, owner and
// mode; one it had to make, or put in place of another user's link, is
// readable by every user whatever the umask. Only a start kept
// (TakeOverLock) makes the one found its own, readable by all, and tells
// it. Either way that user's next start then takes the lock.
TEST(FileLock, LockFileOfAStartNotKeptIsLeftUsableByTheFoldersUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "só o root age como outro usuário";
  enum class Achado { kNada, kDeOutro, kLigacaoDeOutro };
  struct Case {
    const char* nome;
    Achado achado;
    mode_t umask;
    bool so_leitura;  // the program run without root's way past permission bits
    bool mantido;     // the start kept
  };
  const Case cases[] = {
      {"another user's, a start not kept, umask 077", Achado::kDeOutro, 077, false, false},
      {"another user's, a start not kept, umask 027", Achado::kDeOutro, 027, false, false},
      {"another user's it may only read, a start not kept", Achado::kDeOutro, 077, true, false},
      {"another user's, a start kept", Achado::kDeOutro, 077, false, true},
      {"another user's it may only read, a start kept", Achado::kDeOutro, 027, true, true},
      {"none there, umask 077", Achado::kNada, 077, false, false},
      {"none there, umask 027", Achado::kNada, 027, false, false},
      {"another user's link, umask 077", Achado::kLigacaoDeOutro, 077, false, false},
  };
  const uid_t outro = test::kOutroUsuario;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string pasta = Scratch(std::string("lock_not_kept_") + k.nome);
    // That user's folder too: its start makes its claim there.
    ASSERT_EQ(::chmod(pasta.c_str(), 0777), 0);
    const Trava t(pasta);
    if (k.achado == Achado::kDeOutro) {
      ASSERT_NO_FATAL_FAILURE(PorComo(t.arquivo, "pid=4242\n", outro, 0644));
    } else if (k.achado == Achado::kLigacaoDeOutro) {
      ASSERT_EQ(::symlink("/etc/passwd", t.arquivo.c_str()), 0);
      ASSERT_EQ(::lchown(t.arquivo.c_str(), outro, outro), 0);
    }
    struct stat antes {};
    const bool havia = ::lstat(t.arquivo.c_str(), &antes) == 0;
    LockHolder dono;
    ExclusiveFileLock::Refusal recusa{};
    std::vector<ExclusiveFileLock::Replaced> trocados;
    {
      const mode_t umask_antes = ::umask(k.umask);
      const ScopeGuard devolver([umask_antes] { ::umask(umask_antes); });
      std::optional<test::SemContornoDePermissoes> sem_contorno;
      if (k.so_leitura) sem_contorno.emplace();
      auto trava = t.Tomar(dono, recusa);
      ASSERT_TRUE(trava);
      if (k.mantido) trava->TakeOverLock();
      trocados = trava->TakeReplaced();
    }
    struct stat st {};
    ASSERT_EQ(::lstat(t.arquivo.c_str(), &st), 0);
    if (k.achado == Achado::kDeOutro && !k.mantido) {
      EXPECT_TRUE(trocados.empty());
      EXPECT_EQ(st.st_ino, antes.st_ino);
      EXPECT_EQ(st.st_uid, outro);
      EXPECT_EQ(st.st_mode & 07777, 0644u);
    } else {
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_uid, ::geteuid());
      EXPECT_EQ(st.st_mode & 07777, 0644u);
      ASSERT_EQ(trocados.size(), havia ? 1u : 0u);
      if (havia) {
        EXPECT_NE(st.st_ino, antes.st_ino);
        EXPECT_EQ(trocados[0].owner, std::to_string(outro));
        EXPECT_FALSE(trocados[0].claim);
      }
    }
    EXPECT_EQ(EntryKindOf(t.em_uso), EntryKind::kNone);
    // That user's start takes the lock, and keeps it.
    const pid_t filho = fork();
    if (filho == 0) {
      ::umask(022);
      if (!test::TornarSe(outro)) _exit(2);
      LockHolder d;
      ExclusiveFileLock::Refusal r{};
      std::unique_ptr<ExclusiveFileLock> dele;
      try {
        dele = t.Tomar(d, r);
        if (dele) dele->TakeOverLock();
      } catch (...) {
        _exit(3);
      }
      const bool tomou = static_cast<bool>(dele);
      dele.reset();
      _exit(tomou ? 0 : 1);
    }
    ASSERT_GT(filho, 0);
    int status = -1;
    ASSERT_EQ(waitpid(filho, &status, 0), filho);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(::lstat(t.arquivo.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, outro);
  }
}

// What is no file at the lock file's name (a socket, a FIFO, a device),
// never opened as one, whatever its open would answer: the program's own
// (root's) refuses the start naming what it is, with the fix; another
// user's names no run and is replaced, and told.
TEST(FileLock, LockFileThatIsNoFileIsNamedAsWhatItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "só o root faz um dispositivo";
  struct Case {
    const char* nome;
    mode_t tipo;
    uid_t dono;
    const char* o_que;  // empty: replaced
  };
  const uid_t outro = test::kOutroUsuario;
  const Case cases[] = {
      {"a socket", S_IFSOCK, 0, "é um socket"},
      {"a FIFO", S_IFIFO, 0, "é um FIFO"},
      {"a device", S_IFCHR, 0, "é um dispositivo"},
      {"another user's socket", S_IFSOCK, outro, nullptr},
      {"another user's device", S_IFCHR, outro, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const Trava t(Scratch(std::string("lock_no_file_") + k.nome));
    // /dev/null's numbers: nothing is lost if it were opened.
    ASSERT_EQ(::mknod(t.arquivo.c_str(), k.tipo | 0600, k.tipo == S_IFCHR ? makedev(1, 3) : 0), 0);
    ASSERT_EQ(::lchown(t.arquivo.c_str(), k.dono, k.dono), 0);
    LockHolder dono;
    ExclusiveFileLock::Refusal recusa{};
    if (k.o_que != nullptr) {
      try {
        t.Tomar(dono, recusa);
        ADD_FAILURE() << "taken";
      } catch (const EFileNotRegular& e) {
        EXPECT_EQ(std::string(e.what()), "O arquivo de trava " + t.arquivo +
                                             " não é um arquivo comum (" + k.o_que +
                                             "): remova-o e inicie o programa de novo");
      }
      struct stat st {};
      ASSERT_EQ(::lstat(t.arquivo.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & S_IFMT, k.tipo);
      EXPECT_EQ(EntryKindOf(t.em_uso), EntryKind::kNone);
      continue;
    }
    auto trava = t.Tomar(dono, recusa);
    ASSERT_TRUE(trava);
    const std::vector<ExclusiveFileLock::Replaced> trocados = trava->TakeReplaced();
    ASSERT_EQ(trocados.size(), 1u);
    EXPECT_EQ(trocados[0].owner, std::to_string(outro));
    EXPECT_EQ(trocados[0].why, "não é um arquivo comum");
    EXPECT_EQ(EntryKindOf(t.arquivo), EntryKind::kRegular);
  }
}

// A claim file the program may not read while the run goes on, whoever put
// it there, is a doubt that gives its owner and mode, for the line that
// says the fix; read again, it holds and gives none.
TEST(FileLock, UnreadableClaimIsADoubtNamingItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "só o root age como outro usuário";
  using Claim = ExclusiveFileLock::Claim;
  const Trava t(Scratch("unreadable_claim_owner"));
  LockHolder dono;
  ExclusiveFileLock::Refusal recusa{};
  auto trava = t.Tomar(dono, recusa);
  ASSERT_TRUE(trava);
  const std::string texto = ReadFileBytes(t.em_uso);
  ASSERT_NO_FATAL_FAILURE(PorComo(t.em_uso, texto, test::kOutroUsuario, 0600));
  bool refeita = false;
  std::string duvida;
  {
    // Root reads what it likes.
    const test::SemContornoDePermissoes sem_contorno;
    EXPECT_EQ(trava->Check(refeita, duvida), Claim::kInDoubt);
  }
  ASSERT_TRUE(trava->unreadable().has_value());
  EXPECT_EQ(trava->unreadable()->owner.uid, test::kOutroUsuario);
  EXPECT_EQ(trava->unreadable()->owner.mode & 07777, 0600u);
  // Nothing replaced while it cannot be told.
  EXPECT_TRUE(trava->TakeReplaced().empty());
  ASSERT_EQ(::chown(t.em_uso.c_str(), ::geteuid(), ::getegid()), 0);
  EXPECT_EQ(trava->Check(refeita, duvida), Claim::kThisOne);
  EXPECT_FALSE(trava->unreadable().has_value());
}

// The claim's folder that is not the one of the start, a share's mount
// point left empty by its unmount or a folder moved away, is a doubt that
// names it, however often it is looked at, never the claim's loss. Back
// with the claim there, it holds.
TEST(FileLock, FolderNotTheOneOfTheStartIsADoubt) {
  using Claim = ExclusiveFileLock::Claim;
  std::unique_ptr<test::TmpfsMontado> montagem;
  const auto montar = [&montagem](const std::string& pasta) {
    montagem = std::make_unique<test::TmpfsMontado>(pasta, "size=256k");
    return montagem->Montado();
  };
  struct Case {
    const char* nome;
    bool montada;  // a tmpfs of its own when the lock is taken
    std::function<void(const std::string&pasta)> mudar, voltar;
    bool refeita;  // the lock file, once back
  };
  const Case cases[] = {
      {"moved away", false,
       [](const std::string& pasta) {
         ASSERT_EQ(::rename(pasta.c_str(), (pasta + ".fora").c_str()), 0);
       },
       [](const std::string& pasta) {
         ASSERT_EQ(::rename((pasta + ".fora").c_str(), pasta.c_str()), 0);
       },
       false},
      {"unmounted", true,
       [&montagem](const std::string& pasta) {
         unsigned long long antes = 0, depois = 0;
         ASSERT_TRUE(FileSystemOf(pasta, antes));
         // Lazily: the lock file stays open on it.
         montagem.reset();
         ASSERT_TRUE(FileSystemOf(pasta, depois));
         ASSERT_NE(depois, antes);
       },
       [&montar](const std::string& pasta) { ASSERT_TRUE(montar(pasta)); },
       // It went with the file system it was on.
       true},
  };
  std::string sem_montagem;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const std::string pasta = PathJoin(Scratch(std::string("not_at_start_") + k.nome), "pasta");
    if (k.montada && !montar(pasta)) {
      sem_montagem = montagem->Motivo();
      continue;
    }
    ForceDirectories(pasta);
    const Trava t(pasta);
    LockHolder dono;
    ExclusiveFileLock::Refusal recusa{};
    auto trava = t.Tomar(dono, recusa);
    ASSERT_TRUE(trava);
    const std::string texto = ReadFileBytes(t.em_uso);
    k.mudar(pasta);
    ASSERT_EQ(EntryKindOf(t.em_uso), EntryKind::kNone);
    bool refeita = false;
    std::string duvida;
    for (int vez = 0; vez < 3; ++vez) {
      EXPECT_EQ(trava->Check(refeita, duvida), Claim::kInDoubt);
      EXPECT_NE(duvida.find("a pasta " + pasta + " "), std::string::npos) << duvida;
    }
    k.voltar(pasta);
    // A tmpfs comes back empty: the claim as the share would have kept it.
    if (EntryKindOf(t.em_uso) == EntryKind::kNone) WriteFileBytes(t.em_uso, texto);
    EXPECT_EQ(trava->Check(refeita, duvida), Claim::kThisOne);
    EXPECT_EQ(duvida, "");
    EXPECT_EQ(refeita, k.refeita);
    trava.reset();
    EXPECT_EQ(EntryKindOf(t.em_uso), EntryKind::kNone);
    montagem.reset();
  }
  if (!sem_montagem.empty()) GTEST_SKIP() << sem_montagem;
}

// A claim file found empty is a writer in the middle of its text (a sync
// tool, a restore) for a while, a doubt from the first look on; left so
// past its grace (2 s) it is nobody's and the run ends. Written back with
// this holder's text meanwhile it holds, and a later emptying has its
// grace whole, however long after the first.
TEST(FileLock, EmptyClaimEndsTheRunOnlyAfterItsGrace) {
  using Claim = ExclusiveFileLock::Claim;
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  const Trava t(Scratch("empty_claim"));
  LockHolder dono;
  ExclusiveFileLock::Refusal recusa{};
  auto trava = t.Tomar(dono, recusa);
  ASSERT_TRUE(trava);
  const std::string texto = ReadFileBytes(t.em_uso);
  bool refeita = false;
  std::string duvida;
  const auto vazio = [&](const char* quando) {
    SCOPED_TRACE(quando);
    ASSERT_EQ(::truncate(t.em_uso.c_str(), 0), 0);
    EXPECT_EQ(trava->Check(refeita, duvida), Claim::kInDoubt);
    EXPECT_NE(duvida.find("está vazio"), std::string::npos) << duvida;
  };

  vazio("emptied");
  const auto primeira = Clock::now();
  std::ofstream(t.em_uso) << texto;
  EXPECT_EQ(trava->Check(refeita, duvida), Claim::kThisOne);
  EXPECT_EQ(duvida, "");
  // The first emptying's grace over.
  std::this_thread::sleep_until(primeira + 2s);

  const auto inicio = Clock::now();
  vazio("emptied again");
  // Only guards against a hang.
  const auto guarda = inicio + 60s;
  Claim claim;
  while ((claim = trava->Check(refeita, duvida)) == Claim::kInDoubt && Clock::now() < guarda) {
    EXPECT_NE(duvida.find("está vazio"), std::string::npos) << duvida;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(claim, Claim::kLost);
  EXPECT_GE(Clock::now() - inicio, 2s);
  // Nobody's: left as it is.
  trava.reset();
  EXPECT_EQ(EntryKindOf(t.em_uso), EntryKind::kRegular);
}

// The holder's lines replace a longer text whole, an earlier holder's with
// lines of its own or a file put in place of the lock file: a reader finds
// those lines alone, never the older text's tail, whose last line names
// another pid. So when the lock is taken, and when it is made again from
// such a file.
TEST(FileLock, HolderLinesReplaceALongerTextWhole) {
  std::string antigo = "pid=4242\nmaquina=outra-maquina\n";
  for (int i = 0; antigo.size() < 2048; ++i) antigo += "linha-antiga-" + std::to_string(i) + "\n";
  antigo += "rabo-antigo\npid=4243\n";
  const std::string eu = LockHolder::OfThisProcess().Text();
  ASSERT_GT(antigo.size(), eu.size());
  struct Case {
    const char* nome;
    bool refeita;  // else there before the lock is taken
  };
  const Case cases[] = {
      {"before the lock is taken", false},
      {"the lock file replaced by a longer file", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    const Trava t(Scratch(std::string("longer_") + k.nome));
    if (!k.refeita) WriteFileBytes(t.arquivo, antigo);
    LockHolder dono;
    ExclusiveFileLock::Refusal recusa{};
    auto trava = t.Tomar(dono, recusa);
    ASSERT_TRUE(trava);
    if (k.refeita) {
      WriteFileBytes(t.arquivo, antigo);
      bool refeita = false;
      std::string duvida;
      EXPECT_EQ(trava->Check(refeita, duvida), ExclusiveFileLock::Claim::kThisOne);
      ASSERT_TRUE(refeita);
    }
    const std::string texto = ReadFileBytes(t.arquivo);
    EXPECT_EQ(texto, eu);
    EXPECT_EQ(LockHolder::Parse(texto).pid, std::to_string(::getpid()));
    // As a second start reads it.
    EXPECT_FALSE(t.Tomar(dono, recusa));
    EXPECT_EQ(recusa, ExclusiveFileLock::Refusal::kHeld);
    EXPECT_EQ(dono.pid, std::to_string(::getpid()));
  }
}

// Who runs: this process, one that runs (its name, which comes from the
// program file's, with a line break), one that ended (a reaped child, a run
// of an earlier boot), and text that names no process.
TEST(ProcessIdentity, TellsThisRunningAndGoneApart) {
  const std::string eu = ThisProcessIdentity();
  const std::string pid = std::to_string(::getpid()) + "-";
  ASSERT_EQ(eu.rfind(pid, 0), 0u) << eu;
  const std::string resto = eu.substr(pid.size());
  const std::string inicio = resto.substr(0, resto.find('-'));
  const std::string boot = resto.substr(resto.find('-') + 1);

  const pid_t filho = fork();
  if (filho == 0) _exit(0);
  ASSERT_GT(filho, 0);
  // Ended and not reaped yet (a zombie): gone all the same.
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, filho, &info, WEXITED | WNOWAIT), 0);
  const std::string id_filho = IdentityOf(filho, boot);
  ASSERT_FALSE(id_filho.empty());
  const ProcessState zumbi = StateOfProcess(id_filho);
  ::waitpid(filho, nullptr, 0);

  // Runs, named, until the test closes its end of `segura` (or ends).
  int pronto[2], segura[2];
  ASSERT_EQ(::pipe(pronto), 0);
  ASSERT_EQ(::pipe(segura), 0);
  const pid_t vivo = fork();
  if (vivo == 0) {
    ::close(segura[1]);
    ::prctl(PR_SET_NAME, "vorn\nnfse) R 1");
    (void)!::write(pronto[1], "x", 1);
    char c;
    (void)!::read(segura[0], &c, 1);
    _exit(0);
  }
  ASSERT_GT(vivo, 0);
  ::close(segura[0]);
  char c = 0;
  ASSERT_EQ(::read(pronto[0], &c, 1), 1);
  ::close(pronto[0]);
  ::close(pronto[1]);
  const std::string id_vivo = IdentityOf(vivo, boot);

  struct Case {
    const char* nome;
    std::string identidade;
    ProcessState estado;
  };
  const Case cases[] = {
      {"this process", eu, ProcessState::kThis},
      {"running, a line break in its name", id_vivo, ProcessState::kRunning},
      {"its pid, another start", std::to_string(vivo) + "-1-" + boot, ProcessState::kGone},
      {"same pid, another start", pid + "1-" + boot, ProcessState::kGone},
      {"earlier boot", pid + inicio + "-00000000-0000-0000-0000-000000000000", ProcessState::kGone},
      {"reaped child", id_filho, ProcessState::kGone},
      {"no number", "abc-1-" + boot, ProcessState::kUnknown},
      {"no boot", pid + inicio, ProcessState::kUnknown},
      {"empty", "", ProcessState::kUnknown},
  };
  for (const Case& k : cases) EXPECT_EQ(StateOfProcess(k.identidade), k.estado) << k.nome;
  EXPECT_EQ(zumbi, ProcessState::kGone);
  ::close(segura[1]);
  ::waitpid(vivo, nullptr, 0);
}

TEST(SafeFileName, Sanitiser) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {{"123.txt", "123.txt"},
                        {"canc_45.txt", "canc_45.txt"},
                        {"../etc/passwd", ".._etc_passwd"},
                        {"a b", "a_b"},
                        {"ação", "a____o"},
                        {"..txt", "..txt"},
                        {"C:\\x", "C__x"},
                        {"09AZaz.-_", "09AZaz.-_"},
                        // Just outside each kept range: / : @ [ ` { and , ^ beside - . _
                        {"/:@[`{,^", "________"}};
  for (const Case& c : cases) EXPECT_EQ(SanitizeFileName(c.input), c.expected) << c.input;
  for (const char* bad : {"", ".", ".."})
    EXPECT_THROW(SanitizeFileName(bad), EUnsafeFileName) << bad;

  std::string dir = Scratch("safe");
  EXPECT_EQ(SafePathInFolder(dir, "../x.txt"), PathJoin(dir, ".._x.txt"));
  EXPECT_EQ(SafePathInFolder(dir + "/", "a.xml"), PathJoin(dir, "a.xml"));
  // A link planted in the folder may not lead out of it.
  std::filesystem::create_symlink("/tmp", PathJoin(dir, "fora"));
  EXPECT_THROW(SafePathInFolder(dir, "fora"), EUnsafeFileName);
  // Nor may one lead to a file of a sibling folder.
  const std::string irma = Scratch("safe_irma");
  WriteFileBytes(PathJoin(irma, "alvo.xml"), "x");
  std::filesystem::create_symlink(PathJoin(irma, "alvo.xml"), PathJoin(dir, "ligado.xml"));
  EXPECT_THROW(SafePathInFolder(dir, "ligado.xml"), EUnsafeFileName);
  // A folder not made yet, given with a final "/".
  EXPECT_EQ(SafePathInFolder(dir + "/nova/", "a.xml"), PathJoin(dir + "/nova", "a.xml"));
}

// A recorded folder that is not there as it was: a share's mount point left
// empty by a lazy unmount, or a folder whose mount above it is gone. Nothing
// is made in it or beneath it, and each failure waits as one of a folder
// that does not answer; bound there again from the same source, folders and
// files are made there. Once the record goes, it is any folder again.
TEST(RecordedFolder, NotThereAsRecordedMakesNothingUntilMountedAgain) {
  struct Case {
    const char* nome;
    const char* abaixo;  // the recorded folder below the mount point
  };
  const Case cases[] = {{"mount point left empty", ""}, {"mount above gone", "programa"}};
  for (const Case& k : cases) {
    for (int vez = 0; vez < 2; ++vez) {
      SCOPED_TRACE(std::string(k.nome) + " #" + std::to_string(vez));
      const std::string raiz = Scratch("recorded_folder");
      // The share's server: a file system of its own, as a share has.
      const test::TmpfsMontado servidor(PathJoin(raiz, "servidor"), "size=1m");
      if (!servidor.Montado()) GTEST_SKIP() << servidor.Motivo();
      const std::string origem = PathJoin(raiz, "servidor/exportada");
      const std::string ponto = PathJoin(raiz, "ponto");
      ASSERT_TRUE(ForceDirectories(PathJoin(origem, k.abaixo)));
      auto montagem = std::make_unique<test::PastaLigada>(origem, ponto);
      ASSERT_TRUE(montagem->Montado()) << montagem->Motivo();
      const std::string pasta = PathJoin(ponto, k.abaixo);
      auto registrada = std::make_unique<RecordedFolder>(pasta);
      EXPECT_EQ(NotAsRecorded(pasta), "");
      ASSERT_TRUE(ForceDirectories(PathJoin(pasta, "antes")));

      montagem.reset();
      const std::string fora =
          "a pasta " + pasta + " não está montada como no início desta execução";
      std::string por_que;
      EXPECT_FALSE(ForceDirectories(PathJoin(pasta, "202603/NFSe"), por_que));
      EXPECT_EQ(por_que, fora);
      EXPECT_EQ(WhyUnreachable(EFileError("a pasta não pôde ser criada: " + por_que),
                               PathJoin(pasta, "202603/NFSe")),
                fora);
      for (const char* arquivo : {"nota.xml", "antes/nota.xml"}) {
        try {
          WriteFileBytes(PathJoin(pasta, arquivo), "<nota/>");
          ADD_FAILURE() << arquivo << " written";
        } catch (const EFileError& e) {
          EXPECT_EQ(WhyUnreachable(e, ExtractFileDir(PathJoin(pasta, arquivo))), fora) << arquivo;
        }
      }
      EXPECT_TRUE(std::filesystem::is_empty(ponto));

      montagem = std::make_unique<test::PastaLigada>(origem, ponto);
      ASSERT_TRUE(montagem->Montado()) << montagem->Motivo();
      EXPECT_EQ(NotAsRecorded(pasta), "");
      EXPECT_TRUE(ForceDirectories(PathJoin(pasta, "202603/NFSe"), por_que)) << por_que;
      WriteFileBytes(PathJoin(pasta, "202603/NFSe/nota.xml"), "<nota/>");
      EXPECT_EQ(ReadFileBytes(PathJoin(origem, std::string(k.abaixo) + "/202603/NFSe/nota.xml")),
                "<nota/>");

      montagem.reset();
      registrada.reset();
      EXPECT_EQ(NotAsRecorded(pasta), "");
      EXPECT_TRUE(ForceDirectories(PathJoin(pasta, "depois")));
    }
  }
}

}  // namespace
}  // namespace vorn
