#ifndef VORN_APP_PASTAS_PROGRAMA_H_
#define VORN_APP_PASTAS_PROGRAMA_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/process_identity.h"

namespace vorn {

// The folders a run uses below the program's folder, and what the start
// asks of each of them: one list, so that the folders made at start and the
// folders checked before the first pass are the same, with the same words.

// The trigger, results, confirmed-note and cancelled-note folders.
std::string PastaGeradas(const std::string& pasta_programa);
std::string PastaProcessadas(const std::string& pasta_programa);
std::string PastaAutorizadas(const std::string& pasta_programa);
std::string PastaCanceladas(const std::string& pasta_programa);
// The work folder: the triggers in hand, each in the folder of the run that
// holds it.
std::string PastaAndamento(const std::string& pasta_programa);

// This run's folder in the work folder.
std::string PastaDaExecucao(const std::string& pasta_programa);
// What another user put at this run's folder's name (a link, a file, a
// folder of theirs: the name is known from the run's pid and boot),
// taken away so that the program makes its own folder there, never
// following a link, a folder moved aside under a fresh name each time: what
// a message says of it and its owner, empty when nothing of another user's
// stood there. `tirado` is false when it could not be taken away (a work
// folder with the sticky bit), the message then saying so and what to do.
std::string TirarAlheioDaPastaDaExecucao(const std::string& pasta_programa, bool& tirado);
// The state of the run whose folder in the work folder is named `pasta`; a
// folder of no run is kUnknown.
ProcessState EstadoDaExecucao(const std::string& pasta);
// What keeps this process from changing the folder of a gone run: another
// user's folder (kNone), or an attribute that keeps its owner and root out
// too, whoever owns it. Another user's folder named as a run's is unknown:
// it may be a run of the program on another machine, whose folder holds the
// only record of what went out, so it is never to be removed first.
struct BloqueioDaPasta {
  LockingAttribute atributo = LockingAttribute::kNone;
  std::string por_que;  // the system's reason, for another user's folder

  // "o atributo imutável", "o atributo somente de acréscimo".
  std::string Atributo() const;
  std::string Chattr(const std::string& pasta) const;
  // Why, as "não pode ser alterada pelo programa (...)" says it.
  std::string Motivo() const;
  // Once what, a trigger dropped again is sent: "depois que ...".
  std::string Depois() const;
  // What the office does with the folder.
  std::string Conserto(const std::string& pasta) const;
};
// Whether this process may not change `pasta`, and why, in `bloqueio`.
bool PastaBloqueada(const std::string& pasta, BloqueioDaPasta& bloqueio);
// The process number in the name `pasta` of a run's folder; empty for a
// folder of no run.
std::string PidDaExecucao(const std::string& pasta);
// The name of the file a run moves as a claim would go, to see that the move
// works: never a ".txt", never taken for a trigger.
std::string NomeDaProva();
// Whether `nome` is such a file, of any run.
bool EhArquivoDeProva(std::string_view nome);
// Whether `nome` is the name a run gives another user's folder it moves
// away from its folder's name (TirarAlheioDaPastaDaExecucao), of any run.
bool EhPastaAfastada(std::string_view nome);

// Removes what cut starts (a kill, a power loss) left of the program's own
// in the program's folder and "XML/GERADAS" ("XML/ANDAMENTO" is the start
// check's, which lists it anyway: RemoverRestosEm): the owner
// probes of trust.h, the temporary files of WriteFileBytes, the key file's
// temporary (`arquivo_chave` beside it) and the files of a move's proof of a
// run that is gone. Only regular files by those exact names, made by the
// program's user or root, never through a link; those whose name tells no
// run only once older than any live write or look could keep them. What
// cannot be looked at now stays for a later start.
void RemoverRestosDeInicios(const std::string& pasta_programa, const std::string& arquivo_chave);
// The same among `nomes`, the regular files (links not followed) just
// listed in `pasta`, one of those folders.
void RemoverRestosEm(const std::string& pasta, const std::vector<std::string>& nomes,
                     const std::string& arquivo_chave = "");

// A folder the run lists and changes, and what fails without it.
struct PastaDoPrograma {
  std::string papel;    // "A pasta de resultados"
  std::string caminho;  // the folder
  std::string sem_ela;  // what no one may do where the program may not use it
  std::string alheio;   // what fails under the sticky bit of another owner
  // The run only makes folders in it (by name): whether it may list it, and
  // the sticky bit, do not matter.
  bool so_faz_pastas = false;
};

// The folders below "XML", in the order they are made and checked.
std::vector<PastaDoPrograma> PastasDoPrograma(const std::string& pasta_programa);
// A folder the run saves XML into (`caminho`).
PastaDoPrograma PastaDeSalvos(const std::string& caminho);

// Where a run saves XML, as the invoice component builds the folders
// (TPrincipal::Salvos): what the start checks, and the passes again in each
// new month. Other months, and anything else there, are never written.
struct PastasDosSalvos {
  // The month of the invoices the run saves now ("Docs/202612/NFSe"), where
  // it saves their exchanges; without "PathSalvar" that month's invoice
  // folder is made in it too.
  std::string aplicacao;
  // The folder each month's folder is made in ("PathSalvar", or
  // `aplicacao`); empty for none.
  std::string meses;
  // The month's folder an invoice of that month is saved in
  // ("<PathSalvar>/202701/NFSe"); empty for none.
  std::string mes;
  // The folder every save lies beneath ("PathSalvar", else Docs); empty
  // for none.
  std::string raiz;
};

// Empty when the run may list and change `pasta`, or make it where it is
// missing; else the message that refuses the start, naming the folder, why
// and the fix. Refused: a path that is or crosses a link of another user
// than root or the program's (ForeignLinkOnPath), which no operation
// follows; a path that is something else than a folder (a link
// that leads to none, a share not mounted; a file), a folder the program
// may not change or list, or that has the sticky bit and is not the
// program's user's (another user's file there could not be moved or
// replaced), and a missing one it could not make. Asked of the system, not
// tried: a folder that is only full passes, and its files wait.
std::string VerificarPasta(const PastaDoPrograma& pasta);
// Empty when `pasta` neither is nor crosses a link of another user than
// root or the program's (ForeignLinkOnPath); else the message that
// VerificarPasta refuses it with, naming the link and its owner.
std::string VerificarLigacao(const PastaDoPrograma& pasta);
// Empty when the run may save into `salvos`; else the first refusal, as
// VerificarPasta says it: `aplicacao`, `meses` only for a new month's
// folder to be made there, `mes` and the folders the invoice component
// makes in it for the RPS and the invoices (those only where something
// stands at their names). Nothing below them is looked at. `continuar` is
// asked before each: false ends the checks with what they found so far.
std::string VerificarSalvos(const PastasDosSalvos& salvos,
                            const std::function<bool()>& continuar = {});
// Makes `pasta` where it is missing. Empty when it is there afterwards; else
// the message of VerificarPasta (another user's link on the way included),
// or why it could not be made.
std::string CriarPasta(const PastaDoPrograma& pasta);
// CriarPasta for the folder of PastasDoPrograma at `caminho`, one removed
// while the program runs.
std::string CriarPastaDoPrograma(const std::string& pasta_programa, const std::string& caminho);

// Empty when the run can claim triggers and answer them; else the message
// that ends the program. Refused: a folder of the run (PastasDoPrograma)
// that VerificarPasta refuses; the trigger folder and the work folder on two
// mounts; a file system where a trigger cannot go back without the risk of
// replacing another (neither a no-replace rename nor links). The claim's
// move and its way back are tried with a file of the program's own, in this
// run's folder (made here when missing). What cannot be tried yet (a full
// disk) is said by the passes.
std::string VerificarPastaDeTrabalho(const std::string& pasta_programa);

}  // namespace vorn

#endif  // VORN_APP_PASTAS_PROGRAMA_H_
