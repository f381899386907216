#ifndef VORN_APP_EXECUCAO_H_
#define VORN_APP_EXECUCAO_H_

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/configuracao_programa.h"
#include "app/dtm_bd.h"
#include "app/lote_disparos.h"
#include "platform/base/file_lock.h"
#include "platform/base/files.h"

namespace vorn {

class TPrincipal;

// The command line: vorn-nfse [--headless] [--folder DIR], or --version or
// --help alone.
struct OpcoesPrograma {
  bool headless = false;
  std::string pasta;  // empty: the program file's folder
  // Print what the build is, or the usage, and end: nothing else is done.
  bool versao = false;
  bool ajuda = false;
};
// The usage line the program prints.
inline constexpr char kUsoPrograma[] =
    "Uso: vorn-nfse [--headless] [--folder PASTA] | --version | --help";
// Nothing, with `erro` set, for an argument it does not know.
std::optional<OpcoesPrograma> LerArgumentos(const std::vector<std::string>& args,
                                            std::string& erro);

// Makes the program's folder `pasta`, made absolute from the working
// directory once (links kept as named): the program file is taken to lie
// there, so every default beside it (settings, key file, services file,
// schemas, save folder) follows.
void DefinirPastaPrograma(const std::string& pasta);

// What both the runner and the window start with, in this order: the
// security libraries, the program's folder (one that is not there raises,
// naming it and the fix: a share to mount, a path to check), its lock (a
// second instance on the folder, of this machine or another, raises, naming
// the folder and the running instance's machine and pid, and for another
// machine the file whose removal frees the folder once that machine is
// known to be off; a lock file or claim file the program may not open
// raises, saying why), the folder recorded from then on as the lock found
// it (RecordedFolder), the settings file of the program's folder, then the
// databases opened with the account the settings hold. A database failure
// is logged and shows again at the first use of the office record; a
// settings file that cannot be read raises.
// `sem_janela` (headless): a settings file that is not there
// (ArquivoConfiguracao::Ausente), sealed passwords that do not open with
// the key file, and settings that cannot sign or send
// (ConfiguracaoIncompleta) raise before the databases are opened (the
// window says them itself and opens all the same, for the settings to be
// saved). Once `continuar` says no,
// between its steps, it returns what it has so far: the caller ends the run.
struct InicioPrograma {
  // Held for the life of the run; released last.
  std::unique_ptr<ExclusiveFileLock> trava;
  std::string pasta;  // the program's folder, ending with "/"
  // The program's folder as the lock found it: nothing of the run is made
  // there while it is not so (a share back empty, not mounted).
  std::unique_ptr<RecordedFolder> pasta_registrada;
  std::unique_ptr<ArquivoConfiguracao> arquivo;
  std::unique_ptr<TdtmBD> dtm;
};
InicioPrograma IniciarPrograma(const std::function<void(const std::string&)>& log,
                               bool sem_janela = true, const std::function<bool()>& continuar = {});

// What the folder's claim file (vorn-nfse.em-uso) says of this run: the
// message that ends the program once it no longer names it (deleted while
// its folder answers, replaced or rewritten, and a second instance may run
// on the folder, or does), or why it cannot be told for now (the folder or
// the file does not answer: a share away). A lock file deleted or replaced
// while the claim names this run is made again, which `log` says; the run
// goes on.
SituacaoTrava VerificarTrava(ExclusiveFileLock& trava,
                             const std::function<void(const std::string&)>& log);

// The end of a run that got to its passes, `status` the one it has so far
// (1 when a pass ended it and said why): the outcomes it keeps are written
// once more (GravarGuardadosAoFim), then its last line is said. Returns the
// status, 1 when an outcome goes with the run unwritten.
int EncerrarExecucao(const ContextoLote& lote, int status,
                     const std::function<void(const std::string&)>& log);

// The unattended runner: opens the databases, reads and applies the
// settings, creates the work folders, loads the certificate (one it cannot
// use ends the start), then runs a pass over the trigger
// folder every second until `parar` is set, which ends it after the trigger
// in hand. Writes a line per step and per trigger through `log`, never a
// secret. Returns 0 when stopped, 1 after a start-up failure, a trigger
// folder it may not change or on another file system than the work folder,
// a lost claim on the folder (its message logged), or an outcome it could
// not write. `ligar` gives the send and cancel operations of the program's
// invoice component; while they are not available the triggers wait.
// `terminar`, when given, gets the status once the last line is said,
// before the databases are closed.
int ExecutarSemJanela(const std::function<OperacoesNFSe(TPrincipal&)>& ligar,
                      const std::atomic<bool>& parar,
                      const std::function<void(const std::string&)>& log,
                      const std::function<void(int)>& terminar = {});

}  // namespace vorn

#endif  // VORN_APP_EXECUCAO_H_
