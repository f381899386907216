#ifndef VORN_APP_VERIFICACAO_INICIO_H_
#define VORN_APP_VERIFICACAO_INICIO_H_

#include <functional>
#include <string>
#include <vector>

#include "app/pastas_programa.h"

namespace vorn {

// What the batch issuer checks before its first pass, so that no run starts
// that could not answer each trigger it takes.

// Where a start says what it found and goes on.
using Aviso = std::function<void(const std::string&)>;

// Empty when the run may start: VerificarPastaDeTrabalho, then the folders
// the run saves XML into this month (VerificarSalvos), then
// VerificarExecucoesEncerradas. The rest of the saved XML (other months, a
// snapshot or lost+found folder) is never written, and never refuses a
// start. `continuar` is asked along the way: false ends the checks with
// what they found so far, for the caller to stop. What does not end the
// program is told to `avisar`.
std::string VerificarInicio(const std::string& pasta_programa, const PastasDosSalvos& salvos,
                            const std::function<bool()>& continuar = {}, const Aviso& avisar = {});

// Empty when this process may take over the claims of every run that is
// gone; else the message that ends the program, naming each folder of such
// a run that it may not change (a run of another user; or one with the
// immutable or append-only attribute, whoever owns it, which the message
// names with its fix) and that holds claims, or that it may not even list.
// The result each claim there that can be read calls for is written, once
// over the starts (a claim going out says that it may have reached the
// municipality, a kept result is written as it is, and one that never went
// out asks for the trigger to be dropped again), and the claim is recorded
// as answered (PosseRespondida). The message says which results it wrote,
// which were written before, and which of those triggers were dropped again
// and wait. Claims stay where they are.
// An entry there named as a claim that is no regular file (a link, never
// followed, a folder, a FIFO, a device) is answered so, once, and recorded
// as well. `continuar` is asked before each entry there; false ends it at
// once, what it answered recorded, with the messages of the folders it went
// through (the caller tells of the stop).
// A kept result is written after the XML saves its claim kept, made only
// beneath `pastas_dos_salvos` or as the trigger's RPS in XML/AUTORIZADAS
// (what the run itself writes; see salvo_guardado.h).
// A folder there of another user than root or the program's may be no run
// of the program at all (or one of another machine, shown so by a share):
// its claims are answered alike, as outside input (LerPosse), and what the
// message would say of it is told to `avisar` instead, the start going on.
// No message tells to remove such a folder first: given to the program's
// user, its claims are taken over and none that may have gone out is sent
// again. So is a record that is not taken (a link, a FIFO, a file
// another user could have written: see LerRespondidas), which the start
// then writes as the program's own. With such a record nothing tells which
// claims a start answered before: those of every gone run's folder, one it
// may change too, are answered then (one that nothing went out of, or that
// is no regular file, as a doubt), never sent, and recorded, a folder it
// may change being said to `avisar`; the record is written only once none
// is left unanswered (its result not written, a stop, a folder it cannot
// list), else it stays for the next start to answer them again.
std::string VerificarExecucoesEncerradas(const std::string& pasta_programa,
                                         const std::function<bool()>& continuar = {},
                                         const std::vector<std::string>& pastas_dos_salvos = {},
                                         const Aviso& avisar = {});

}  // namespace vorn

#endif  // VORN_APP_VERIFICACAO_INICIO_H_
