// A share for the tests that goes away and comes back: a FUSE file system
// that does every operation on `origem`, unless the control file says that
// operations fail, all of them or those on one entry.
//
//   vorn_compartilhamento_falho [--cache] [--tempos-fixos] <origem> <ponto>
//                               <arquivo-de-controle> [contagem]
//
// With --cache the kernel keeps attributes and names 30 s, as a client that
// caches them does (NFS's acdirmin, FUSE's attr_timeout): a change made on
// `origem` by another machine goes unseen through them meanwhile. With
// --tempos-fixos a folder keeps the times and size it had when first looked
// at, as a share whose folders' times do not change on a create.
//
// The control file holds nothing (or is missing): everything works;
// "tudo <errno>": every operation fails with that errno; "arquivo
// <relative/path> <errno>": the operations on that entry fail; "escrita
// <errno>": writes, syncs, renames and removals fail, and a file is still
// made and opened, as on a server stopped in the middle of a write; "pastas
// <errno>": only a folder's sync fails, as on a file system that does not
// sync folders (EINVAL) or whose server fails that alone; "pastas
// <relative/path> <errno>": only that folder's sync fails ("." for the
// root). A first line
// "atraso <ms>" makes every operation take that long first, as on a slow
// share. It is read again whenever its inode, size or mtime changes. The file
// `contagem`, when given, holds a count of the calls the kernel made, each
// request it sent that waits for an answer, those this file system has no
// operation for included (a native 64-bit number at its start, shared
// through mmap: whoever maps it reads the count or sets it to zero). Prints
// "montado" on its stdout once mounted; then stdout and stderr go to
// /dev/null. Runs until unmounted or stopped (SIGTERM, SIGINT, SIGHUP).
// With VORN_COMPARTILHAMENTO_REGISTRO naming a file, each call is also
// appended to it as a line, "<operation> <path>".

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>

namespace {

std::string origem;            // absolute, without a trailing slash
std::string controle;          // absolute
bool cache = false;            // --cache
bool tempos_fixos = false;     // --tempos-fixos
uint64_t* contagem = nullptr;  // mapped from the count file, when given
int registro = -1;             // VORN_COMPARTILHAMENTO_REGISTRO, when set

// One line a call, "<operation> <path>", for a look at where a run's calls
// go: appended whole, so that lines of calls answered at once never mix.
void Registrar(const char* operacao, const char* p) {
  if (registro < 0) return;
  std::string linha = operacao;
  linha += ' ';
  linha += p == nullptr ? "(aberto)" : p;
  linha += '\n';
  (void)!::write(registro, linha.data(), linha.size());
}

struct Falha {
  bool tudo = false;
  bool escrita = false;
  bool pastas = false;
  std::string pasta;     // with `pastas`: the one folder whose sync fails
  std::string relativo;  // when not everything fails; empty: nothing does
  int erro = 0;
  int atraso_ms = 0;
};

std::mutex mutex_controle;
bool lido = false;
struct stat visto {};
Falha falha_lida;

// What the control file says; an unreadable or malformed one says nothing
// fails (and the daemon says why on stderr until it is mounted).
Falha Ler(int fd) {
  std::string texto;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) texto.append(buf, n);
  int atraso_ms = 0;
  if (texto.starts_with("atraso ")) {
    const size_t fim = texto.find('\n');
    const std::string linha = texto.substr(7, fim == std::string::npos ? fim : fim - 7);
    std::from_chars(linha.data(), linha.data() + linha.size(), atraso_ms);
    texto.erase(0, fim == std::string::npos ? texto.size() : fim + 1);
  }
  while (!texto.empty() && (texto.back() == '\n' || texto.back() == ' ')) texto.pop_back();
  Falha f;
  f.atraso_ms = atraso_ms;
  if (texto.empty()) return f;
  const size_t espaco = texto.rfind(' ');
  std::string_view tipo;
  if (espaco != std::string::npos) {
    const char* fim = texto.data() + texto.size();
    // The kernel takes errors below 512 alone; any other would leave the
    // caller waiting for an answer that never comes.
    if (std::from_chars(texto.data() + espaco + 1, fim, f.erro).ptr != fim || f.erro < 1 ||
        f.erro > 511)
      f.erro = 0;
    tipo = std::string_view(texto).substr(0, espaco);
  }
  if (f.erro != 0 && tipo == "tudo") {
    f.tudo = true;
    return f;
  }
  if (f.erro != 0 && tipo == "escrita") {
    f.escrita = true;
    return f;
  }
  if (f.erro != 0 && (tipo == "pastas" || tipo.starts_with("pastas "))) {
    f.pastas = true;
    tipo.remove_prefix(std::min(tipo.size(), std::string_view("pastas ").size()));
    while (tipo.starts_with('/')) tipo.remove_prefix(1);
    f.pasta = tipo;
    return f;
  }
  if (f.erro != 0 && tipo.starts_with("arquivo ")) {
    tipo.remove_prefix(8);
    while (tipo.starts_with('/')) tipo.remove_prefix(1);
    f.relativo = tipo;
    if (!f.relativo.empty()) return f;
  }
  std::fprintf(stderr, "compartilhamento_falho: controle inválido: %s\n", texto.c_str());
  Falha nada;
  nada.atraso_ms = atraso_ms;
  return nada;
}

// What the control file says now; `st` is what it is.
Falha Lida(const struct stat& st) {
  std::lock_guard<std::mutex> trava(mutex_controle);
  if (!lido || st.st_dev != visto.st_dev || st.st_ino != visto.st_ino ||
      st.st_size != visto.st_size || st.st_mtim.tv_sec != visto.st_mtim.tv_sec ||
      st.st_mtim.tv_nsec != visto.st_mtim.tv_nsec) {
    // Known by what the open file is: it may be replaced right after the stat.
    const int fd = ::open(controle.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    lido = ::fstat(fd, &visto) == 0;
    falha_lida = Ler(fd);
    ::close(fd);
  }
  return falha_lida;
}

// What the control file says, once the delay it asks is over. Called once
// per call of the kernel.
Falha Atual() {
  struct stat st {};
  if (::stat(controle.c_str(), &st) != 0) return {};
  const Falha f = Lida(st);
  if (f.atraso_ms > 0) ::usleep(static_cast<useconds_t>(f.atraso_ms) * 1000);
  return f;
}

// 0, or minus the errno the operation on these paths fails with, as `f`
// says. A path is null for an open file no longer named.
int Falhou(const Falha& f, std::initializer_list<const char*> caminhos) {
  if (f.tudo) return -f.erro;
  if (f.relativo.empty()) return 0;
  for (const char* c : caminhos) {
    if (c == nullptr) continue;
    while (*c == '/') ++c;
    if (f.relativo == c) return -f.erro;
  }
  return 0;
}

int Falhou(std::initializer_list<const char*> caminhos) { return Falhou(Atual(), caminhos); }

// Falhou for an operation that changes what a file holds or where it is.
int FalhouAEscrita(std::initializer_list<const char*> caminhos) {
  const Falha f = Atual();
  if (f.escrita) return -f.erro;
  return Falhou(f, caminhos);
}

std::string Real(const char* caminho) { return origem + caminho; }
int Resultado(int r) { return r < 0 ? -errno : 0; }

// What the caller makes is the caller's, as on a disk.
int DoCaller(const std::string& real) {
  const fuse_context* c = fuse_get_context();
  return Resultado(::lchown(real.c_str(), c->uid, c->gid));
}

void* Init(fuse_conn_info*, fuse_config* cfg) {
  // Nothing kept by the kernel, so that a failure shows at the next call
  // (but what --cache keeps); inode numbers as the disk has them; a removed
  // open file gone at once.
  cfg->entry_timeout = cache ? 30 : 0;
  cfg->attr_timeout = cache ? 30 : 0;
  cfg->negative_timeout = 0;
  cfg->direct_io = 1;
  cfg->kernel_cache = 0;
  cfg->auto_cache = 0;
  cfg->use_ino = 1;
  cfg->hard_remove = 1;
  cfg->nullpath_ok = 0;
  return nullptr;
}

// With --tempos-fixos, a folder's times and size as first seen, by inode.
std::mutex mutex_pastas;
std::map<ino_t, struct stat> pastas_vistas;

int Fixado(int r, struct stat* st) {
  if (r != 0 || !tempos_fixos || !S_ISDIR(st->st_mode)) return r;
  std::lock_guard<std::mutex> trava(mutex_pastas);
  const struct stat& visto = pastas_vistas.try_emplace(st->st_ino, *st).first->second;
  st->st_mtim = visto.st_mtim;
  st->st_ctim = visto.st_ctim;
  st->st_size = visto.st_size;
  return r;
}

int Getattr(const char* p, struct stat* st, fuse_file_info* fi) {
  Registrar("getattr", p);
  if (const int e = Falhou({p})) return e;
  if (p == nullptr && fi != nullptr)
    return Fixado(Resultado(::fstat(static_cast<int>(fi->fh), st)), st);
  return Fixado(Resultado(::lstat(Real(p).c_str(), st)), st);
}

int Readlink(const char* p, char* buf, size_t tamanho) {
  Registrar("readlink", p);
  if (const int e = Falhou({p})) return e;
  const ssize_t n = ::readlink(Real(p).c_str(), buf, tamanho - 1);
  if (n < 0) return -errno;
  buf[n] = '\0';
  return 0;
}

int Mkdir(const char* p, mode_t modo) {
  Registrar("mkdir", p);
  if (const int e = Falhou({p})) return e;
  if (::mkdir(Real(p).c_str(), modo) != 0) return -errno;
  return DoCaller(Real(p));
}

int Unlink(const char* p) {
  Registrar("unlink", p);
  if (const int e = FalhouAEscrita({p})) return e;
  return Resultado(::unlink(Real(p).c_str()));
}

int Rmdir(const char* p) {
  Registrar("rmdir", p);
  if (const int e = Falhou({p})) return e;
  return Resultado(::rmdir(Real(p).c_str()));
}

int Symlink(const char* alvo, const char* p) {
  Registrar("symlink", p);
  if (const int e = Falhou({p})) return e;
  if (::symlink(alvo, Real(p).c_str()) != 0) return -errno;
  return DoCaller(Real(p));
}

int Rename(const char* de, const char* para, unsigned int flags) {
  Registrar("rename", de);
  if (const int e = FalhouAEscrita({de, para})) return e;
  return Resultado(::renameat2(AT_FDCWD, Real(de).c_str(), AT_FDCWD, Real(para).c_str(), flags));
}

int Link(const char* de, const char* para) {
  Registrar("link", de);
  if (const int e = Falhou({de, para})) return e;
  return Resultado(::link(Real(de).c_str(), Real(para).c_str()));
}

int Chmod(const char* p, mode_t modo, fuse_file_info* fi) {
  Registrar("chmod", p);
  if (const int e = Falhou({p})) return e;
  if (p == nullptr && fi != nullptr) return Resultado(::fchmod(static_cast<int>(fi->fh), modo));
  return Resultado(::chmod(Real(p).c_str(), modo));
}

int Chown(const char* p, uid_t dono, gid_t grupo, fuse_file_info* fi) {
  Registrar("chown", p);
  if (const int e = Falhou({p})) return e;
  if (p == nullptr && fi != nullptr)
    return Resultado(::fchown(static_cast<int>(fi->fh), dono, grupo));
  return Resultado(::lchown(Real(p).c_str(), dono, grupo));
}

int Truncate(const char* p, off_t tamanho, fuse_file_info* fi) {
  Registrar("truncate", p);
  if (const int e = FalhouAEscrita({p})) return e;
  if (fi != nullptr) return Resultado(::ftruncate(static_cast<int>(fi->fh), tamanho));
  return Resultado(::truncate(Real(p).c_str(), tamanho));
}

int Utimens(const char* p, const struct timespec tempos[2], fuse_file_info* fi) {
  Registrar("utimens", p);
  if (const int e = Falhou({p})) return e;
  if (p == nullptr && fi != nullptr) return Resultado(::futimens(static_cast<int>(fi->fh), tempos));
  return Resultado(::utimensat(AT_FDCWD, Real(p).c_str(), tempos, AT_SYMLINK_NOFOLLOW));
}

int Open(const char* p, fuse_file_info* fi) {
  Registrar("open", p);
  if (const int e = Falhou({p})) return e;
  const int fd = ::open(Real(p).c_str(), fi->flags | O_CLOEXEC);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Create(const char* p, mode_t modo, fuse_file_info* fi) {
  Registrar("create", p);
  if (const int e = Falhou({p})) return e;
  const int fd = ::open(Real(p).c_str(), fi->flags | O_CREAT | O_CLOEXEC, modo);
  if (fd < 0) return -errno;
  const fuse_context* c = fuse_get_context();
  if (::fchown(fd, c->uid, c->gid) != 0) {
    const int erro = errno;
    ::close(fd);
    return -erro;
  }
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Read(const char* p, char* buf, size_t tamanho, off_t pos, fuse_file_info* fi) {
  Registrar("read", p);
  if (const int e = Falhou({p})) return e;
  const ssize_t n = ::pread(static_cast<int>(fi->fh), buf, tamanho, pos);
  return n < 0 ? -errno : static_cast<int>(n);
}

int Write(const char* p, const char* buf, size_t tamanho, off_t pos, fuse_file_info* fi) {
  Registrar("write", p);
  if (const int e = FalhouAEscrita({p})) return e;
  const ssize_t n = ::pwrite(static_cast<int>(fi->fh), buf, tamanho, pos);
  return n < 0 ? -errno : static_cast<int>(n);
}

int Statfs(const char* p, struct statvfs* st) {
  Registrar("statfs", p);
  if (const int e = Falhou({p})) return e;
  return Resultado(::statvfs(Real(p).c_str(), st));
}

int Flush(const char* p, fuse_file_info*) {
  Registrar("flush", p);
  return Falhou({p});
}

int Release(const char* p, fuse_file_info* fi) {
  Registrar("release", p);
  ::close(static_cast<int>(fi->fh));
  return Falhou({p});
}

int Fsync(const char* p, int so_dados, fuse_file_info* fi) {
  Registrar("fsync", p);
  if (const int e = FalhouAEscrita({p})) return e;
  const int fd = static_cast<int>(fi->fh);
  return Resultado(so_dados ? ::fdatasync(fd) : ::fsync(fd));
}

DIR* Pasta(fuse_file_info* fi) { return reinterpret_cast<DIR*>(static_cast<uintptr_t>(fi->fh)); }

int Opendir(const char* p, fuse_file_info* fi) {
  Registrar("opendir", p);
  if (const int e = Falhou({p})) return e;
  DIR* d = ::opendir(Real(p).c_str());
  if (d == nullptr) return -errno;
  fi->fh = reinterpret_cast<uintptr_t>(d);
  return 0;
}

int Readdir(const char* p, void* buf, fuse_fill_dir_t encher, off_t, fuse_file_info* fi,
            fuse_readdir_flags) {
  Registrar("readdir", p);
  if (const int e = Falhou({p})) return e;
  DIR* d = Pasta(fi);
  ::rewinddir(d);
  for (;;) {
    errno = 0;
    const dirent* ent = ::readdir(d);
    if (ent == nullptr) return -errno;
    struct stat st {};
    st.st_ino = ent->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(ent->d_type));
    if (encher(buf, ent->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) return 0;
  }
}

int Releasedir(const char* p, fuse_file_info* fi) {
  Registrar("releasedir", p);
  ::closedir(Pasta(fi));
  return Falhou({p});
}

int Fsyncdir(const char* p, int so_dados, fuse_file_info* fi) {
  Registrar("fsyncdir", p);
  const Falha f = Atual();
  if (const int e = Falhou(f, {p})) return e;
  if (f.pastas) {
    while (p != nullptr && *p == '/') ++p;
    // "." names the root.
    if (f.pasta.empty() || (p != nullptr && f.pasta == (*p == '\0' ? "." : p))) return -f.erro;
  }
  const int fd = ::dirfd(Pasta(fi));
  return Resultado(so_dados ? ::fdatasync(fd) : ::fsync(fd));
}

int Access(const char* p, int modo) {
  Registrar("access", p);
  if (const int e = Falhou({p})) return e;
  return Resultado(::access(Real(p).c_str(), modo));
}

// Each request as the kernel sent it, counted as it is read: a getxattr
// answered without an operation of this file system, a flush and a release
// are calls of the share as any other. A forget or an interrupt waits for no
// answer.
ssize_t LerPedido(int fd, void* buf, size_t tamanho, void*) {
  const ssize_t n = ::read(fd, buf, tamanho);
  fuse_in_header pedido{};
  if (contagem == nullptr || n < static_cast<ssize_t>(sizeof pedido)) return n;
  std::memcpy(&pedido, buf, sizeof pedido);
  if (pedido.opcode != FUSE_FORGET && pedido.opcode != FUSE_BATCH_FORGET &&
      pedido.opcode != FUSE_INTERRUPT) {
    std::atomic_ref<uint64_t>(*contagem).fetch_add(1);
    // Those this file system has no operation for, by number.
    if (pedido.opcode == FUSE_GETXATTR || pedido.opcode == FUSE_LISTXATTR ||
        pedido.opcode == FUSE_IOCTL || pedido.opcode == FUSE_POLL ||
        pedido.opcode == FUSE_FALLOCATE)
      Registrar(("pedido-" + std::to_string(pedido.opcode)).c_str(), nullptr);
  }
  return n;
}

ssize_t Responder(int fd, iovec* partes, int quantas, void*) {
  return ::writev(fd, partes, quantas);
}

// Mounted here, as root mounts one (libfuse's own mount would read the
// requests itself): the device's descriptor, or -1 with errno.
int Montar(const std::string& ponto) {
  struct stat st {};
  if (::stat(ponto.c_str(), &st) != 0) return -1;
  const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  // The kernel checks modes, for everyone, as it does on a share.
  char dados[160];
  std::snprintf(dados, sizeof dados,
                "fd=%d,rootmode=%o,user_id=%u,group_id=%u,allow_other,default_permissions", fd,
                static_cast<unsigned>(st.st_mode & S_IFMT), static_cast<unsigned>(::getuid()),
                static_cast<unsigned>(::getgid()));
  if (::mount("compartilhamento_falho", ponto.c_str(), "fuse.compartilhamento_falho",
              MS_NOSUID | MS_NODEV, dados) != 0) {
    const int erro = errno;
    ::close(fd);
    errno = erro;
    return -1;
  }
  return fd;
}

// Taken away once the loop is over, unless the kernel ended the mount
// (unmounted, aborted): another may stand at its place by then.
void Desmontar(int fd, const std::string& ponto) {
  pollfd p{fd, 0, 0};
  if (::poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0) return;
  ::umount2(ponto.c_str(), MNT_DETACH);
}

std::string Absoluto(const char* caminho) {
  if (caminho[0] == '/') return caminho;
  char aqui[PATH_MAX];
  return ::getcwd(aqui, sizeof aqui) != nullptr ? std::string(aqui) + "/" + caminho : caminho;
}

}  // namespace

int main(int argc, char** argv) {
  const char* programa = argv[0];
  for (; argc > 1 && std::strncmp(argv[1], "--", 2) == 0; --argc, ++argv) {
    if (std::strcmp(argv[1], "--cache") == 0) {
      cache = true;
    } else if (std::strcmp(argv[1], "--tempos-fixos") == 0) {
      tempos_fixos = true;
    } else {
      std::fprintf(stderr, "compartilhamento_falho: opção desconhecida: %s\n", argv[1]);
      return 2;
    }
  }
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr,
                 "uso: %s [--cache] [--tempos-fixos] <origem> <ponto> <arquivo-de-controle> "
                 "[contagem]\n",
                 programa);
    return 2;
  }
  char* real = ::realpath(argv[1], nullptr);
  struct stat st {};
  if (real == nullptr || ::stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "compartilhamento_falho: a origem %s não é uma pasta\n", argv[1]);
    return 2;
  }
  origem = std::strcmp(real, "/") == 0 ? "" : real;
  std::free(real);
  controle = Absoluto(argv[3]);
  if (argc == 5) {
    // Long enough for the count, or a write to it would fault.
    const int fd = ::open(argv[4], O_RDWR | O_CLOEXEC);
    void* mapa = fd >= 0 && ::ftruncate(fd, sizeof *contagem) == 0
                     ? ::mmap(nullptr, sizeof *contagem, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
    const int erro = errno;
    if (fd >= 0) ::close(fd);
    if (mapa == MAP_FAILED) {
      std::fprintf(stderr, "compartilhamento_falho: a contagem %s: %s\n", argv[4],
                   std::strerror(erro));
      return 2;
    }
    contagem = static_cast<uint64_t*>(mapa);
  }
  if (const char* r = std::getenv("VORN_COMPARTILHAMENTO_REGISTRO"); r != nullptr && *r != '\0')
    registro = ::open(r, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // The kernel already applied the caller's umask.
  ::umask(0);

  fuse_operations ops{};
  ops.init = Init;
  ops.getattr = Getattr;
  ops.readlink = Readlink;
  ops.mkdir = Mkdir;
  ops.unlink = Unlink;
  ops.rmdir = Rmdir;
  ops.symlink = Symlink;
  ops.rename = Rename;
  ops.link = Link;
  ops.chmod = Chmod;
  ops.chown = Chown;
  ops.truncate = Truncate;
  ops.utimens = Utimens;
  ops.open = Open;
  ops.create = Create;
  ops.read = Read;
  ops.write = Write;
  ops.statfs = Statfs;
  ops.flush = Flush;
  ops.release = Release;
  ops.fsync = Fsync;
  ops.opendir = Opendir;
  ops.readdir = Readdir;
  ops.releasedir = Releasedir;
  ops.fsyncdir = Fsyncdir;
  ops.access = Access;

  fuse_args args = FUSE_ARGS_INIT(0, nullptr);
  fuse_opt_add_arg(&args, programa);
  fuse* fs = fuse_new(&args, &ops, sizeof ops, nullptr);
  fuse_opt_free_args(&args);
  if (fs == nullptr) return 1;
  const std::string ponto = Absoluto(argv[2]);
  const int fd = Montar(ponto);
  fuse_session* sessao = fuse_get_session(fs);
  const fuse_custom_io io{
      .writev = Responder, .read = LerPedido, .splice_receive = nullptr, .splice_send = nullptr};
  if (fd < 0) {
    std::fprintf(stderr, "compartilhamento_falho: %s não pôde ser montado: %s\n", ponto.c_str(),
                 std::strerror(errno));
    fuse_destroy(fs);
    return 1;
  }
  if (fuse_session_custom_io(sessao, &io, fd) != 0 || fuse_set_signal_handlers(sessao) != 0) {
    Desmontar(fd, ponto);
    fuse_destroy(fs);
    return 1;
  }
  std::fputs("montado\n", stdout);
  std::fflush(stdout);
  // Whoever waited for the line may stop reading.
  const int nulo = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nulo >= 0) {
    ::dup2(nulo, STDOUT_FILENO);
    ::dup2(nulo, STDERR_FILENO);
    ::close(nulo);
  }
  const int r = fuse_loop_mt(fs, 0);
  fuse_remove_signal_handlers(sessao);
  Desmontar(fd, ponto);
  fuse_destroy(fs);
  return r == 0 ? 0 : 1;
}
