#ifndef VORN_APP_TRATAMENTO_DISPARO_H_
#define VORN_APP_TRATAMENTO_DISPARO_H_

#include <string>

#include "app/lote_disparos.h"

namespace vorn {

// One trigger's handling, from its claim in this run's folder to its result
// file and the claim's release (see ProcessarDisparos). Each raises
// BancosPerdidos when a database goes out of reach with the trigger in
// hand, nothing gone out: the claim went back and the pass ends.
struct BancosPerdidos {};

// A trigger a pass just claimed from the trigger folder: recorded as this
// run's before anything is read for it, then built, sent or cancelled,
// recorded in its result file and released.
void TratarNovo(const ContextoLote& ctx, const std::string& nome);
// A claim of this run found at the start of a pass: an outcome that waits
// for its result file, or a trigger this run could neither record nor put
// back.
void RetomarPropria(const ContextoLote& ctx, const std::string& nome);
// A claim taken over from a run that is gone, now in this run's folder,
// moved from the folder `de`. `sem_registro` when the record of answered
// claims was not taken: nothing tells whether a start answered the claim
// already, so one that nothing went out of is answered as a doubt, never
// sent.
void Retomar(const ContextoLote& ctx, const std::string& nome, const std::string& de,
             bool sem_registro);

// A claim just moved into this run's folder: nothing this run remembers of
// an earlier claim of that name holds for it.
void Tomado(const ContextoLote& ctx, const std::string& nome);

// False when a database went out of reach with the trigger in hand, which
// ends the pass.
template <class F>
bool Tratou(F&& tratar) {
  try {
    tratar();
    return true;
  } catch (const BancosPerdidos&) {
    return false;
  }
}

}  // namespace vorn

#endif  // VORN_APP_TRATAMENTO_DISPARO_H_
