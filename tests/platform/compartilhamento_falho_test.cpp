// The tests' share that fails on demand (tests/support/compartilhamento_falho.h)
// does what the tests that use it count on.

#include "tests/support/compartilhamento_falho.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "tests/support/outro_usuario.h"
#include "tests/support/pasta_rascunho.h"

namespace vorn {
namespace {

using test::Scratch;

// 0 when the call worked, else its errno.
int Erro(long r) { return r < 0 ? errno : 0; }

// The names in `d` from its start, the dots left out, or "erro <errno>".
std::string Listar(DIR* d) {
  ::rewinddir(d);
  std::vector<std::string> nomes;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) break;
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      nomes.push_back(e->d_name);
  }
  if (errno != 0) return "erro " + std::to_string(errno);
  std::sort(nomes.begin(), nomes.end());
  std::string lista;
  for (const std::string& n : nomes) lista += (lista.empty() ? "" : " ") + n;
  return lista;
}

std::vector<std::string> Nomes(const std::string& pasta) {
  std::vector<std::string> nomes;
  for (const auto& e : std::filesystem::directory_iterator(pasta))
    nomes.push_back(e.path().filename());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// The first `tamanho` bytes, no more: a read past the end would ask the
// share for the file's size first, and fail by that alone.
std::string Ler(int fd, size_t tamanho) {
  char buf[64];
  const ssize_t n = ::pread(fd, buf, std::min(tamanho, sizeof buf), 0);
  return n < 0 ? "erro " + std::to_string(errno) : std::string(buf, n);
}

TEST(CompartilhamentoFalho, PassaCadaOperacaoAOrigem) {
  const std::string dir = Scratch("falho_passa");
  const std::string origem = PathJoin(dir, "origem"), pasta = PathJoin(dir, "pasta");
  const test::CompartilhamentoFalho montagem(origem, pasta);
  if (!montagem.Montado()) GTEST_SKIP() << montagem.Motivo();
  EXPECT_TRUE(FileSystemTypeOf(pasta).starts_with("fuse"));
  const auto em = [&pasta](const char* r) { return PathJoin(pasta, r); };
  const auto na_origem = [&origem](const char* r) { return PathJoin(origem, r); };

  ASSERT_EQ(Erro(::mkdir(em("a").c_str(), 0755)), 0);
  WriteFileBytes(em("a/b.txt"), "conteúdo");
  EXPECT_EQ(ReadFileBytes(na_origem("a/b.txt")), "conteúdo");
  WriteFileBytes(na_origem("a/c.txt"), "irmão");
  EXPECT_EQ(ReadFileBytes(em("a/c.txt")), "irmão");
  EXPECT_EQ(Nomes(em("a")), (std::vector<std::string>{"b.txt", "c.txt"}));

  struct stat pela_montagem {};
  struct stat no_disco {};
  ASSERT_EQ(Erro(::lstat(em("a/b.txt").c_str(), &pela_montagem)), 0);
  ASSERT_EQ(Erro(::lstat(na_origem("a/b.txt").c_str(), &no_disco)), 0);
  EXPECT_EQ(pela_montagem.st_ino, no_disco.st_ino);

  ASSERT_EQ(Erro(::link(em("a/b.txt").c_str(), em("a/l.txt").c_str())), 0);
  ASSERT_EQ(Erro(::lstat(em("a/l.txt").c_str(), &pela_montagem)), 0);
  EXPECT_EQ(pela_montagem.st_ino, no_disco.st_ino);
  EXPECT_EQ(pela_montagem.st_nlink, 2u);

  EXPECT_EQ(Erro(::renameat2(AT_FDCWD, em("a/c.txt").c_str(), AT_FDCWD, em("a/b.txt").c_str(),
                             RENAME_NOREPLACE)),
            EEXIST);
  EXPECT_EQ(ReadFileBytes(na_origem("a/b.txt")), "conteúdo");
  EXPECT_EQ(Erro(::renameat2(AT_FDCWD, em("a/c.txt").c_str(), AT_FDCWD, em("a/d.txt").c_str(),
                             RENAME_NOREPLACE)),
            0);
  EXPECT_EQ(ReadFileBytes(na_origem("a/d.txt")), "irmão");
  // The flags reach the disk (the kernel refuses an existing target by
  // itself).
  ASSERT_EQ(Erro(::renameat2(AT_FDCWD, em("a/d.txt").c_str(), AT_FDCWD, em("a/b.txt").c_str(),
                             RENAME_EXCHANGE)),
            0);
  EXPECT_EQ(ReadFileBytes(na_origem("a/b.txt")), "irmão");
  EXPECT_EQ(ReadFileBytes(na_origem("a/d.txt")), "conteúdo");

  ASSERT_EQ(Erro(::symlink("b.txt", em("a/s").c_str())), 0);
  char alvo[16] = {};
  EXPECT_EQ(::readlink(em("a/s").c_str(), alvo, sizeof alvo - 1), 5);
  EXPECT_STREQ(alvo, "b.txt");
  EXPECT_EQ(ReadFileBytes(em("a/s")), "irmão");

  EXPECT_EQ(Erro(::chmod(em("a/d.txt").c_str(), 0640)), 0);
  EXPECT_EQ(Erro(::truncate(em("a/d.txt").c_str(), 2)), 0);
  ASSERT_EQ(Erro(::stat(na_origem("a/d.txt").c_str(), &no_disco)), 0);
  EXPECT_EQ(no_disco.st_mode & 07777, 0640u);
  EXPECT_EQ(no_disco.st_size, 2);
  struct statvfs fs {};
  EXPECT_EQ(Erro(::statvfs(pasta.c_str(), &fs)), 0);

  // A removed file open still reads, and leaves no name behind.
  const int fd = ::open(em("a/d.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  for (const char* r : {"a/b.txt", "a/l.txt", "a/d.txt", "a/s"})
    EXPECT_EQ(Erro(::unlink(em(r).c_str())), 0) << r;
  EXPECT_EQ(Nomes(em("a")), std::vector<std::string>{});
  EXPECT_EQ(Ler(fd, 2), "co");
  ::close(fd);
  EXPECT_EQ(Erro(::rmdir(em("a").c_str())), 0);
  EXPECT_FALSE(FileExists(na_origem("a")));
}

// Each call the kernel makes is counted, from the mount or the last zeroing:
// one per look at an open file, one for an attribute the share has no
// operation for, a flush and a release for a close, more for a path the
// deeper it lies.
TEST(CompartilhamentoFalho, ContaCadaChamada) {
  const std::string dir = Scratch("falho_conta");
  const std::string origem = PathJoin(dir, "origem"), pasta = PathJoin(dir, "pasta");
  test::CompartilhamentoFalho montagem(origem, pasta);
  if (!montagem.Montado()) GTEST_SKIP() << montagem.Motivo();
  ASSERT_TRUE(ForceDirectories(PathJoin(origem, "a/b/c")));
  WriteFileBytes(PathJoin(origem, "a/b/c/d.txt"), "x");
  WriteFileBytes(PathJoin(origem, "e.txt"), "x");
  const int fd = ::open(PathJoin(pasta, "e.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << std::strerror(errno);

  montagem.ZerarChamadas();
  EXPECT_EQ(montagem.Chamadas(), 0u);
  struct stat st {};
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Erro(::fstat(fd, &st)), 0);
  EXPECT_EQ(montagem.Chamadas(), 10u);
  // An attribute the share has no operation for is still a call to it,
  // after the look at the file's modes that allows it.
  montagem.ZerarChamadas();
  char valor[16];
  EXPECT_LT(::fgetxattr(fd, "user.vorn", valor, sizeof valor), 0);
  EXPECT_EQ(montagem.Chamadas(), 2u);
  // A close: its flush, then its release, which the kernel sends after.
  montagem.ZerarChamadas();
  ::close(fd);
  const auto ate = std::chrono::steady_clock::now() + test::CompartilhamentoFalho::kGuarda;
  while (montagem.Chamadas() < 2 && std::chrono::steady_clock::now() < ate) ::usleep(1000);
  EXPECT_EQ(montagem.Chamadas(), 2u);

  const auto chamadas_de = [&](const char* relativo) {
    montagem.ZerarChamadas();
    EXPECT_EQ(Erro(::stat(PathJoin(pasta, relativo).c_str(), &st)), 0) << relativo;
    return montagem.Chamadas();
  };
  const uint64_t raso = chamadas_de("e.txt");
  EXPECT_GE(raso, 1u);
  EXPECT_GE(chamadas_de("a/b/c/d.txt"), raso + 3);
}

// A share whose server rebooted: every call fails, on any path and on what
// was open before, and works again after it came back, the fds opened before
// included. Each errno several times over.
TEST(CompartilhamentoFalho, FalharTudoFalhaCadaChamadaEVolta) {
  const std::string dir = Scratch("falho_tudo");
  const std::string origem = PathJoin(dir, "origem"), pasta = PathJoin(dir, "pasta");
  test::CompartilhamentoFalho montagem(origem, pasta);
  if (!montagem.Montado()) GTEST_SKIP() << montagem.Motivo();
  ASSERT_TRUE(ForceDirectories(PathJoin(origem, "a")));
  WriteFileBytes(PathJoin(origem, "a/b.txt"), "antes");
  const std::string arquivo = PathJoin(pasta, "a/b.txt");
  const int fd = ::open(arquivo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  DIR* aberta = ::opendir(PathJoin(pasta, "a").c_str());
  ASSERT_NE(aberta, nullptr) << std::strerror(errno);
  int a_fechar = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(a_fechar, 0) << std::strerror(errno);

  for (const int erro : {EIO, EHOSTDOWN, ENOTCONN, ETIMEDOUT, ESTALE, EACCES}) {
    for (int vez = 0; vez < 10; ++vez) {
      SCOPED_TRACE(std::string(std::strerror(erro)) + ", vez " + std::to_string(vez));
      montagem.FalharTudo(erro);
      struct stat st {};
      EXPECT_EQ(Erro(::stat(pasta.c_str(), &st)), erro) << "stat da raiz";
      EXPECT_EQ(Erro(::stat(arquivo.c_str(), &st)), erro) << "stat";
      const int outro = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
      EXPECT_EQ(Erro(outro), erro) << "open";
      if (outro >= 0) ::close(outro);
      DIR* d = ::opendir(pasta.c_str());
      EXPECT_EQ(d == nullptr ? errno : 0, erro) << "opendir";
      if (d != nullptr) ::closedir(d);
      EXPECT_EQ(Listar(aberta), "erro " + std::to_string(erro)) << "readdir na pasta aberta antes";
      EXPECT_EQ(Ler(fd, 5), "erro " + std::to_string(erro)) << "read no fd aberto antes";
      EXPECT_EQ(Erro(::pwrite(fd, "x", 1, 0)), erro) << "write no fd aberto antes";
      EXPECT_EQ(Erro(::fsync(fd)), erro) << "fsync";
      EXPECT_EQ(Erro(::fsync(::dirfd(aberta))), erro) << "fsync da pasta";
      EXPECT_EQ(Erro(::close(a_fechar)), erro) << "close de um fd aberto antes";

      montagem.Restaurar();
      EXPECT_EQ(Erro(::stat(pasta.c_str(), &st)), 0) << "stat da raiz";
      EXPECT_EQ(Erro(::stat(arquivo.c_str(), &st)), 0) << "stat";
      EXPECT_EQ(ReadFileBytes(arquivo), "antes");
      EXPECT_EQ(Ler(fd, 5), "antes") << "read no fd aberto antes";
      EXPECT_EQ(Listar(aberta), "b.txt") << "readdir na pasta aberta antes";
      EXPECT_EQ(Nomes(pasta), (std::vector<std::string>{"a"}));
      a_fechar = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(a_fechar, 0) << std::strerror(errno);
    }
  }
  ::closedir(aberta);
  EXPECT_EQ(Erro(::close(a_fechar)), 0);
  EXPECT_EQ(Erro(::close(fd)), 0);
}

// One entry fails, on its name and on what was open before; its sibling,
// its folder and the root work.
TEST(CompartilhamentoFalho, FalharArquivoFalhaSoAquele) {
  const std::string dir = Scratch("falho_arquivo");
  const std::string origem = PathJoin(dir, "origem"), pasta = PathJoin(dir, "pasta");
  test::CompartilhamentoFalho montagem(origem, pasta);
  if (!montagem.Montado()) GTEST_SKIP() << montagem.Motivo();
  ASSERT_TRUE(ForceDirectories(PathJoin(origem, "a")));
  WriteFileBytes(PathJoin(origem, "a/b.txt"), "falha");
  WriteFileBytes(PathJoin(origem, "a/c.txt"), "irmão");
  const std::string b = PathJoin(pasta, "a/b.txt"), c = PathJoin(pasta, "a/c.txt");
  const int fd_b = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
  const int fd_c = ::open(c.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd_b, 0) << std::strerror(errno);
  ASSERT_GE(fd_c, 0) << std::strerror(errno);

  for (const int erro : {EIO, EHOSTDOWN}) {
    for (int vez = 0; vez < 10; ++vez) {
      SCOPED_TRACE(std::string(std::strerror(erro)) + ", vez " + std::to_string(vez));
      montagem.FalharArquivo("a/b.txt", erro);
      struct stat st {};
      EXPECT_EQ(Erro(::stat(b.c_str(), &st)), erro) << "stat";
      EXPECT_EQ(Erro(::open(b.c_str(), O_RDONLY | O_CLOEXEC)), erro) << "open";
      EXPECT_EQ(Ler(fd_b, 5), "erro " + std::to_string(erro)) << "read no fd aberto antes";
      EXPECT_EQ(Erro(::unlink(b.c_str())), erro) << "unlink";
      EXPECT_EQ(Erro(::rename(c.c_str(), b.c_str())), erro) << "rename para ele";
      EXPECT_EQ(Erro(::rename(b.c_str(), c.c_str())), erro) << "rename dele";

      EXPECT_EQ(Erro(::stat(c.c_str(), &st)), 0) << "stat do irmão";
      EXPECT_EQ(ReadFileBytes(c), "irmão");
      EXPECT_EQ(Ler(fd_c, 6), "irmão");
      EXPECT_EQ(Nomes(PathJoin(pasta, "a")), (std::vector<std::string>{"b.txt", "c.txt"}));
      EXPECT_EQ(Erro(::stat(pasta.c_str(), &st)), 0) << "stat da raiz";

      // Another entry at once, by a text of the same size.
      montagem.FalharArquivo("a/c.txt", erro);
      EXPECT_EQ(Erro(::stat(c.c_str(), &st)), erro) << "stat do irmão";
      EXPECT_EQ(Erro(::stat(b.c_str(), &st)), 0) << "stat";

      montagem.Restaurar();
      EXPECT_EQ(Erro(::stat(b.c_str(), &st)), 0) << "stat";
      EXPECT_EQ(ReadFileBytes(b), "falha");
      EXPECT_EQ(Ler(fd_b, 5), "falha") << "read no fd aberto antes";
    }
  }
  ::close(fd_b);
  ::close(fd_c);
}

// Only the named folder's sync fails ("." the root's); the others' and a
// file's work. Without a name, every folder's fails.
TEST(CompartilhamentoFalho, FalharSincroniaDaPastaFalhaSoAquela) {
  const std::string dir = Scratch("falho_sincronia");
  const std::string origem = PathJoin(dir, "origem"), pasta = PathJoin(dir, "pasta");
  test::CompartilhamentoFalho montagem(origem, pasta);
  if (!montagem.Montado()) GTEST_SKIP() << montagem.Motivo();
  ASSERT_TRUE(ForceDirectories(PathJoin(origem, "a/b")));
  WriteFileBytes(PathJoin(origem, "a/c.txt"), "c");
  // The errno of a sync of `relativo`, 0 when it worked.
  const auto sincronia = [&](const char* relativo) {
    const int fd = ::open(PathJoin(pasta, relativo).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int erro = Erro(::fsync(fd));
    ::close(fd);
    return erro;
  };
  struct Case {
    const char* nome;
    std::function<void()> falhar;
    std::vector<const char*> falham;
  };
  const Case cases[] = {
      {"a folder", [&] { montagem.FalharSincroniaDaPasta("a", EIO); }, {"a"}},
      {"the root", [&] { montagem.FalharSincroniaDaPasta(".", EIO); }, {"."}},
      {"every folder", [&] { montagem.FalharSincroniaDePastas(EIO); }, {".", "a", "a/b"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    k.falhar();
    for (const char* relativo : {".", "a", "a/b", "a/c.txt"}) {
      const bool falha = std::find_if(k.falham.begin(), k.falham.end(), [&](const char* f) {
                           return std::strcmp(f, relativo) == 0;
                         }) != k.falham.end();
      EXPECT_EQ(sincronia(relativo), falha ? EIO : 0) << relativo;
    }
    montagem.Restaurar();
    EXPECT_EQ(sincronia(k.falham.front()), 0);
  }
}

// The kernel checks modes for users other than root, and what such a user
// makes is that user's, as on a disk.
TEST(CompartilhamentoFalho, OutroUsuarioComoNumDisco) {
  const std::string dir = Scratch("falho_usuario");
  const std::string origem = PathJoin(dir, "origem"), pasta = PathJoin(dir, "pasta");
  const test::CompartilhamentoFalho montagem(origem, pasta);
  if (!montagem.Montado()) GTEST_SKIP() << montagem.Motivo();
  ASSERT_EQ(Erro(::chmod(origem.c_str(), 0777)), 0);
  WriteFileBytes(PathJoin(origem, "segredo"), "só do root");
  ASSERT_EQ(Erro(::chmod(PathJoin(origem, "segredo").c_str(), 0600)), 0);

  EXPECT_TRUE(test::CriarComo(test::kOutroUsuario, PathJoin(pasta, "dele")));
  struct stat st {};
  ASSERT_EQ(Erro(::stat(PathJoin(origem, "dele").c_str(), &st)), 0);
  EXPECT_EQ(st.st_uid, test::kOutroUsuario);

  const std::string segredo = PathJoin(pasta, "segredo");
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = test::TornarSe(test::kOutroUsuario) ? ::open(segredo.c_str(), O_RDONLY) : 0;
    _exit(fd < 0 && errno == EACCES ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "o outro usuário leu o segredo";
}

// What the share's client keeps of a change another machine makes on the
// server (a file made in a folder, another removed): by default nothing;
// with `cache`, the folder's attributes and a name looked up before, which
// a forced statx passes by; with `tempos_fixos`, nothing, but the folder
// keeps its times and size. A listing shows the new name in every case.
TEST(CompartilhamentoFalho, OpcoesDizemOQueOClienteGuarda) {
  struct Case {
    const char* o_que;
    test::CompartilhamentoFalho::Opcoes opcoes;
    bool fstat_ve;        // the folder's new mtime, by fstat
    bool forcado_ve;      // by statx with AT_STATX_FORCE_SYNC
    bool removido_visto;  // the removed name, by stat of its path
  };
  const Case cases[] = {
      {"nada guardado", {}, true, true, false},
      {"atributos e nomes guardados 30 s", {.cache = true}, false, true, true},
      {"tempos fixos", {.tempos_fixos = true}, false, false, false},
  };
  const std::string dir = Scratch("falho_opcoes");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.o_que);
    const std::string origem = PathJoin(dir, "origem" + std::to_string(++n));
    const std::string pasta = PathJoin(dir, "pasta");
    ASSERT_TRUE(ForceDirectories(PathJoin(origem, "g")));
    WriteFileBytes(PathJoin(origem, "g/velho.txt"), "x");
    // Long before the change: any clock tick tells them apart.
    const timespec antigo[2] = {{1577836800, 0}, {1577836800, 0}};
    ASSERT_EQ(Erro(::utimensat(AT_FDCWD, PathJoin(origem, "g").c_str(), antigo, 0)), 0);
    const test::CompartilhamentoFalho montagem(origem, pasta, c.opcoes);
    if (!montagem.Montado()) GTEST_SKIP() << montagem.Motivo();
    const int fd = ::open(PathJoin(pasta, "g").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    DIR* d = ::fdopendir(fd);
    ASSERT_NE(d, nullptr);
    // Listed first: a listing makes the next fstat ask again (for atime).
    EXPECT_EQ(Listar(d), "velho.txt");
    struct stat st {};
    ASSERT_EQ(Erro(::fstat(fd, &st)), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, antigo[1].tv_sec);
    ASSERT_EQ(Erro(::stat(PathJoin(pasta, "g/velho.txt").c_str(), &st)), 0);

    WriteFileBytes(PathJoin(origem, "g/novo.txt"), "x");
    ASSERT_EQ(Erro(::unlink(PathJoin(origem, "g/velho.txt").c_str())), 0);
    ASSERT_EQ(Erro(::fstat(fd, &st)), 0);
    EXPECT_EQ(st.st_mtim.tv_sec != antigo[1].tv_sec, c.fstat_ve);
    struct statx sx {};
    ASSERT_EQ(Erro(::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_MTIME, &sx)), 0);
    EXPECT_EQ(sx.stx_mtime.tv_sec != antigo[1].tv_sec, c.forcado_ve);
    EXPECT_EQ(Erro(::stat(PathJoin(pasta, "g/velho.txt").c_str(), &st)) == 0, c.removido_visto);
    EXPECT_EQ(Listar(d), "novo.txt");
    ::closedir(d);
  }
}

// Let go (umount -l): its place is free for another mount, and its daemon
// still answers an fd opened before, until the object goes.
TEST(CompartilhamentoFalho, SoltoRespondeAoQueFicouAberto) {
  const std::string dir = Scratch("falho_solto");
  const std::string pasta = PathJoin(dir, "pasta");
  ASSERT_TRUE(ForceDirectories(PathJoin(dir, "origem")));
  ASSERT_TRUE(ForceDirectories(PathJoin(dir, "outra")));
  WriteFileBytes(PathJoin(dir, "origem/x.txt"), "antigo");
  WriteFileBytes(PathJoin(dir, "outra/x.txt"), "novo");
  {
    test::CompartilhamentoFalho antiga(PathJoin(dir, "origem"), pasta);
    if (!antiga.Montado()) GTEST_SKIP() << antiga.Motivo();
    const int fd = ::open(PathJoin(pasta, "x.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_TRUE(antiga.Soltar());
    EXPECT_FALSE(FileSystemTypeOf(pasta).starts_with("fuse"));
    EXPECT_EQ(Ler(fd, 6), "antigo");
    {
      const test::CompartilhamentoFalho nova(PathJoin(dir, "outra"), pasta);
      ASSERT_TRUE(nova.Montado()) << nova.Motivo();
      EXPECT_EQ(ReadFileBytes(PathJoin(pasta, "x.txt")), "novo");
      EXPECT_EQ(Ler(fd, 6), "antigo");
    }
    ::close(fd);
  }
  EXPECT_FALSE(FileSystemTypeOf(pasta).starts_with("fuse"));
  EXPECT_EQ(Erro(::waitpid(-1, nullptr, WNOHANG)), ECHILD) << "o daemon não foi colhido";
}

// Gone with the object, daemon reaped, even with an fd still open on it,
// which then fails at once.
TEST(CompartilhamentoFalho, DesmontadoAoFimComFdAberto) {
  const std::string dir = Scratch("falho_fim");
  const std::string origem = PathJoin(dir, "origem"), pasta = PathJoin(dir, "pasta");
  ASSERT_TRUE(ForceDirectories(origem));
  WriteFileBytes(PathJoin(origem, "x.txt"), "x");
  int fd = -1;
  {
    const test::CompartilhamentoFalho montagem(origem, pasta);
    if (!montagem.Montado()) GTEST_SKIP() << montagem.Motivo();
    fd = ::open(PathJoin(pasta, "x.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(Ler(fd, 1), "x");
  }
  EXPECT_EQ(Ler(fd, 1), "erro " + std::to_string(ENOTCONN));
  ::close(fd);
  EXPECT_FALSE(FileSystemTypeOf(pasta).starts_with("fuse"));
  EXPECT_FALSE(FileExists(PathJoin(pasta, "x.txt")));
  EXPECT_EQ(Erro(::waitpid(-1, nullptr, WNOHANG)), ECHILD) << "o daemon não foi colhido";
  EXPECT_FALSE(FileExists(pasta + ".falha"));
}

// A mount that cannot be made says why and leaves nothing running.
TEST(CompartilhamentoFalho, OrigemQueNaoEPastaDizPorque) {
  const std::string dir = Scratch("falho_sem_origem");
  const std::string origem = PathJoin(dir, "arquivo"), pasta = PathJoin(dir, "pasta");
  WriteFileBytes(origem, "não é pasta");
  {
    const test::CompartilhamentoFalho montagem(origem, pasta);
    EXPECT_FALSE(montagem.Montado());
    if (montagem.Motivo().find("FUSE não pode") != std::string::npos)
      GTEST_SKIP() << montagem.Motivo();
    EXPECT_NE(montagem.Motivo().find("não é uma pasta"), std::string::npos) << montagem.Motivo();
  }
  EXPECT_FALSE(FileSystemTypeOf(pasta).starts_with("fuse"));
  EXPECT_EQ(Erro(::waitpid(-1, nullptr, WNOHANG)), ECHILD);
}

}  // namespace
}  // namespace vorn
