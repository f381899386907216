#ifndef VORN_APP_SALVOS_ADIADOS_H_
#define VORN_APP_SALVOS_ADIADOS_H_

#include <string>
#include <vector>

#include "app/lote_disparos.h"
#include "app/posse_disparo.h"
#include "app/salvo_guardado.h"
#include "platform/base/files.h"

namespace vorn {

// The saves of the invoice component whose folder did not answer (a share
// away) while a trigger was handled: kept by the run (EstadoExecucao::adiadas)
// and in their trigger's claim beside its result, and made, in the order
// they came and each once, before any result file, which may name them.

// Where the saves a claim kept may be made, for this run.
DestinosDosSalvos DestinosDe(const ContextoLote& ctx);

// TVornDFe::GravacaoAdiada while the trigger `disparo` is handled: the save
// waits in this run's memory, said once.
bool Adiar(const ContextoLote& ctx, const std::string& disparo, const std::string& caminho,
           const std::string& dados, FileMode modo, const std::string& motivo,
           const std::string& temporario);

// The saves of the trigger `disparo` that wait, as its claim keeps them.
std::vector<PosseDisparo::Salvo> SalvosDe(const ContextoLote& ctx, const std::string& disparo);
// Whether its claim now keeps them too (a run that ends leaves them there).
void MarcarNaPosse(const ContextoLote& ctx, const std::string& disparo, bool na_posse);
// The saves a claim kept for its result, left by a run that ended before it
// could make them: they wait as this run's own do, each checked at every try
// against what a claim may ask, unless this run holds the trigger's already.
void Reter(const ContextoLote& ctx, const std::string& disparo,
           const std::vector<PosseDisparo::Salvo>& salvos);
// The saves of `disparo` given up because their folder refused them, each
// file and why, for its result to say; taken.
std::vector<std::string> TirarRecusados(const ContextoLote& ctx, const std::string& disparo);

// Each save that waits, tried once more in the order they came. One whose
// folder answers but refuses it (permission, read only, full), or that its
// claim may not ask, is waited for no more: its trigger's result says so.
// Empty once none waits, else why the first that still waits is not made:
// it and those after it wait for a later try, and so do the results.
std::string SalvarAdiados(const ContextoLote& ctx);

// Whether saves wait, so that no trigger is claimed: a trigger sent now
// would have its XML wait too. Says once that they hold the triggers, and
// once that they no longer do.
bool SalvosEsperam(const ContextoLote& ctx);

}  // namespace vorn

#endif  // VORN_APP_SALVOS_ADIADOS_H_
