#ifndef VORN_APP_LOTE_DISPAROS_H_
#define VORN_APP_LOTE_DISPAROS_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/contexto_lote.h"
#include "app/dtm_bd.h"
#include "app/nome_disparo.h"
#include "app/pastas_programa.h"
#include "app/posses_respondidas.h"
#include "app/resultado_disparo.h"
#include "platform/base/files.h"
#include "platform/base/process_identity.h"

namespace vorn {

struct PosseDisparo;

// The ".txt" files of `pasta` (extension in any case, regular files only) as
// full paths, by name, in `caminhos`. A missing folder gives an empty list;
// one that cannot be listed gives false, with the system's reason in
// `por_que`.
bool getFilesFromPasta(const std::string& pasta, std::vector<std::string>& caminhos,
                       std::string& por_que);

// The key of `avisados` under which the databases were said to be out of
// reach; the pass that finds them back says so and removes it.
inline constexpr char kAvisoBancosInacessiveis[] = "bancos de dados inacessíveis";

// One pass over the trigger folder. Each trigger is first claimed (moved
// into this run's folder in the work folder; one that cannot be moved stays
// and is never sent) and marked as this run's (one that cannot be marked
// goes back), then built, marked in its claim as going out, sent or
// cancelled, recorded in its result file and only then released. Claims
// found at the start of a pass are this run's own (an outcome waiting to be
// written), a running run's (left to it), or left by a run that is gone:
// one that never went out is handled as a trigger, unless three runs died
// with it in hand (then set aside with a result saying so), one that went
// out gets a result saying so (never a second send), a kept result is
// written; one a start already answered (the record of posses_respondidas.h)
// is only removed, where it lies.
// An entry there named as a claim that is no regular file (a link is never
// followed) gets a result saying so, once, and goes; one that cannot go (a
// folder that is not empty) is recorded as answered (RegistrarPosseRespondida)
// and stays.
// An entry named as a trigger that is no regular file gets a result saying
// so, once while it stays as it is. In name order; a failure of one trigger
// never stops the pass. `continuar` is asked before each trigger, claim and
// entry named as one, between the looks at the trigger folder's entries
// (a part of them per pass when they are many: see kDisparosPorPassada),
// and along the check of a month's save folders; false ends the pass with
// the rest left where they are.
// While the pass runs, the invoice component hands it each save whose
// folder does not answer (TVornDFe::GravacaoAdiada), kept in
// `execucao->adiadas`, said once, and kept in the trigger's claim with its
// result; no result file is written before they are made, and no trigger is
// claimed while one waits. One whose folder answers again but refuses it is
// waited for no more, and its trigger's result says so.
// A lost folder lock, a trigger folder that a claim cannot leave, or a
// result file that is an older answer the program may not replace sets
// `execucao->encerrar` and ends the
// pass, once the outcomes this run keeps are written where they can be. The databases are
// asked only when the pass has something it can take. A
// database that cannot be reached before the trigger is marked as going out
// never consumes it: the claim goes back to the trigger folder and the pass
// ends. Returns the number of triggers handled.
int ProcessarDisparos(const ContextoLote& ctx, const std::function<bool()>& continuar = {});

// For the end of a run, stopped or ended: each save that waits for its
// folder and each outcome the run keeps is written once more as a pass
// would (the saves, then its claim, then its result file), one attempt with
// no wait. Each still unwritten is said: one its claim holds (a save
// included) waits there for the next start; one held in this run's memory
// alone goes with the run, and one that may not replace an older answer
// leaves that answer where the office reads it: both are named with their
// invoice number and their lines; a save in memory alone is named with its
// path and goes with the run. Returns how many go or stay unanswered so.
int GravarGuardadosAoFim(const ContextoLote& ctx);

}  // namespace vorn

#endif  // VORN_APP_LOTE_DISPAROS_H_
