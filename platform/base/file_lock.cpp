#include "platform/base/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

// This process's lines in lock file `fd`, in place of what it held: written
// over it, then cut, so that a reader finds no empty file in between.
bool NomearDono(int fd) {
  const std::string texto = LockHolder::OfThisProcess().Text();
  return Escrever(fd, texto) && ::ftruncate(fd, static_cast<off_t>(texto.size())) == 0;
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
// but a regular file.
int AbrirComum(const std::string& caminho, int flags) {
  const int fd = walk::Open(caminho, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) return -1;
  struct stat st {};
  const int erro = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : ENOTSUP;
  if (erro == 0) return fd;
  ::close(fd);
  errno = erro;
  return -1;
}

// The lock file at `caminho`, opened (made when missing, never writable by
// others) as AbrirComum does.
int AbrirTrava(const std::string& caminho) { return AbrirComum(caminho, O_RDWR | O_CREAT); }

// AbrirTrava, or, for one another user made that the program may only read
// (root's beside a service's user, another service user's), opened to
// read with `so_leitura` set: its lock tells all the same (flock asks no
// write).
int AbrirTrava(const std::string& caminho, bool& so_leitura) {
  so_leitura = false;
  int fd = AbrirTrava(caminho);
  if (fd < 0 && (errno == EACCES || errno == EPERM)) {
    fd = AbrirComum(caminho, O_RDONLY);
    so_leitura = fd >= 0;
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

// Whether the entry at `caminho` (a link not followed) is another user's.
bool AlheioNoCaminho(const std::string& caminho) {
  FileOwner dono;
  return FileOwnerOf(caminho, dono) && Alheio(caminho, dono);
}

// What stands at `caminho` where a file should be, as a message says it.
std::string OQueE(const std::string& caminho) {
  switch (EntryKindOf(caminho)) {
    case EntryKind::kFolder:
      return "é uma pasta";
    case EntryKind::kLink:
      return "é uma ligação";
    case EntryKind::kRegular:
      return "é um arquivo";
    default:
      return "não é um arquivo comum";
  }
}

// Another user's folder at `caminho`, taken away so that a file can take
// the name: removed when empty, else moved aside in its folder (a rename
// there asks nothing of the folder itself). Where it went, empty when
// removed; raises EFileError when neither can be done.
std::string AfastarPasta(const std::string& caminho) {
  const walk::Place lugar = walk::Locate(caminho, false);
  if (!lugar) throw EFileError(lugar.why(), lugar.error());
  if (::unlinkat(lugar.folder(), lugar.at(), AT_REMOVEDIR) == 0) return {};
  const std::string afastado = lugar.name() + ".de-outro-" + ThisProcessIdentity();
  if (::renameat(lugar.folder(), lugar.at(), lugar.folder(), afastado.c_str()) != 0)
    throw EFileError(std::strerror(errno), errno);
  walk::Forget(lugar.shown());
  return PathJoin(ExtractFileDir(caminho), afastado);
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
    throw EFileNotReplaced(papel + caminho + " é de outro usuário (" + dono +
                               "), não do programa, e não pôde ser trocado pelo do programa (" +
                               e.what() + "): remova-o com esse usuário ou com o root",
                           e.ErrorNumber());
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

// A use file as a start finds it, never through a link nor blocking.
struct Uso {
  enum class Tipo { kAusente, kTexto, kIlegivel, kNaoArquivo } tipo = Tipo::kAusente;
  std::string texto;
  FileOwner dono;
  bool dono_sabido = false;
};

// The claim file as it is now; waits a short while for one that another
// machine made empty and is still writing (where links are not made). An
// empty one after that was left by a process killed as it made it. A file
// that does not answer (a share away) raises EFileError.
Uso LerReivindicacao(const std::string& claim_path) {
  using namespace std::chrono_literals;
  const auto limite = std::chrono::steady_clock::now() + 2s;
  for (;;) {
    Uso uso;
    try {
      // Never a FIFO that would block, nor through a link.
      uso.texto = ReadRegularFileStart(claim_path, kMaximoConteudo, Links::kNotFollowed, uso.dono);
      uso.dono_sabido = true;
      uso.tipo = Uso::Tipo::kTexto;
    } catch (const EFileNotRegular&) {
      uso.tipo = Uso::Tipo::kNaoArquivo;
    } catch (const EFileError& e) {
      const int erro = e.ErrorNumber();
      if (erro == ENOENT && EntryKindOf(claim_path) == EntryKind::kNone) return uso;
      if (erro != EACCES && erro != EPERM) throw;
      uso.tipo = Uso::Tipo::kIlegivel;
    }
    if (uso.tipo != Uso::Tipo::kTexto) {
      uso.dono_sabido = FileOwnerOf(claim_path, uso.dono);
      if (!uso.dono_sabido && EntryKindOf(claim_path) == EntryKind::kNone) return {};
      return uso;
    }
    if (!Trim(uso.texto).empty() || std::chrono::steady_clock::now() >= limite) return uso;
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

// This process's claim under `claim_path`, opened; -1 with `refusal` and
// `holder` set when another holds it. A claim that names a run that may be
// running refuses, whoever owns it; one that names none is taken over, and
// another user's so taken is told.
int Reivindicar(const std::string& claim_path, LockHolder& holder,
                ExclusiveFileLock::Refusal& refusal,
                std::vector<ExclusiveFileLock::Replaced>& trocados) {
  const LockHolder eu = LockHolder::OfThisProcess();
  const std::string texto = eu.Text();
  // Gone meanwhile, or taken over: a few rounds settle it.
  for (int volta = 0; volta < 20; ++volta) {
    const std::string rascunho = Rascunho(claim_path, texto);
    // A link never replaces, and the file is whole before it has the name.
    int r = walk::Link(rascunho, claim_path);
    int erro = r == 0 ? 0 : errno;
    if (r != 0 && erro != EEXIST) {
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
        r = 0;
      }
    }
    walk::Unlink(rascunho);
    if (r != 0 && erro != EEXIST) Falhou("Não foi possível criar o arquivo", claim_path, erro);
    if (r != 0) {
      const Uso uso = LerReivindicacao(claim_path);
      if (uso.tipo == Uso::Tipo::kAusente) continue;
      const bool proprio = uso.dono_sabido && !Alheio(claim_path, uso.dono);
      std::string por_que;
      if (uso.tipo == Uso::Tipo::kTexto) {
        LockHolder outro;
        refusal = RecusaPor(JudgeRunNamed(uso.texto, outro, por_que));
        if (refusal != ExclusiveFileLock::Refusal::kNone) {
          holder = outro;
          return -1;
        }
      } else if (proprio && uso.tipo == Uso::Tipo::kIlegivel) {
        // Root's, or the program's user's made unreadable: the fix is its
        // owner's.
        Falhou("Não foi possível ler o arquivo", claim_path, EACCES);
      } else if (proprio) {
        // The program never makes anything else there: a person did.
        throw EFileNotRegular("O arquivo de uso da pasta " + claim_path + " " + OQueE(claim_path) +
                                  ", que o programa não usa: remova-o e inicie o programa de novo",
                              ENOTSUP);
      } else {
        por_que = uso.tipo == Uso::Tipo::kIlegivel ? "não pode ser lido pelo programa"
                                                   : OQueE(claim_path);
      }
      if (proprio) {
        // Left by a run that is gone. Only processes of this machine
        // replace it, one at a time under the lock; one of another machine
        // reads either text as a claim it leaves.
        WriteFileBytes(claim_path, texto, FileMode::kOwn);
      } else {
        std::string movido;
        const std::string dono =
            Substituir(claim_path, texto, "O arquivo de uso da pasta ", movido);
        trocados.push_back({claim_path, dono, true, por_que, movido});
      }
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

// The claim file removed while it names this process.
void SoltarReivindicacao(const std::string& claim_path) {
  const int fd = walk::Open(claim_path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  const bool minha = LockHolder::Parse(Conteudo(fd)).process == ThisProcessIdentity();
  ::close(fd);
  if (minha && walk::Unlink(claim_path) == 0) SyncFolder(ExtractFileDir(claim_path));
}

}  // namespace

std::unique_ptr<ExclusiveFileLock> ExclusiveFileLock::TryAcquire(const std::string& path,
                                                                 const std::string& claim_path,
                                                                 LockHolder& holder,
                                                                 Refusal& refusal) {
  holder = {};
  refusal = Refusal::kNone;
  std::vector<Replaced> trocados;
  bool so_leitura = false;
  int fd = AbrirTrava(path, so_leitura);
  int erro_abrir = errno;
  if (fd < 0 && (erro_abrir == ELOOP || erro_abrir == ENOTSUP) && AlheioNoCaminho(path)) {
    // Another user's link or special file: no run holds a lock through it,
    // and what a link leads to is never written.
    const std::string o_que = OQueE(path);
    std::string movido;
    const std::string dono = Substituir(path, "", "O arquivo de trava ", movido);
    trocados.push_back({path, dono, false, o_que, movido});
    fd = AbrirTrava(path);
    erro_abrir = errno;
  }
  if (fd < 0 && (erro_abrir == ELOOP || erro_abrir == ENOTSUP))
    throw EFileNotRegular("O arquivo de trava " + path +
                              (erro_abrir == ELOOP ? " é uma ligação, que o programa não segue"
                                                   : " não é um arquivo comum") +
                              ": remova-o e inicie o programa de novo",
                          erro_abrir);
  if (fd < 0)
    throw EFileError("Não foi possível abrir o arquivo de trava \"" + path +
                     "\": " + std::strerror(erro_abrir));
  // Held is a live run of this machine, or of another where the share
  // carries locks, whoever owns the file: never replaced nor written.
  if (const int erro = Travar(fd); erro != 0) {
    holder = LockHolder::Parse(Conteudo(fd));
    ::close(fd);
    if (erro == EWOULDBLOCK) {
      // A lock file its holder has just made again, not written yet: the
      // claim names the same holder.
      if (holder.pid.empty()) {
        try {
          holder = LockHolder::Parse(
              ReadRegularFileStart(claim_path, kMaximoConteudo, Links::kNotFollowed));
        } catch (const EFileError&) {
        }
      }
      refusal = Refusal::kHeld;
      return nullptr;
    }
    throw EFileError("Não foi possível travar o arquivo \"" + path + "\": " + std::strerror(erro));
  }
  int claim_fd = -1;
  try {
    claim_fd = Reivindicar(claim_path, holder, refusal, trocados);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (claim_fd < 0) {
    ::close(fd);
    return nullptr;
  }
  // Told by what it says from now on, never by the file held open: a
  // restore or a sync tool may put it back by a rename.
  ::close(claim_fd);
  // The folder is this run's now: a lock file it may not write, or another
  // user's, gets the program's own in its place, locked before the one it
  // replaces is let go. A start that opened the new one first finds this
  // claim and lets it go at once.
  FileOwner dono;
  if (so_leitura || (DonoDe(fd, dono) && Alheio(path, dono))) {
    try {
      std::string movido;
      const std::string nome = Substituir(path, "", "O arquivo de trava ", movido);
      int novo = -1;
      using namespace std::chrono_literals;
      const auto limite = std::chrono::steady_clock::now() + 2s;
      for (;;) {
        novo = AbrirTrava(path);
        if (novo < 0) Falhou("Não foi possível abrir o arquivo de trava", path, errno);
        const int erro = Travar(novo);
        if (erro == 0 && MesmoArquivo(novo, path)) break;
        ::close(novo);
        if (erro != 0 && erro != EWOULDBLOCK)
          Falhou("Não foi possível travar o arquivo", path, erro);
        if (std::chrono::steady_clock::now() >= limite)
          Falhou("Não foi possível travar o arquivo", path, EWOULDBLOCK);
        std::this_thread::sleep_for(50ms);
      }
      ::close(fd);
      fd = novo;
      trocados.push_back({path, nome, false, "sua trava estava livre", ""});
    } catch (...) {
      // Nothing of this start stays to refuse the next.
      SoltarReivindicacao(claim_path);
      ::close(fd);
      throw;
    }
  }
  // A stale holder of an earlier run goes.
  NomearDono(fd);
  std::unique_ptr<ExclusiveFileLock> trava(new ExclusiveFileLock(fd, path, claim_path));
  trava->replaced_ = std::move(trocados);
  // Not known now, it is learned once the folder holds this claim.
  PlaceOfFolder(ExtractFileDir(claim_path), trava->folder_depth_);
  return trava;
}

// Read by its name, a fresh open each time: by what it says, on any file
// system (a share that keeps one inode per path shows a file renamed over it
// as the same file, and a file put back with this holder's text by a rename
// is this holder's). An error that says nothing about the file itself (a
// share away: EIO, EHOSTDOWN, ESTALE; a file unreadable for a while) is a
// doubt; only a file gone while its folder answers is lost for want of one.
ExclusiveFileLock::Claim ExclusiveFileLock::ReadClaim(std::string& doubt, bool& foreign,
                                                      std::string& why) {
  foreign = false;
  why.clear();
  const auto sem_resposta = [&](const std::string& o_que, int erro) {
    doubt = o_que + " (" + std::strerror(erro) + ")";
    return Claim::kInDoubt;
  };
  const auto pasta_responde = [&](std::string& por_que) {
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
  };
  const std::string pasta = ExtractFileDir(claim_path_);
  const int fd = walk::Open(claim_path_, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    const int erro = errno;
    // A link in its place is no claim of this holder's, nor anyone's.
    if (erro == ELOOP) {
      foreign = AlheioNoCaminho(claim_path_);
      why = "é uma ligação";
      return Claim::kLost;
    }
    if (!pasta_responde(doubt)) return Claim::kInDoubt;
    // Another user's that the program may not read names nothing it can
    // tell: no run of the program's.
    if (FileOwner dono; (erro == EACCES || erro == EPERM) && FileOwnerOf(claim_path_, dono) &&
                        Alheio(claim_path_, dono)) {
      foreign = true;
      why = "não pode ser lido pelo programa";
      return Claim::kLost;
    }
    if (erro != ENOENT)
      return sem_resposta("o arquivo de uso da pasta " + claim_path_ + " não pode ser lido", erro);
    // Gone, the folder answering: once more, so that a folder that came back
    // between the two looks is not taken for one without the file.
    struct stat st {};
    if (walk::Lstat(claim_path_, st) == 0 || errno != ENOENT) {
      doubt = "o arquivo de uso da pasta " + claim_path_ + " não pôde ser lido";
      return Claim::kInDoubt;
    }
    return Claim::kLost;
  }
  struct stat st {};
  std::string texto;
  int erro = 0;
  bool alheio = false;
  if (::fstat(fd, &st) != 0) {
    erro = errno;
  } else {
    alheio =
        Alheio(claim_path_, {st.st_uid, st.st_mode, static_cast<unsigned long long>(st.st_dev)});
    if (S_ISREG(st.st_mode)) texto = Conteudo(fd, &erro);
  }
  ::close(fd);
  if (erro != 0) {
    if (!pasta_responde(doubt)) return Claim::kInDoubt;
    return sem_resposta("o arquivo de uso da pasta " + claim_path_ + " não pode ser lido", erro);
  }
  // A folder, a FIFO: nobody's claim.
  if (!S_ISREG(st.st_mode)) {
    foreign = alheio;
    why = S_ISDIR(st.st_mode) ? "é uma pasta" : "não é um arquivo comum";
    return Claim::kLost;
  }
  if (Trim(texto).empty()) {
    // A writer in the middle of its text (a sync tool, a restore) for a
    // while; left so, nobody's.
    using namespace std::chrono_literals;
    const auto agora = std::chrono::steady_clock::now();
    if (!empty_since_) empty_since_ = agora;
    if (agora - *empty_since_ >= 2s) {
      foreign = alheio;
      why = "está vazio";
      return Claim::kLost;
    }
    doubt = "o arquivo de uso da pasta " + claim_path_ + " está vazio";
    return Claim::kInDoubt;
  }
  empty_since_.reset();
  if (alheio) {
    // Judged by what it names: a run that may be running keeps the folder,
    // whoever wrote the file; one that names none (this one included: the
    // record must be the program's) is replaced.
    LockHolder outro;
    const RunNamed run = JudgeRunNamed(texto, outro, why);
    if (run == RunNamed::kThisProcess) why = "indica esta execução, mas não foi gravado por ela";
    if (MayBeRunning(run) && run != RunNamed::kThisProcess) return Claim::kLost;
    foreign = true;
    return Claim::kLost;
  }
  if (LockHolder::Parse(texto).process != ThisProcessIdentity()) return Claim::kLost;
  if (folder_depth_ < 0) PlaceOfFolder(pasta, folder_depth_);
  return Claim::kThisOne;
}

bool ExclusiveFileLock::RemakeLock() {
  bool so_leitura = false;
  int fd = AbrirTrava(path_, so_leitura);
  const int erro = errno;
  FileOwner dono;
  const bool alheio =
      (fd >= 0 ? DonoDe(fd, dono) : FileOwnerOf(path_, dono)) && Alheio(path_, dono);
  // One that another process holds is left to a later call, whoever owns
  // it: never replaced while held.
  if (fd >= 0 && Travar(fd) != 0) {
    ::close(fd);
    return false;
  }
  if (alheio || so_leitura || (fd < 0 && (erro == ELOOP || erro == ENOTSUP))) {
    // A link or anything but a file in its place, or another user's, or
    // one the program may not write: a new
    // file takes the name, the link itself replaced, never what it leads
    // to.
    const std::string o_que = OQueE(path_);
    if (fd >= 0) ::close(fd);
    try {
      std::string movido;
      const std::string nome = Substituir(path_, "", "O arquivo de trava ", movido);
      if (alheio) replaced_.push_back({path_, nome, false, o_que, movido});
    } catch (const EFileError&) {
      return false;
    }
    fd = AbrirTrava(path_);
    if (fd >= 0 && Travar(fd) != 0) {
      ::close(fd);
      return false;
    }
  }
  if (fd < 0) return false;
  // Still the file of that name once locked: another may have replaced it
  // meanwhile.
  if (!MesmoArquivo(fd, path_)) {
    ::close(fd);
    return false;
  }
  NomearDono(fd);
  ::close(fd_);
  fd_ = fd;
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
      std::string outro_porque;
      claim = ReadClaim(doubt, foreign, outro_porque);
    } catch (const EFileError&) {
      // Stays lost.
    }
  }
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
