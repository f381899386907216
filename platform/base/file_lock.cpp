#include "platform/base/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/path_walk.h"
#include "platform/base/process_identity.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

// Far more than a holder writes; what a process that finds the lock taken
// reads.
constexpr size_t kMaximoConteudo = 4096;

// What the file holds, up to kMaximoConteudo; `erro` gets the errno of a read
// that failed, when asked.
std::string Conteudo(int fd, int* erro = nullptr) {
  std::string texto;
  char buf[512];
  while (texto.size() < kMaximoConteudo) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(texto.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && erro != nullptr) *erro = errno;
    if (n <= 0) break;
    texto.append(buf, static_cast<size_t>(n));
  }
  return texto;
}

bool Escrever(int fd, const std::string& texto) {
  size_t feito = 0;
  while (feito < texto.size()) {
    const ssize_t n =
        ::pwrite(fd, texto.data() + feito, texto.size() - feito, static_cast<off_t>(feito));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    feito += static_cast<size_t>(n);
  }
  return ::fsync(fd) == 0;
}

// A link at the name is never the file held, wherever it leads.
bool MesmoArquivo(int fd, const std::string& caminho) {
  struct stat held {
  }, named{};
  if (::fstat(fd, &held) != 0 || held.st_nlink == 0) return false;
  if (walk::Lstat(caminho, named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The regular file at `caminho` opened with `flags`, never through a link
// nor blocking: -1 with errno, ELOOP for a link and ENOTSUP for anything
// but a regular file (a socket, a device, whatever its open answers).
int AbrirComum(const std::string& caminho, int flags) {
  const int fd = walk::Open(caminho, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) {
    // What it is counts before why it would not open.
    const int erro = errno == EISDIR ? ENOTSUP : errno;
    struct stat st {};
    errno = erro != ENOENT && erro != ELOOP && walk::Lstat(caminho, st) == 0 &&
                    !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)
                ? ENOTSUP
                : erro;
    return -1;
  }
  struct stat st {};
  const int erro = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : ENOTSUP;
  if (erro == 0) return fd;
  ::close(fd);
  errno = erro;
  return -1;
}

// A lock file this process has just made readable by every user, whatever
// its umask: it holds no secret, and the folder's own user's start must be
// able to ask for its lock once this one is gone (root's start by mistake on
// a service user's folder). Never writable by others. Left as it is where the
// file is another's or the file system keeps its own modes.
void LegivelATodos(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0644)
    (void)::fchmod(fd, 0644);
}

// The lock file at `caminho`, opened as AbrirComum does; made when missing,
// readable by all (LegivelATodos).
int AbrirTrava(const std::string& caminho) {
  for (;;) {
    int fd = AbrirComum(caminho, O_RDWR);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = AbrirComum(caminho, O_RDWR | O_CREAT | O_EXCL);
    if (fd >= 0) {
      LegivelATodos(fd);
      return fd;
    }
    // Made by another meanwhile: opened as it is.
    if (errno != EEXIST) return -1;
  }
}

// AbrirTrava, or, for one another user made that the program may only read
// (root's beside a service's user, another service user's), opened to
// read with `so_leitura` set: its lock tells all the same (flock asks no
// write).
int AbrirTrava(const std::string& caminho, bool& so_leitura) {
  so_leitura = false;
  int fd = AbrirTrava(caminho);
  if (fd < 0 && (errno == EACCES || errno == EPERM)) {
    const int erro = errno;
    fd = AbrirComum(caminho, O_RDONLY);
    so_leitura = fd >= 0;
    // None there, and none may be made: the refusal tells.
    if (fd < 0 && errno == ENOENT) errno = erro;
  }
  return fd;
}

// Takes the lock on `fd` without waiting: 0, or the system's error
// (EWOULDBLOCK when another holds it).
int Travar(int fd) {
  int r = 0;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : errno;
}

[[noreturn]] void Falhou(const std::string& o_que, const std::string& caminho, int erro) {
  throw EFileError(o_que + " \"" + caminho + "\": " + std::strerror(erro));
}

// The program's own lock file put at `caminho`, locked: a new file of this
// process, readable by all (LegivelATodos), its lines written and its lock
// taken before it has the name, then renamed over whatever stands there.
// What was there (a hard link to another user's file, another user's file,
// a stale file of a run that is gone) is never written into, and a start
// that finds the name finds it locked and whole. Its descriptor; raises
// EFileError when it cannot be put there.
int PorTravaPropria(const std::string& caminho) {
  const walk::Place lugar = walk::Locate(caminho, false);
  if (!lugar) throw EFileError(lugar.why(), lugar.error());
  // Never another's: pids repeat. One left by a run killed here is a
  // start's to remove, as the use file's draft is.
  const std::string novo = lugar.name() + "." + ThisProcessIdentity();
  const int fd = ::openat(lugar.folder(), novo.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) Falhou("Não foi possível criar o arquivo de trava", caminho, errno);
  LegivelATodos(fd);
  // Another process may have opened it by its name meanwhile and locked it:
  // then it is not this run's.
  int erro = Travar(fd);
  if (erro == 0) {
    errno = EIO;
    if (!Escrever(fd, LockHolder::OfThisProcess().Text())) erro = errno;
  }
  if (erro == 0 && ::renameat(lugar.folder(), novo.c_str(), lugar.folder(), lugar.at()) != 0)
    erro = errno;
  if (erro != 0) {
    (void)::unlinkat(lugar.folder(), novo.c_str(), 0);
    ::close(fd);
    Falhou("Não foi possível pôr no lugar o arquivo de trava", caminho, erro);
  }
  SyncFolder(ExtractFileDir(caminho));
  return fd;
}

// Who owns the file `fd` is open on.
bool DonoDe(int fd, FileOwner& dono) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  dono = {st.st_uid, st.st_mode, static_cast<unsigned long long>(st.st_dev)};
  return true;
}

// Whether a lock file or claim file at `caminho` so owned is another
// user's: not the program's own record, whatever it says.
bool Alheio(const std::string& caminho, const FileOwner& dono) {
  return !ProgramsOwnRecord(ExtractFileDir(caminho), dono);
}

// What an entry of mode `mode` is, where a file should be, as a message
// says it.
std::string OQueE(unsigned mode) {
  if (S_ISDIR(mode)) return "é uma pasta";
  if (S_ISLNK(mode)) return "é uma ligação";
  return S_ISREG(mode) ? "é um arquivo" : "não é um arquivo comum";
}

// What an entry that is no regular file is, as a message names it in
// brackets.
std::string OQueNaoComum(unsigned mode) {
  struct Tipo {
    unsigned tipo;
    const char* nome;
  };
  static constexpr Tipo kTipos[] = {
      {S_IFSOCK, "é um socket"},     {S_IFIFO, "é um FIFO"},   {S_IFCHR, "é um dispositivo"},
      {S_IFBLK, "é um dispositivo"}, {S_IFDIR, "é uma pasta"}, {S_IFLNK, "é uma ligação"},
  };
  for (const Tipo& t : kTipos)
    if ((mode & S_IFMT) == t.tipo) return t.nome;
  return "é um arquivo especial";
}

// Another user's folder at `caminho`, taken away so that a file can take
// the name: removed when empty, else moved aside in its folder (a rename
// there asks nothing of the folder itself) under a name of its own each
// time, which nobody can have put there beforehand, and synced there with
// the folder of both names before anything takes the old one. Where it
// went, empty when removed; raises EFileError when neither can be done.
std::string AfastarPasta(const std::string& caminho) {
  const walk::Place lugar = walk::Locate(caminho, false);
  if (!lugar) throw EFileError(lugar.why(), lugar.error());
  if (::unlinkat(lugar.folder(), lugar.at(), AT_REMOVEDIR) == 0) return {};
  std::string afastado;
  int erro = 0;
  if (std::string por_que = MoveAsideUnderFreshName(
          caminho, lugar.name() + ".de-outro-" + ThisProcessIdentity(), afastado, erro);
      !por_que.empty())
    throw EFileError(por_que, erro);
  const std::string pasta = ExtractFileDir(caminho);
  if (const int e = SyncFolderError(pasta); e != 0)
    throw EFileError(
        "a gravação na pasta " + pasta + " não pôde ser confirmada (" + std::strerror(e) + ")", e);
  return afastado;
}

// Another user's file at `caminho` (`papel` its role, as a message starts)
// that could not be replaced by the program's own, `e` why: raised as
// EFileNotReplaced, naming it and its owner.
[[noreturn]] void NaoTrocado(const std::string& papel, const std::string& caminho,
                             const std::string& dono, const EFileError& e) {
  throw EFileNotReplaced(papel + caminho + " é de outro usuário (" + dono +
                             "), não do programa, e não pôde ser trocado pelo do programa (" +
                             e.what() + "): remova-o com esse usuário ou com o root",
                         e.ErrorNumber());
}

// Another user's file at `caminho` (`papel` its role, as a message starts)
// replaced by the program's own with `texto`, never through a link (a
// folder there moved aside, `movido` getting where); its owner's name.
// Raises EFileNotReplaced, naming it and its owner, when it cannot be.
std::string Substituir(const std::string& caminho, const std::string& texto,
                       const std::string& papel, std::string& movido) {
  const std::string dono = FileOwnerName(caminho);
  try {
    if (EntryKindOf(caminho) == EntryKind::kFolder) movido = AfastarPasta(caminho);
    WriteFileBytes(caminho, texto, FileMode::kOwn);
  } catch (const EFileError& e) {
    NaoTrocado(papel, caminho, dono, e);
  }
  return dono;
}

// The claim file's text in a file of its own beside it, on disk; its name.
std::string Rascunho(const std::string& claim_path, const std::string& texto) {
  // Never another's, of this machine or another: pids repeat.
  const std::string rascunho = claim_path + "." + ThisProcessIdentity();
  WriteFileBytes(rascunho, texto, FileMode::kOwn);
  return rascunho;
}

// What stands at a use file's name, read once, never through a link nor
// blocking.
struct Entrada {
  enum class Tipo { kAusente, kTexto, kIlegivel, kNaoArquivo, kSemResposta };
  Tipo tipo = Tipo::kAusente;
  std::string texto;
  FileOwner dono;  // known but for kAusente and kSemResposta
  int erro = 0;    // why it could not be read
};

FileOwner DonoDe(const struct stat& st) {
  return {st.st_uid, st.st_mode, static_cast<unsigned long long>(st.st_dev)};
}

Entrada LerEntrada(const std::string& caminho) {
  using Tipo = Entrada::Tipo;
  Entrada e;
  struct stat st {};
  const int fd = walk::Open(caminho, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    e.erro = errno;
    // What stands there now, the open aside: its owner and kind.
    if (walk::Lstat(caminho, st) != 0) {
      if (errno != ENOENT) e.erro = errno;
      e.tipo = errno == ENOENT ? Tipo::kAusente : Tipo::kSemResposta;
      return e;
    }
    e.dono = DonoDe(st);
    e.tipo = !S_ISREG(st.st_mode)                    ? Tipo::kNaoArquivo
             : (e.erro == EACCES || e.erro == EPERM) ? Tipo::kIlegivel
                                                     : Tipo::kSemResposta;
    return e;
  }
  if (::fstat(fd, &st) != 0) {
    e.erro = errno;
    e.tipo = Tipo::kSemResposta;
  } else if (e.dono = DonoDe(st); !S_ISREG(st.st_mode)) {
    e.tipo = Tipo::kNaoArquivo;
  } else {
    e.texto = Conteudo(fd, &e.erro);
    e.tipo = e.erro == 0                             ? Tipo::kTexto
             : (e.erro == EACCES || e.erro == EPERM) ? Tipo::kIlegivel
                                                     : Tipo::kSemResposta;
  }
  ::close(fd);
  return e;
}

// What a use file at the name says of the folder, for a start and for a
// running check alike.
struct Juizo {
  enum class Tipo {
    kLivre,        // nothing there
    kEsta,         // this process's, in the program's own record
    kEmUso,        // names a run that may be running, whoever wrote it
    kIlegivel,     // what it names cannot be known: it may be a live run's
    kSemResposta,  // it does not answer now
    kVazio,        // a writer in the middle of its text, for a while
    kNenhuma,      // names nothing that could be running
  };
  Tipo tipo = Tipo::kLivre;
  bool alheio = false;  // another user's: replaced, and told
  RunNamed run = RunNamed::kNone;
  LockHolder holder;
  std::string por_que;  // for kNenhuma and kVazio, what it is or names
};

Juizo JulgarUso(const std::string& caminho, const Entrada& e) {
  using Tipo = Juizo::Tipo;
  Juizo j;
  switch (e.tipo) {
    case Entrada::Tipo::kAusente:
      return j;
    case Entrada::Tipo::kSemResposta:
      j.tipo = Tipo::kSemResposta;
      return j;
    case Entrada::Tipo::kIlegivel:
      // Whoever owns it: an unreadable file names what cannot be known.
      j.tipo = Tipo::kIlegivel;
      return j;
    default:
      break;
  }
  j.alheio = Alheio(caminho, e.dono);
  if (e.tipo == Entrada::Tipo::kNaoArquivo) {
    j.tipo = Tipo::kNenhuma;
    j.por_que = OQueE(e.dono.mode);
    return j;
  }
  if (Trim(e.texto).empty()) {
    j.tipo = Tipo::kVazio;
    j.por_que = "está vazio";
    return j;
  }
  j.run = JudgeRunNamed(e.texto, j.holder, j.por_que);
  if (j.run == RunNamed::kThisProcess && j.alheio) {
    // The record must be the program's own.
    j.tipo = Tipo::kNenhuma;
    j.por_que = "indica esta execução, mas não foi gravado por ela";
  } else {
    j.tipo = j.run == RunNamed::kThisProcess ? Tipo::kEsta
             : MayBeRunning(j.run)           ? Tipo::kEmUso
                                             : Tipo::kNenhuma;
  }
  return j;
}

// The use file as a start judges it; waits a short while for one that
// another machine made empty and is still writing (where links are not
// made). An empty one after that was left by a process killed as it made
// it, and names nothing.
Juizo JulgarUsoNoInicio(const std::string& claim_path, Entrada& e) {
  using namespace std::chrono_literals;
  const auto limite = std::chrono::steady_clock::now() + 2s;
  for (;;) {
    e = LerEntrada(claim_path);
    Juizo j = JulgarUso(claim_path, e);
    if (j.tipo != Juizo::Tipo::kVazio) return j;
    if (std::chrono::steady_clock::now() >= limite) {
      j.tipo = Juizo::Tipo::kNenhuma;
      return j;
    }
    std::this_thread::sleep_for(50ms);
  }
}

ExclusiveFileLock::Refusal RecusaPor(const RunNamed run) {
  using Refusal = ExclusiveFileLock::Refusal;
  switch (run) {
    case RunNamed::kOtherMachine:
      return Refusal::kOtherMachine;
    case RunNamed::kOtherContainer:
      return Refusal::kOtherContainer;
    case RunNamed::kNone:
      return Refusal::kNone;
    default:
      return Refusal::kHeld;
  }
}

// What a start found at the claim's name settled: the program's own file
// there, or false with `refusal` set (`holder`, or `dono` when it cannot be
// read) when it keeps the folder, or false with neither when it went
// meanwhile. One that names nothing that could be running is replaced, and
// another user's so replaced is told.
bool TomarUsoEncontrado(const std::string& claim_path, const std::string& texto, LockHolder& holder,
                        ExclusiveFileLock::Refusal& refusal, FileOwner& dono,
                        std::vector<ExclusiveFileLock::Replaced>& trocados) {
  using Tipo = Juizo::Tipo;
  Entrada e;
  const Juizo j = JulgarUsoNoInicio(claim_path, e);
  switch (j.tipo) {
    case Tipo::kLivre:
      return false;
    case Tipo::kSemResposta:
      // One back between the open and the look is read again.
      if (e.erro == ENOENT) return false;
      Falhou("Não foi possível ler o arquivo", claim_path, e.erro);
    case Tipo::kIlegivel:
      refusal = ExclusiveFileLock::Refusal::kUnreadable;
      dono = e.dono;
      return false;
    case Tipo::kEmUso:
      refusal = RecusaPor(j.run);
      holder = j.holder;
      return false;
    case Tipo::kEsta:
      return true;
    default:
      break;
  }
  if (j.alheio) {
    std::string movido;
    const std::string nome = Substituir(claim_path, texto, "O arquivo de uso da pasta ", movido);
    trocados.push_back({claim_path, nome, true, j.por_que, movido});
  } else if (e.tipo == Entrada::Tipo::kNaoArquivo) {
    // The program never makes anything else there: a person did.
    throw EFileNotRegular("O arquivo de uso da pasta " + claim_path + " " + j.por_que +
                              ", que o programa não usa: remova-o e inicie o programa de novo",
                          ENOTSUP);
  } else {
    // Left by a run that is gone. Only processes of this machine replace
    // it, one at a time under the lock; one of another machine reads
    // either text as a claim it leaves.
    WriteFileBytes(claim_path, texto, FileMode::kOwn);
  }
  return true;
}

// The claim file at `claim_path` made from this process's text, never
// replacing one: 0, EEXIST, or the system's error.
int CriarUso(const std::string& claim_path, const std::string& texto) {
  const std::string rascunho = Rascunho(claim_path, texto);
  // A link never replaces, and the file is whole before it has the name.
  int erro = walk::Link(rascunho, claim_path) == 0 ? 0 : errno;
  if (erro != 0 && erro != EEXIST) {
    // A share that makes no links (SMB, some FUSE file systems): made
    // empty under its name, where a reader waits for its text.
    const int fd = walk::Open(claim_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    erro = fd < 0 ? errno : 0;
    if (fd >= 0) {
      const bool ok = Escrever(fd, texto);
      erro = errno;
      ::close(fd);
      if (!ok) {
        walk::Unlink(rascunho);
        walk::Unlink(claim_path);
        Falhou("Não foi possível gravar o arquivo", claim_path, erro);
      }
      erro = 0;
    }
  }
  walk::Unlink(rascunho);
  return erro;
}

// This process's claim under `claim_path`, opened; -1 with `refusal` set
// (and `holder`, or `dono` for one that cannot be read) when another may
// hold it.
int Reivindicar(const std::string& claim_path, LockHolder& holder,
                ExclusiveFileLock::Refusal& refusal, FileOwner& dono,
                std::vector<ExclusiveFileLock::Replaced>& trocados) {
  const LockHolder eu = LockHolder::OfThisProcess();
  const std::string texto = eu.Text();
  // Gone meanwhile, or taken over: a few rounds settle it.
  for (int volta = 0; volta < 20; ++volta) {
    const int erro = CriarUso(claim_path, texto);
    if (erro != 0 && erro != EEXIST) Falhou("Não foi possível criar o arquivo", claim_path, erro);
    if (erro == EEXIST && !TomarUsoEncontrado(claim_path, texto, holder, refusal, dono, trocados)) {
      if (refusal != ExclusiveFileLock::Refusal::kNone) return -1;
      continue;
    }
    SyncFolder(ExtractFileDir(claim_path));
    const int fd = walk::Open(claim_path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      Falhou("Não foi possível abrir o arquivo", claim_path, errno);
    }
    if (MesmoArquivo(fd, claim_path) && LockHolder::Parse(Conteudo(fd)).process == eu.process)
      return fd;
    ::close(fd);
  }
  Falhou("Não foi possível criar o arquivo", claim_path, EAGAIN);
}

// The lock file as found at its name, judged alike for a start and for a
// run that makes it again.
struct TravaEncontrada {
  int fd = -1;   // open (read only when `so_leitura`)
  int erro = 0;  // of the open, when it failed
  bool so_leitura = false;
  FileOwner dono;
  bool dono_sabido = false;

  // A link, or anything but a regular file: no run holds a lock through it.
  bool NaoArquivo() const { return fd < 0 && (erro == ELOOP || erro == ENOTSUP); }
  // A file there that the program may not even read.
  bool Ilegivel() const { return fd < 0 && dono_sabido && (erro == EACCES || erro == EPERM); }
  bool Alheia(const std::string& caminho) const { return dono_sabido && Alheio(caminho, dono); }
  // Not a file the program keeps: one it may only read, another user's, or
  // no file.
  bool Trocar(const std::string& caminho) const {
    return so_leitura || NaoArquivo() || Alheia(caminho);
  }
};

TravaEncontrada AbrirTravaEncontrada(const std::string& caminho) {
  TravaEncontrada t;
  t.fd = AbrirTrava(caminho, t.so_leitura);
  t.erro = t.fd < 0 ? errno : 0;
  t.dono_sabido = t.fd >= 0 ? DonoDe(t.fd, t.dono) : FileOwnerOf(caminho, t.dono);
  return t;
}

// The lock file opened for a start; another user's link or anything but a
// file at its name replaced first, and told. One there that the program may
// not open, whoever owns it, is returned unopened (`fd` -1, `erro` and
// `dono` set): its lock cannot be asked for. Raises EFileNotRegular for the
// program's own (root's, its user's), naming it, and EFileError when it
// cannot be opened otherwise.
TravaEncontrada AbrirTravaNoInicio(const std::string& path,
                                   std::vector<ExclusiveFileLock::Replaced>& trocados) {
  TravaEncontrada t = AbrirTravaEncontrada(path);
  if (t.NaoArquivo() && t.Alheia(path)) {
    // What a link leads to is never written.
    std::string movido;
    const std::string dono = Substituir(path, "", "O arquivo de trava ", movido);
    trocados.push_back({path, dono, false, OQueE(t.dono.mode), movido});
    t = AbrirTravaEncontrada(path);
    if (t.fd >= 0) LegivelATodos(t.fd);
  }
  if (t.NaoArquivo())
    throw EFileNotRegular(
        "O arquivo de trava " + path +
            (t.erro == ELOOP ? " é uma ligação, que o programa não segue"
             : t.dono_sabido ? " não é um arquivo comum (" + OQueNaoComum(t.dono.mode) + ")"
                             : " não é um arquivo comum") +
            ": remova-o e inicie o programa de novo",
        t.erro);
  if (t.Ilegivel()) return t;
  if (t.fd < 0)
    throw EFileError("Não foi possível abrir o arquivo de trava \"" + path +
                     "\": " + std::strerror(t.erro));
  return t;
}

// Whether another process holds the lock on `fd`, whoever owns the file:
// `holder` gets whom it names, and `fd` is closed. Raises EFileError when
// the lock cannot be asked for.
bool TravadaPorOutro(int fd, const std::string& path, const std::string& claim_path,
                     LockHolder& holder) {
  const int erro = Travar(fd);
  if (erro == 0) return false;
  holder = LockHolder::Parse(Conteudo(fd));
  ::close(fd);
  if (erro != EWOULDBLOCK)
    throw EFileError("Não foi possível travar o arquivo \"" + path + "\": " + std::strerror(erro));
  // A lock file its holder has just made again, not written yet: the
  // claim names the same holder.
  if (holder.pid.empty()) {
    try {
      holder =
          LockHolder::Parse(ReadRegularFileStart(claim_path, kMaximoConteudo, Links::kNotFollowed));
    } catch (const EFileError&) {
    }
  }
  return true;
}

// The program's own lock file in place of the one `fd` holds locked (one
// it may only read, or another user's), locked before that one is let go;
// its descriptor, `fd` closed. A start that opened the found one finds it
// locked until then, and this run's claim after.
int TrocarTravaTomada(const std::string& path, int fd,
                      std::vector<ExclusiveFileLock::Replaced>& trocados) {
  const std::string nome = FileOwnerName(path);
  int novo = -1;
  try {
    novo = PorTravaPropria(path);
  } catch (const EFileError& e) {
    NaoTrocado("O arquivo de trava ", path, nome, e);
  }
  ::close(fd);
  trocados.push_back({path, nome, false, "sua trava estava livre", ""});
  return novo;
}

}  // namespace

std::unique_ptr<ExclusiveFileLock> ExclusiveFileLock::TryAcquire(const std::string& path,
                                                                 const std::string& claim_path,
                                                                 LockHolder& holder,
                                                                 Refusal& refusal,
                                                                 FileOwner* unreadable) {
  holder = {};
  refusal = Refusal::kNone;
  std::vector<Replaced> trocados;
  TravaEncontrada t;
  int fd = -1;
  for (int volta = 0;; ++volta) {
    t = AbrirTravaNoInicio(path, trocados);
    if (t.Ilegivel()) {
      // Whoever owns it: a lock that cannot be asked for may be a live run's.
      refusal = Refusal::kLockUnreadable;
      if (unreadable != nullptr) *unreadable = t.dono;
      return nullptr;
    }
    fd = t.fd;
    // Held is a live run of this machine, or of another where the share
    // carries locks, whoever owns the file: never replaced nor written.
    if (TravadaPorOutro(fd, path, claim_path, holder)) {
      refusal = Refusal::kHeld;
      return nullptr;
    }
    // A file locked once it no longer has the name (a run put its own in
    // place meanwhile, and let this one go) guards nothing: the one there
    // now is asked.
    if (MesmoArquivo(fd, path)) break;
    ::close(fd);
    if (volta == 20) Falhou("Não foi possível travar o arquivo", path, EAGAIN);
  }
  int claim_fd = -1;
  FileOwner dono_uso;
  try {
    claim_fd = Reivindicar(claim_path, holder, refusal, dono_uso, trocados);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (claim_fd < 0) {
    ::close(fd);
    if (unreadable != nullptr) *unreadable = dono_uso;
    return nullptr;
  }
  // Told by what it says from now on, never by the file held open: a
  // restore or a sync tool may put it back by a rename.
  ::close(claim_fd);
  std::unique_ptr<ExclusiveFileLock> trava(new ExclusiveFileLock(fd, path, claim_path));
  trava->replaced_ = std::move(trocados);
  trava->found_ = t.Trocar(path);
  if (!trava->found_) {
    // The program's own file found there (a stale one of an earlier run, a
    // link of several names) gets this run's in its place, never its text:
    // another user's stays as found, its owner and mode too, until
    // TakeOverLock.
    const int novo = PorTravaPropria(path);
    ::close(trava->fd_);
    trava->fd_ = novo;
  }
  // Not known now, it is learned once the folder holds this claim.
  PlaceOfFolder(ExtractFileDir(claim_path), trava->folder_depth_);
  return trava;
}

void ExclusiveFileLock::TakeOverLock() {
  if (!found_) return;
  // Once: a failure leaves the lock where it is, on the file found.
  found_ = false;
  fd_ = TrocarTravaTomada(path_, fd_, replaced_);
}

// Whether the claim file's folder answers and is the run's, as its place
// was recorded; `por_que` gets why when not.
bool ExclusiveFileLock::FolderAnswers(std::string& por_que) {
  const std::string pasta = ExtractFileDir(claim_path_);
  std::string erro;
  if (IsUnreachable(pasta, erro)) {
    por_que = "a pasta " + pasta + " não pode ser alcançada (" + erro + ")";
    return false;
  }
  // A share's mount point left empty by its unmount is no folder of the
  // run's, nor is one gone, back empty before its volume (what the run
  // keeps there missing), or that cannot be looked at.
  por_que = folder_depth_ < 0
                ? "a pasta " + pasta + " não está montada como no início desta execução"
                : NotThereAt(pasta, folder_depth_);
  if (por_que.empty()) por_que = NotAsRecorded(pasta);
  return por_que.empty();
}

// Read by its name, a fresh open each time: by what it says, on any file
// system (a share that keeps one inode per path shows a file renamed over it
// as the same file, and a file put back with this holder's text by a rename
// is this holder's). What cannot be read (a share away: EIO, EHOSTDOWN,
// ESTALE; a file the program may not read, whoever owns it) is a doubt;
// only a file gone while its folder answers is lost for want of one.
ExclusiveFileLock::Claim ExclusiveFileLock::ReadClaim(std::string& doubt, bool& foreign,
                                                      std::string& why) {
  using Tipo = Juizo::Tipo;
  foreign = false;
  why.clear();
  unreadable_.reset();
  const Entrada e = LerEntrada(claim_path_);
  const Juizo j = JulgarUso(claim_path_, e);
  if (j.tipo != Tipo::kVazio) empty_since_.reset();
  switch (j.tipo) {
    case Tipo::kEsta:
      if (folder_depth_ < 0) PlaceOfFolder(ExtractFileDir(claim_path_), folder_depth_);
      return Claim::kThisOne;
    case Tipo::kLivre:
      if (!FolderAnswers(doubt)) return Claim::kInDoubt;
      why = "não existe mais";
      return Claim::kLost;
    case Tipo::kSemResposta:
    case Tipo::kIlegivel:
      if (FolderAnswers(doubt)) {
        doubt = "o arquivo de uso da pasta " + claim_path_ + " não pode ser lido (" +
                std::strerror(e.erro) + ")";
        if (j.tipo == Tipo::kIlegivel) unreadable_ = {e.dono, std::strerror(e.erro)};
      }
      return Claim::kInDoubt;
    case Tipo::kEmUso:
      why = "indica outra execução: " +
            (j.holder.host.empty() ? std::string() : "máquina " + j.holder.host + ", ") + "pid " +
            (j.holder.pid.empty() ? std::string("desconhecido") : j.holder.pid);
      return Claim::kLost;
    case Tipo::kVazio: {
      // A writer in the middle of its text (a sync tool, a restore) for a
      // while; left so, nobody's.
      using namespace std::chrono_literals;
      const auto agora = std::chrono::steady_clock::now();
      if (!empty_since_) empty_since_ = agora;
      if (agora - *empty_since_ < 2s) {
        doubt = "o arquivo de uso da pasta " + claim_path_ + " está vazio";
        return Claim::kInDoubt;
      }
      break;
    }
    case Tipo::kNenhuma:
      break;
  }
  foreign = j.alheio;
  why = j.por_que;
  return Claim::kLost;
}

bool ExclusiveFileLock::RemakeLock() {
  const TravaEncontrada t = AbrirTravaEncontrada(path_);
  // One that another process holds is left to a later call, whoever owns
  // it: never replaced while held.
  if (t.fd >= 0 && Travar(t.fd) != 0) {
    ::close(t.fd);
    return false;
  }
  // A new file of this run's takes the name, whatever stands there (a link
  // itself replaced, never what it leads to; a file never written into).
  const std::string nome = FileOwnerName(path_);
  int fd = -1;
  std::string movido;
  try {
    if (EntryKindOf(path_) == EntryKind::kFolder) movido = AfastarPasta(path_);
    fd = PorTravaPropria(path_);
  } catch (const EFileError&) {
    if (t.fd >= 0) ::close(t.fd);
    return false;
  }
  if (t.fd >= 0) ::close(t.fd);
  // One it could not read is told as such: it named nothing known.
  if (t.Ilegivel())
    replaced_.push_back({path_, nome, false, std::strerror(t.erro), movido, true});
  else if (t.Alheia(path_))
    replaced_.push_back({path_, nome, false, OQueE(t.dono.mode), movido});
  ::close(fd_);
  fd_ = fd;
  // Made again: what the start found there is gone.
  found_ = false;
  return true;
}

ExclusiveFileLock::Claim ExclusiveFileLock::Check(bool& remade, std::string& doubt) {
  remade = false;
  doubt.clear();
  bool foreign = false;
  std::string why;
  Claim claim = ReadClaim(doubt, foreign, why);
  if (foreign) {
    // No claim: this holder's takes its place, made durable, and is read
    // back as any claim is.
    try {
      std::string movido;
      const std::string nome = Substituir(claim_path_, LockHolder::OfThisProcess().Text(),
                                          "O arquivo de uso da pasta ", movido);
      replaced_.push_back({claim_path_, nome, true, why, movido});
      SyncFolder(ExtractFileDir(claim_path_));
      claim = ReadClaim(doubt, foreign, why);
    } catch (const EFileError& e) {
      // Stays lost, said with its owner and fix.
      why = e.what();
    }
  }
  if (claim == Claim::kLost) lost_ = why;
  if (claim == Claim::kThisOne && !MesmoArquivo(fd_, path_)) remade = RemakeLock();
  return claim;
}

ExclusiveFileLock::~ExclusiveFileLock() {
  // While it names this one: a start that took it over keeps its own. Only
  // a person could put another in its place between the read and the
  // removal: a start of this machine takes it over once this process is
  // gone, and another machine makes one only where there is none. One that
  // cannot be read now (a share away) stays, and this machine's next start
  // takes it over.
  std::string doubt, why;
  bool foreign = false;
  if (ReadClaim(doubt, foreign, why) == Claim::kThisOne && walk::Unlink(claim_path_) == 0)
    SyncFolder(ExtractFileDir(claim_path_));
  ::close(fd_);
}

}  // namespace vorn
