#include "app/execucao.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/configuracao_programa.h"
#include "app/disparo_em_maos.h"
#include "app/dtm_bd.h"
#include "app/pastas_programa.h"
#include "app/permissoes_abertas.h"
#include "app/principal.h"
#include "app/verificacao_inicio.h"
#include "framework/security/dfe_ssl_xml_sign_libxml2.h"
#include "framework/security/dfe_ssl_xml_sign_msxml.h"
#include "framework/security/registro_http.h"
#include "framework/security/registro_openssl.h"
#include "framework/security/vorn_dfe_capicom.h"
#include "framework/security/vorn_dfe_win_crypt.h"
#include "nfse/services/vorn_nfse.h"
#include "platform/base/datetime.h"
#include "platform/base/files.h"
#include "platform/base/lock_processes.h"
#include "platform/base/path_walk.h"
#include "platform/base/process_identity.h"
#include "platform/base/run_holder.h"
#include "platform/base/scope_guard.h"
#include "platform/openssl/openssl_startup.h"
#include "platform/openssl/parada_aberturas.h"

namespace vorn {

namespace {

void RegistrarBibliotecasSeguranca() {
  IniciarOpenSSL();
  RegistrarBibliotecasOpenSSL();
  RegistrarBibliotecasHttp();
  RegistrarAssinadoresXml();
  RegistrarAssinadoresMsXml();
  RegistrarDFeWinCrypt();
  RegistrarDFeCapicom();
}

// `pasta` from the working directory, without "." and "..": every folder
// below it, and the one above it, is then the same whatever form it was
// given in. A link stays as named; a ".." after one leads where the system
// takes it, to the parent of what it points to, the link followed by the
// walk. Another user's link, never followed, stays with the rest of the
// path as given: every use of the folder then says so.
std::string PastaAbsoluta(const std::string& pasta) {
  namespace fs = std::filesystem;
  std::error_code erro;
  // Only the working folder's name is asked of the system.
  const fs::path inteira = fs::absolute(pasta, erro);
  if (erro) return pasta;
  fs::path r = inteira.root_path();
  const fs::path relativa = inteira.relative_path();
  for (auto it = relativa.begin(); it != relativa.end(); ++it) {
    const fs::path& parte = *it;
    if (parte.empty() || parte == ".") continue;
    if (parte != "..") {
      r /= parte;
      continue;
    }
    if (EntryKindOf(r.string()) == EntryKind::kLink) {
      if (const std::string destino = RealFolderPath(r.string()); !destino.empty()) {
        r = destino;
      } else if (!ForeignLinkOnPath(r.string()).empty()) {
        for (; it != relativa.end(); ++it) r /= *it;
        return r.string();
      }
    }
    r = r.parent_path();
  }
  return r.string();
}

// Another user's lock file or claim file that named no run that may be
// running, or a lock file the program could not read while the claim named
// this run, which the lock replaced by the program's own: said, since that
// user may try again.
void DizerTrocados(ExclusiveFileLock& trava, const bool em_execucao,
                   const std::function<void(const std::string&)>& log) {
  for (const ExclusiveFileLock::Replaced& r : trava.TakeReplaced()) {
    if (!log) continue;
    const std::string arquivo =
        (r.claim ? "O arquivo de uso da pasta " : "O arquivo de trava ") + r.path;
    const std::string nenhuma =
        (r.unreadable
             ? "não pode ser lido pelo programa (" + r.why + "); o arquivo de uso da pasta " +
                   trava.claim_path() + " ainda indica esta execução"
             : "não indica nenhuma execução que possa estar em andamento (" + r.why + ")") +
        (r.moved_to.empty() ? "" : ", e foi movido para " + r.moved_to);
    log(em_execucao ? arquivo + " foi trocado por um de outro usuário (" + r.owner +
                          ") com o programa em execução, que " + nenhuma +
                          ": o programa pôs o seu no lugar dele, e a execução continua"
                    : arquivo + " era de outro usuário (" + r.owner + ") e " + nenhuma +
                          ": o programa pôs o seu no lugar dele, e o início segue");
  }
}

// Whether an open of the regular file `arquivo` that will not wait is kept
// by a lease another process holds on it (the only such wait a regular file
// has).
bool ComConcessao(const std::string& arquivo) {
  const int fd = walk::Open(arquivo, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EWOULDBLOCK;
}

// Why the lock file or use file could not be opened or made, raised with
// its fix where the fix is the folder's or the file's owner's; returns
// when it is neither.
void DizerPorQueNaoAbre(const std::string& pasta, const std::string& arquivo_em_uso) {
  // Where the program may not make its files.
  if (std::string por_que; !CanChangeFolder(pasta, por_que)) {
    const std::string sem_barra = ExcludeTrailingSlash(pasta);
    FileOwner dono;
    const std::string modo =
        FileOwnerOf(sem_barra, dono) ? ", modo " + ModoDoArquivo(dono.mode) : std::string();
    throw EFileError("A pasta do programa " + sem_barra + " não pode ser alterada pelo programa (" +
                     por_que + "; dono " + FileOwnerName(sem_barra) + modo +
                     "), e nela ficam os arquivos de trava e de uso do programa: dê ao usuário "
                     "do programa (" +
                     ProgramUserName() + ") permissão para criar e excluir arquivos nela");
  }
  // Left by another user's run (root's first start): said with its fix. A
  // lock file the program may not open refuses the start (RecusarInicio),
  // and one it may only read is locked all the same.
  std::string por_que;
  // A link is never opened: it is said as such by the lock.
  if (EntryKindOf(arquivo_em_uso) != EntryKind::kRegular ||
      CanOpenFile(arquivo_em_uso, false, por_que))
    return;
  // A lease another process holds (a file server's, a sync tool's) keeps
  // every open that will not wait: the file is fine, its holder is not.
  if (ComConcessao(arquivo_em_uso))
    throw EFileError("O arquivo de uso da pasta " + arquivo_em_uso +
                     " não pode ser aberto pelo programa agora (" + por_que +
                     "): outro processo desta máquina tem uma concessão (lease) sobre ele, e "
                     "enquanto não a solta ninguém mais o abre. Faça esse processo soltá-la, ou "
                     "encerre-o (lsof " +
                     arquivo_em_uso +
                     " mostra qual é; num compartilhamento Samba, são as oplocks do kernel), e "
                     "inicie o programa de novo");
  throw EFileError("O arquivo de uso da pasta " + arquivo_em_uso +
                   " não pode ser aberto pelo programa (" + por_que +
                   "): dê o arquivo ao usuário do programa");
}

// Who owns a file the program may not read, and its mode, as the lines say.
std::string DonoEModo(const FileOwner& f) {
  return "dono " + walk::UserName(f.uid) + ", modo " + ModoDoArquivo(f.mode);
}

// The fix for a lock file or use file the program may not read, which may
// be a live run's of another machine: readable to the program's user, or
// removed where the program runs `onde` no more.
std::string DeixarLegivelOuRemover(const std::string& arquivo, const std::string& onde) {
  return "Deixe-o legível para o usuário do programa (" + ProgramUserName() +
         "), pela umask do usuário do programa na outra máquina ou pela máscara de criação do "
         "compartilhamento; ou, se o programa não está em execução em " +
         onde + ", remova o arquivo " + arquivo;
}

// Whether the run a lock file names is known to have ended: a process of
// this machine, seen from here, that is gone (a child of it may still hold
// the lock, and its pid may be another process's by now).
bool TomadorTerminou(const LockHolder& dono) {
  if (dono.process.empty() || StateOfProcess(dono.process) != ProcessState::kGone) return false;
  if (!dono.pid_namespace.empty() && OfThisBoot(dono.process))
    return dono.pid_namespace == ThisPidNamespace();
  return dono.ThisMachine();
}

// Who holds a folder's lock, as the system shows it (the processes of this
// machine that have the lock file open, as fuser finds them), since the pid
// the file names is whatever its writer put there, and a child of the run
// that took it keeps it after that run ends; and who may end each one:
// never advised to a user who cannot. Empty where the run named holds it
// alone, in the program's own file.
std::string QuemTemATrava(const std::string& arquivo_trava, const LockHolder& dono,
                          const std::string& dono_alheio) {
  const std::string pid_escrito = dono.pid.empty() ? std::string("desconhecido") : dono.pid;
  const bool terminou = TomadorTerminou(dono);
  bool nao_vistos = false;
  std::vector<LockingProcess> abertos = ProcessesWithFileOpen(arquivo_trava, nao_vistos);
  // Another user's process whose open files this user cannot see: the run
  // the file names, while it is that very process that still runs and the
  // system's list of locks names it (a pid named there may be another
  // process's by now).
  if (nao_vistos && !dono.process.empty() && StateOfProcess(dono.process) == ProcessState::kRunning)
    for (const LockingProcess& p : ProcessesLocking(arquivo_trava))
      if (std::to_string(p.pid) == dono.pid &&
          std::none_of(abertos.begin(), abertos.end(),
                       [&](const LockingProcess& a) { return a.pid == p.pid; }))
        abertos.push_back(p);
  bool escrito_aberto = false;
  for (const LockingProcess& p : abertos) escrito_aberto |= std::to_string(p.pid) == dono.pid;
  if (dono_alheio.empty() && !terminou && abertos.size() == 1 && escrito_aberto) return {};
  std::string quem;
  std::string meus;  // pids this user may end
  std::string alheios;
  for (const LockingProcess& p : abertos) {
    const std::string usuario = walk::UserName(p.uid);
    const std::string pid = std::to_string(p.pid);
    quem += std::string(quem.empty() ? "" : ", ") + "pid " + pid + " do usuário " + usuario;
    if (::geteuid() == 0 || p.uid == ::geteuid())
      meus += (meus.empty() ? "" : " ") + pid;
    else
      alheios += (alheios.empty() ? "" : "; ") + std::string("o pid ") + pid +
                 (p.uid == 0 ? " só pode ser encerrado pelo root: peça a ele"
                             : " só pode ser encerrado pelo usuário " + usuario +
                                   " ou pelo root: peça a um deles");
  }
  if (quem.empty())
    quem = std::string("um processo que daqui não pode ser visto (de outra máquina ou contêiner") +
           (nao_vistos ? ", ou de outro usuário, cujos arquivos abertos só o root vê" : "") + ")";
  std::string r = ": o arquivo de trava " + arquivo_trava +
                  (dono_alheio.empty() ? std::string()
                                       : " é do usuário " + dono_alheio + ", não do programa, e") +
                  " está travado por " + quem;
  if (terminou)
    r += "; o processo que tomou a trava (pid " + pid_escrito +
         ") já terminou, e um processo filho dele pode ter ficado com ela";
  else if (!escrito_aberto)
    r += "; o pid " + pid_escrito +
         " é o que foi escrito no arquivo, e pode não ser o de quem o trava";
  r += ". Veja quem o trava com \"fuser -v " + arquivo_trava + "\" ou \"lsof " + arquivo_trava +
       "\"; se não for o programa, ";
  if (abertos.empty()) r += "encerre-o onde ele está em execução, como o seu dono ou como root";
  if (!meus.empty())
    r += std::string(meus.find(' ') == std::string::npos ? "encerre esse processo"
                                                         : "encerre esses processos") +
         " (\"kill " + meus + "\")";
  if (!alheios.empty()) r += (meus.empty() ? "" : "; ") + alheios;
  return r + "; depois, inicie o programa de novo";
}

// The start's refusal by what refused it: a live run, or a use file that
// cannot be read, which may be one.
[[noreturn]] void RecusarInicio(const std::string& pasta, const std::string& arquivo_trava,
                                const std::string& arquivo_em_uso, const LockHolder& dono,
                                ExclusiveFileLock::Refusal recusa, const FileOwner& ilegivel) {
  const std::string pid = dono.pid.empty() ? std::string("desconhecido") : dono.pid;
  const std::string maquina = dono.host.empty() ? std::string("desconhecida") : dono.host;
  if (recusa == ExclusiveFileLock::Refusal::kLockUnreadable)
    throw Exception("O arquivo de trava " + arquivo_trava + " não pode ser aberto pelo programa (" +
                    DonoEModo(ilegivel) +
                    "), e sem abri-lo o programa não pode saber se outra execução o tem travado: "
                    "pode haver uma ainda em andamento, nesta ou em outra máquina, e duas "
                    "execuções enviariam os mesmos disparos. " +
                    DeixarLegivelOuRemover(arquivo_trava, "nenhuma máquina") +
                    " e inicie o programa de novo");
  if (recusa == ExclusiveFileLock::Refusal::kUnreadable)
    throw Exception("O arquivo de uso da pasta " + arquivo_em_uso +
                    " não pode ser lido pelo programa (" + DonoEModo(ilegivel) +
                    "), e a execução que ele indica não pode ser sabida: pode ser a de outra "
                    "máquina ainda em andamento, e duas máquinas enviariam os mesmos disparos. " +
                    DeixarLegivelOuRemover(arquivo_em_uso, "nenhuma máquina") +
                    " e inicie o programa de novo");
  if (recusa == ExclusiveFileLock::Refusal::kOtherContainer)
    throw Exception("O programa pode estar em execução na pasta " + pasta +
                    " em outro contêiner desta máquina (" + maquina + ", pid " + pid +
                    " no espaço de processos " + dono.pid_namespace +
                    ", não o deste programa), que daqui não pode ser visto, e dois contêineres "
                    "enviariam os mesmos disparos: se esse contêiner não está mais em execução "
                    "(como este mesmo, reiniciado depois de uma queda), remova o arquivo " +
                    arquivo_em_uso + " e inicie o programa de novo");
  if (recusa == ExclusiveFileLock::Refusal::kOtherMachine)
    throw Exception("O programa está em execução na pasta " + pasta + " em outra máquina (" +
                    maquina + ", pid " + pid +
                    "), e duas máquinas enviariam os mesmos disparos: "
                    "se a máquina " +
                    maquina +
                    " foi desligada ou o programa não está mais em execução nela, remova o "
                    "arquivo " +
                    arquivo_em_uso + " e inicie o programa de novo");
  const std::string instancia =
      "Outra instância do programa já está em execução na pasta " + pasta + " (" +
      (dono.host.empty() ? "" : "máquina " + dono.host + ", ") + "pid " + pid + ")";
  FileOwner trava;
  const bool alheio = FileOwnerOf(arquivo_trava, trava) && !ProgramsOwnRecord(pasta, trava);
  throw Exception(instancia +
                  QuemTemATrava(arquivo_trava, dono, alheio ? walk::UserName(trava.uid) : ""));
}

// The folder's lock and use file taken, or the start refused, said with
// its fix.
std::unique_ptr<ExclusiveFileLock> TomarPasta(const std::string& pasta,
                                              const std::function<void(const std::string&)>& log) {
  const std::string arquivo_trava = pasta + "vorn-nfse.lock";
  const std::string arquivo_em_uso = pasta + "vorn-nfse.em-uso";
  LockHolder dono;
  ExclusiveFileLock::Refusal recusa = ExclusiveFileLock::Refusal::kNone;
  FileOwner ilegivel;
  std::unique_ptr<ExclusiveFileLock> trava;
  try {
    trava = ExclusiveFileLock::TryAcquire(arquivo_trava, arquivo_em_uso, dono, recusa, &ilegivel);
  } catch (const EFileNotReplaced&) {
    // Another user's that could not be replaced: said as such.
    throw;
  } catch (const EFileError&) {
    DizerPorQueNaoAbre(pasta, arquivo_em_uso);
    throw;
  }
  if (trava) return trava;
  // A use file others put there refuses as a live one does: said.
  if (const std::string aviso = AvisoDaPastaDoPrograma(pasta); !aviso.empty() && log) log(aviso);
  RecusarInicio(pasta, arquivo_trava, arquivo_em_uso, dono, recusa, ilegivel);
}

}  // namespace

std::optional<OpcoesPrograma> LerArgumentos(const std::vector<std::string>& args,
                                            std::string& erro) {
  OpcoesPrograma o;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--version" || args[i] == "--help") {
      // Alone: a run's options beside them would be ignored unseen.
      if (args.size() != 1) {
        erro = args[i] + " não leva outros argumentos";
        return std::nullopt;
      }
      (args[i] == "--version" ? o.versao : o.ajuda) = true;
    } else if (args[i] == "--headless") {
      o.headless = true;
    } else if (args[i] == "--folder") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        erro = "--folder exige uma pasta";
        return std::nullopt;
      }
      o.pasta = args[++i];
    } else {
      erro = "Argumento desconhecido: " + args[i];
      return std::nullopt;
    }
  }
  return o;
}

void DefinirPastaPrograma(const std::string& pasta) {
  SetProgramFileName(PathJoin(PastaAbsoluta(pasta), ExtractFileName(ProgramFileName())));
}

InicioPrograma IniciarPrograma(const std::function<void(const std::string&)>& log, bool sem_janela,
                               const std::function<bool()>& continuar) {
  const auto parado = [&continuar] { return continuar && !continuar(); };
  RegistrarBibliotecasSeguranca();
  // Said once per file system: its folders are used all the same.
  SetFolderSyncNotice(log);
  InicioPrograma inicio;
  inicio.pasta = IncludeTrailingSlash(ProgramFolder());
  // The folder, its lock and its settings on folders walked once; closed
  // before the databases are opened.
  std::optional<WalkStep> passo;
  passo.emplace();

  // One instance per folder, on any machine: two would send the same
  // triggers.
  // A share not mounted yet, or back empty: nothing is made there, and the
  // fix is the mount, not the files' owner. One that does not answer is
  // said by the lock.
  // Another user's link would take the lock, the settings and every file
  // of the run wherever that user wished.
  if (const std::string ligacao = ForeignLinkOnPath(inicio.pasta); !ligacao.empty())
    throw Exception("A pasta do programa " + inicio.pasta +
                    " passa por uma ligação que o programa não segue (" + ligacao +
                    "): troque a ligação pela pasta, ou faça a ligação com o root ou com o "
                    "usuário do programa");
  if (std::string por_que;
      !DirectoryExists(inicio.pasta) && !IsUnreachable(inicio.pasta, por_que)) {
    const EntryKind tipo = EntryKindOf(ExcludeTrailingSlash(inicio.pasta));
    throw Exception("A pasta do programa " + inicio.pasta +
                    (tipo == EntryKind::kNone   ? " não existe"
                     : tipo == EntryKind::kLink ? " é uma ligação que não leva a uma pasta"
                                                : " não é uma pasta") +
                    ": se ela fica num compartilhamento, ele não está montado ou voltou vazio; "
                    "monte o compartilhamento, ou confira o caminho dado ao programa");
  }
  inicio.trava = TomarPasta(inicio.pasta, log);
  DizerTrocados(*inicio.trava, false, log);
  // Its "XML" keeps the run's claims: a share back without it (before its
  // volume) is not the folder.
  inicio.pasta_registrada =
      std::make_unique<RecordedFolder>(inicio.pasta, std::vector<std::string>{"XML"});
  if (parado()) return inicio;

  // The key file is the one the component's configuration seals with.
  std::unique_ptr<TVornNFSe> chave = TVornNFSe::Criar();
  inicio.arquivo = std::make_unique<ArquivoConfiguracao>(
      ArquivoConfiguracao::CaminhoPadrao(), chave->Configuracoes().ArquivoChave(), log);
  chave.reset();
  // Under the lock, before the start makes any of them anew.
  RemoverRestosDeInicios(inicio.pasta, inicio.arquivo->ArquivoChave());
  // Before the databases: their login needs one of these passwords, and a
  // failed login would hide the key's fault, or the settings file's absence.
  if (sem_janela) {
    if (std::string erro = inicio.arquivo->Ausente(false); !erro.empty()) throw Exception(erro);
    if (std::string erro = inicio.arquivo->VerificarSenhasCifradas(); !erro.empty())
      throw Exception(erro);
  }

  if (parado()) return inicio;
  // The databases open before the settings are applied.
  const CamposConfiguracao bd = inicio.arquivo->leIni();
  // A run that could not sign or send would answer every trigger with the
  // same error: said before the databases, with all the settings lack.
  if (sem_janela)
    if (std::string erro = ConfiguracaoIncompleta(inicio.arquivo->Caminho(), bd, false);
        !erro.empty())
      throw Exception(erro);
  passo.reset();
  if (parado()) return inicio;
  inicio.dtm =
      std::make_unique<TdtmBD>(inicio.pasta, CredenciaisBD{bd.edtUsuarioBD, bd.edtSenhaBD});
  try {
    inicio.dtm->DataModuleCreate();
    log("Bancos de dados abertos");
  } catch (const std::exception& e) {
    log(std::string("Falha ao abrir os bancos de dados: ") + e.what());
  }
  return inicio;
}

SituacaoTrava VerificarTrava(ExclusiveFileLock& trava,
                             const std::function<void(const std::string&)>& log) {
  bool refeita = false;
  SituacaoTrava s;
  s.arquivo = trava.claim_path();
  std::string duvida;
  // The window's first pass is its start kept (the runner's took it
  // before): the lock file found becomes the program's own, said as the
  // start's. One that cannot be replaced keeps the lock where it is.
  try {
    trava.TakeOverLock();
  } catch (const std::exception& e) {
    if (log) log(e.what());
  }
  DizerTrocados(trava, false, log);
  const ExclusiveFileLock::Claim claim = trava.Check(refeita, duvida);
  DizerTrocados(trava, true, log);
  if (refeita && log)
    log("O arquivo de trava " + trava.path() +
        " foi excluído ou substituído com o programa em execução e foi refeito; o arquivo de uso "
        "da pasta " +
        trava.claim_path() + " ainda indica esta execução, que continua");
  switch (claim) {
    case ExclusiveFileLock::Claim::kThisOne:
      break;
    case ExclusiveFileLock::Claim::kInDoubt:
      s.estado = SituacaoTrava::Estado::kEmDuvida;
      s.motivo = duvida;
      // Put there by another user, or made so: it waits on a person.
      if (const auto& ilegivel = trava.unreadable()) {
        s.motivo = "o arquivo de uso da pasta " + trava.claim_path() +
                   " não pode ser lido pelo programa (" + ilegivel->why + "; " +
                   DonoEModo(ilegivel->owner) + ")";
        s.conserto = DeixarLegivelOuRemover(trava.claim_path(), "nenhuma outra máquina") +
                     ": esta execução então encerra, e o programa pode ser iniciado de novo";
      }
      break;
    case ExclusiveFileLock::Claim::kLost:
      s.estado = SituacaoTrava::Estado::kPerdida;
      s.motivo = "O arquivo de uso da pasta " + trava.claim_path() +
                 " foi excluído, substituído ou alterado com o programa em execução e não indica "
                 "mais esta execução (" +
                 trava.lost() +
                 "): outro início do programa pode tomar ou já tomou os disparos desta pasta, e "
                 "esta execução não toma mais nenhum e encerra";
      break;
  }
  return s;
}

int EncerrarExecucao(const ContextoLote& lote, int status,
                     const std::function<void(const std::string&)>& log) {
  if (GravarGuardadosAoFim(lote) > 0) {
    log(kEncerradoSemGravar);
    return 1;
  }
  if (status == 0) log("Encerrado");
  return status;
}

int ExecutarSemJanela(const std::function<OperacoesNFSe(TPrincipal&)>& ligar,
                      const std::atomic<bool>& parar,
                      const std::function<void(const std::string&)>& log,
                      const std::function<void(int)>& terminar) {
  // Before the locals close the databases.
  const auto fim = [&terminar](int status) {
    if (terminar) terminar(status);
    return status;
  };
  // A certificate's opening, however long the file makes it, ends at a
  // stop; inside a trigger's flow the stop waits for the flow.
  platform::DefinirParadaDasAberturas(
      [&parar] { return parar && DisparoEmMaosDoPrograma().LinhaDaParada().empty(); });
  const ScopeGuard sem_parada([] { platform::DefinirParadaDasAberturas({}); });
  InicioPrograma inicio;
  try {
    inicio = IniciarPrograma(log, true, [&parar] { return !parar; });
  } catch (const std::exception& e) {
    log(std::string("Falha na inicialização: ") + e.what());
    return fim(1);
  }
  // A stop between the start's steps (each long on a slow share) ends the
  // run as before a pass.
  if (parar) {
    log("Encerrado");
    return fim(0);
  }
  const std::string& pasta = inicio.pasta;
  const ArquivoConfiguracao& arquivo = *inicio.arquivo;
  TdtmBD& dtm = *inicio.dtm;

  TPrincipal principal(dtm, pasta, log);
  try {
    principal.FormCreate(arquivo, [&parar] { return !parar; });
  } catch (const std::exception& e) {
    log(std::string("Falha na inicialização: ") + e.what());
    return fim(1);
  }
  if (parar) return fim(EncerrarExecucao(principal.Lote({}), 0, log));
  // A stop during the checks ends the run so too.
  if (const std::string erro = principal.VerificarInicio([&parar] { return !parar; });
      !erro.empty()) {
    log("Falha na inicialização: " + erro);
    return fim(1);
  }
  if (parar) return fim(EncerrarExecucao(principal.Lote({}), 0, log));
  ExclusiveFileLock& trava = *inicio.trava;
  // Only a start kept makes the lock file its own: one refused before
  // leaves it to its user as it was.
  try {
    trava.TakeOverLock();
  } catch (const std::exception& e) {
    log(std::string("Falha na inicialização: ") + e.what());
    return fim(1);
  }
  DizerTrocados(trava, false, log);
  principal.Execucao().verificar_trava = [&trava, &log] { return VerificarTrava(trava, log); };
  const OperacoesNFSe operacoes = ligar ? ligar(principal) : OperacoesNFSe{};
  const ContextoLote lote = principal.Lote(operacoes);
  log("Pasta de disparos vigiada: " + PastaGeradas(pasta));
  if (!operacoes.Disponiveis())
    log("Envio e cancelamento ainda não disponíveis nesta versão: os arquivos de disparo "
        "permanecem na pasta");

  int status = 0;
  while (!parar) {
    if (operacoes.Disponiveis()) ProcessarDisparos(lote, [&] { return !parar; });
    // Logged by the pass that found it.
    if (!lote.execucao->encerrar.empty()) {
      status = 1;
      break;
    }
    if (parar) break;
    Sleep(1000);
  }
  return fim(EncerrarExecucao(lote, status, log));
}

}  // namespace vorn
