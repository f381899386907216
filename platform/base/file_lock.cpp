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

// A value as one line of the file, whatever bytes it holds.
std::string UmaLinha(std::string v) {
  for (char& c : v)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return v;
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

// The lock file at `caminho`, opened (made when missing, never writable by
// others) never through a link nor blocking: -1 with errno, ELOOP for a
// link and ENOTSUP for anything but a regular file.
int AbrirTrava(const std::string& caminho) {
  const int fd = walk::Open(caminho, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) return -1;
  struct stat st {};
  const int erro = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : ENOTSUP;
  if (erro == 0) return fd;
  ::close(fd);
  errno = erro;
  return -1;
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
// user's, which counts for nothing. Write for group or others alone does
// not make it so: a share may show every file so, and another machine's
// claim there is told by what it says.
bool Alheio(const std::string& caminho, FileOwner dono) {
  dono.mode &= ~static_cast<unsigned>(S_IWGRP | S_IWOTH);
  if (WrittenByProgramOnly(dono)) return false;
  // The user a share gives the program's own files is known once it made
  // one there; where it cannot, judged by what is known.
  FileOwner feito;
  std::string por_que;
  ProbeOwnFiles(ExtractFileDir(caminho), feito, por_que);
  return !WrittenByProgramOnly(dono);
}

// Whether the entry at `caminho` (a link not followed) is another user's.
bool AlheioNoCaminho(const std::string& caminho) {
  FileOwner dono;
  return FileOwnerOf(caminho, dono) && Alheio(caminho, dono);
}

// Another user's file at `caminho` (`papel` its role, as a message starts)
// replaced by the program's own with `texto`, never through a link; its
// owner's name. Raises EFileNotReplaced, naming it and its owner, when it
// cannot be.
std::string Substituir(const std::string& caminho, const std::string& texto,
                       const std::string& papel) {
  const std::string dono = FileOwnerName(caminho);
  try {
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

// The claim file as it is now; waits a short while for one that another
// machine made empty and is still writing (where links are not made). An
// empty one after that was left by a process killed as it made it.
// `alheio` for another user's, whatever it says.
LockHolder LerReivindicacao(const std::string& claim_path, bool& existe, bool& alheio) {
  using namespace std::chrono_literals;
  const auto limite = std::chrono::steady_clock::now() + 2s;
  for (;;) {
    std::string texto;
    FileOwner dono;
    try {
      // Never a FIFO that would block, nor through a link.
      texto = ReadRegularFileStart(claim_path, kMaximoConteudo, Links::kNotFollowed, dono);
    } catch (const EFileError&) {
      existe = EntryKindOf(claim_path) != EntryKind::kNone;
      // A link or a FIFO of another user's claims nothing either.
      alheio = existe && AlheioNoCaminho(claim_path);
      if (existe && !alheio) throw;
      return {};
    }
    existe = true;
    alheio = Alheio(claim_path, dono);
    if (alheio) return {};
    if (!Trim(texto).empty() || std::chrono::steady_clock::now() >= limite)
      return LockHolder::Parse(texto);
    std::this_thread::sleep_for(50ms);
  }
}

// What a claim file found at a start leaves it: kNone when it may be taken
// over. A process of this boot seen from here (this pid namespace) is told
// gone or running by itself, whatever its machine is called since (a host
// renamed after a crash); one of this boot that cannot be seen from here
// (another container) may run, and is taken for another machine's. A claim
// of another boot, or of an earlier version (no namespace), is this
// machine's only by its id and name.
ExclusiveFileLock::Refusal Julgar(const LockHolder& outro) {
  using Refusal = ExclusiveFileLock::Refusal;
  if (!outro.pid_namespace.empty() && OfThisBoot(outro.process)) {
    if (outro.pid_namespace != ThisPidNamespace()) return Refusal::kOtherContainer;
    return StateOfProcess(outro.process) == ProcessState::kGone ? Refusal::kNone : Refusal::kHeld;
  }
  if (!outro.ThisMachine()) return Refusal::kOtherMachine;
  if (!outro.process.empty() && StateOfProcess(outro.process) == ProcessState::kRunning)
    return Refusal::kHeld;
  return Refusal::kNone;
}

// This process's claim under `claim_path`, opened; -1 with `refusal` and
// `holder` set when another holds it.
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
      bool existe = false, alheio = false;
      const LockHolder outro = LerReivindicacao(claim_path, existe, alheio);
      if (!existe) continue;
      if (alheio) {
        trocados.push_back(
            {claim_path, Substituir(claim_path, texto, "O arquivo de uso da pasta "), true});
      } else {
        refusal = Julgar(outro);
        if (refusal != ExclusiveFileLock::Refusal::kNone) {
          holder = outro;
          return -1;
        }
        // Left by a process of this machine that is gone. Only processes of
        // this machine replace it, one at a time under the lock; one of
        // another machine reads either text as a claim it leaves.
        WriteFileBytes(claim_path, texto, FileMode::kOwn);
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

}  // namespace

bool LockHolder::ThisMachine() const {
  if (machine.empty() && host.empty()) return true;
  return machine == ThisMachineId() && host == ThisHostName();
}

std::string LockHolder::Text() const {
  return "pid=" + UmaLinha(pid) + "\nmaquina=" + UmaLinha(host) +
         "\nid-maquina=" + UmaLinha(machine) + "\nprocesso=" + UmaLinha(process) +
         "\nns-pid=" + UmaLinha(pid_namespace) + "\n";
}

LockHolder LockHolder::Parse(const std::string& text) {
  LockHolder h;
  std::istringstream linhas(text);
  for (std::string linha; std::getline(linhas, linha);) {
    linha = Trim(linha);
    const size_t igual = linha.find('=');
    if (igual == std::string::npos) {
      // An earlier version wrote the pid alone.
      if (h.pid.empty()) h.pid = linha;
      continue;
    }
    const std::string chave = linha.substr(0, igual), valor = linha.substr(igual + 1);
    if (chave == "pid") h.pid = valor;
    if (chave == "maquina") h.host = valor;
    if (chave == "id-maquina") h.machine = valor;
    if (chave == "processo") h.process = valor;
    if (chave == "ns-pid") h.pid_namespace = valor;
  }
  return h;
}

LockHolder LockHolder::OfThisProcess() {
  return {std::to_string(::getpid()), ThisHostName(), ThisMachineId(), ThisProcessIdentity(),
          ThisPidNamespace()};
}

std::unique_ptr<ExclusiveFileLock> ExclusiveFileLock::TryAcquire(const std::string& path,
                                                                 const std::string& claim_path,
                                                                 LockHolder& holder,
                                                                 Refusal& refusal) {
  holder = {};
  refusal = Refusal::kNone;
  std::vector<Replaced> trocados;
  int fd = AbrirTrava(path);
  int erro_abrir = errno;
  // Another user's, whatever it is (a link, a file they hold locked): the
  // program's own in its place, once.
  if (FileOwner dono;
      (fd >= 0 ? DonoDe(fd, dono) : FileOwnerOf(path, dono)) && Alheio(path, dono)) {
    if (fd >= 0) ::close(fd);
    trocados.push_back({path, Substituir(path, "", "O arquivo de trava "), false});
    fd = AbrirTrava(path);
    erro_abrir = errno;
  }
  if (fd < 0 && (erro_abrir == ELOOP || erro_abrir == ENOTSUP))
    // Another user's, where the folder is shared: what it leads to is
    // never written.
    throw EFileNotRegular("O arquivo de trava " + path +
                              (erro_abrir == ELOOP ? " é uma ligação, que o programa não segue"
                                                   : " não é um arquivo comum") +
                              ": remova-o e inicie o programa de novo",
                          erro_abrir);
  if (fd < 0)
    throw EFileError("Não foi possível abrir o arquivo de trava \"" + path +
                     "\": " + std::strerror(erro_abrir));
  int r = 0;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int erro = errno;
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
ExclusiveFileLock::Claim ExclusiveFileLock::ReadClaim(std::string& doubt, bool& foreign) {
  foreign = false;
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
  const int fd = walk::Open(claim_path_, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    const int erro = errno;
    // A link in its place is no claim of this holder's.
    if (erro == ELOOP) {
      foreign = AlheioNoCaminho(claim_path_);
      return Claim::kLost;
    }
    if (!pasta_responde(doubt)) return Claim::kInDoubt;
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
  if (::fstat(fd, &st) != 0) {
    erro = errno;
  } else if (Alheio(claim_path_,
                    {st.st_uid, st.st_mode, static_cast<unsigned long long>(st.st_dev)})) {
    ::close(fd);
    foreign = true;
    return Claim::kLost;
  } else if (S_ISREG(st.st_mode)) {
    texto = Conteudo(fd, &erro);
  }
  ::close(fd);
  if (erro != 0) {
    if (!pasta_responde(doubt)) return Claim::kInDoubt;
    return sem_resposta("o arquivo de uso da pasta " + claim_path_ + " não pode ser lido", erro);
  }
  // A folder, a FIFO: nobody's claim.
  if (!S_ISREG(st.st_mode)) return Claim::kLost;
  if (Trim(texto).empty()) {
    // A writer in the middle of its text (a sync tool, a restore) for a
    // while; left so, nobody's.
    using namespace std::chrono_literals;
    const auto agora = std::chrono::steady_clock::now();
    if (!empty_since_) empty_since_ = agora;
    if (agora - *empty_since_ >= 2s) return Claim::kLost;
    doubt = "o arquivo de uso da pasta " + claim_path_ + " está vazio";
    return Claim::kInDoubt;
  }
  empty_since_.reset();
  if (LockHolder::Parse(texto).process != ThisProcessIdentity()) return Claim::kLost;
  if (folder_depth_ < 0) PlaceOfFolder(ExtractFileDir(claim_path_), folder_depth_);
  return Claim::kThisOne;
}

bool ExclusiveFileLock::RemakeLock() {
  int fd = AbrirTrava(path_);
  const int erro = errno;
  FileOwner dono;
  const bool alheio =
      (fd >= 0 ? DonoDe(fd, dono) : FileOwnerOf(path_, dono)) && Alheio(path_, dono);
  if (alheio || (fd < 0 && (erro == ELOOP || erro == ENOTSUP))) {
    // A link or anything but a file in its place, or another user's: a new
    // file takes the name, the link itself replaced, never what it leads
    // to.
    if (fd >= 0) ::close(fd);
    try {
      const std::string nome = Substituir(path_, "", "O arquivo de trava ");
      if (alheio) replaced_.push_back({path_, nome, false});
    } catch (const EFileError&) {
      return false;
    }
    fd = AbrirTrava(path_);
  }
  if (fd < 0) return false;
  int r = 0;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  // Still the file of that name once locked: another may have replaced it
  // meanwhile.
  if (r != 0 || !MesmoArquivo(fd, path_)) {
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
  Claim claim = ReadClaim(doubt, foreign);
  if (foreign) {
    // No claim: this holder's takes its place, made durable, and is read
    // back as any claim is.
    try {
      const std::string nome =
          Substituir(claim_path_, LockHolder::OfThisProcess().Text(), "O arquivo de uso da pasta ");
      replaced_.push_back({claim_path_, nome, true});
      SyncFolder(ExtractFileDir(claim_path_));
      claim = ReadClaim(doubt, foreign);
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
  std::string doubt;
  bool foreign = false;
  if (ReadClaim(doubt, foreign) == Claim::kThisOne && walk::Unlink(claim_path_) == 0)
    SyncFolder(ExtractFileDir(claim_path_));
  ::close(fd_);
}

}  // namespace vorn
