#ifndef VORN_APP_PASSADA_H_
#define VORN_APP_PASSADA_H_

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/lote_disparos.h"
#include "app/pastas_programa.h"
#include "app/posse_disparo.h"
#include "app/posses_respondidas.h"
#include "platform/base/files.h"
#include "platform/base/process_identity.h"

namespace vorn {

// One pass over the triggers (see ProcessarDisparos): what it finds, whether
// it may claim, and its steps.

// What a pass finds, listed once: what it handles and whether it has
// anything it can take come from the same look.
struct Listagem {
  // Claims of this run, and outcomes it keeps whose claim is gone.
  std::vector<std::string> proprias;
  // The claims of other runs, by folder: the work folder itself (claims of
  // an earlier version, whose run is gone) first, then the folders of
  // other runs one pass looks at (a part of them when they are many: see
  // EstadoExecucao::ultima_execucao_vista).
  struct Pasta {
    std::string caminho;
    ProcessState estado = ProcessState::kGone;
    PossesNaPasta posses;
  };
  std::vector<Pasta> outras;
  std::vector<std::string> disparos;    // names in the trigger folder
  std::vector<std::string> nao_comuns;  // entries there named like a trigger
  // A folder of the run's own (its folder, the work folder, the trigger
  // folder) could not be listed: the pass takes nothing, said once.
  bool incompleta = false;
  // Entries of the trigger folder this pass had no time to look at: a
  // later one does (see kDisparosPorPassada).
  bool por_olhar = false;
};

// Folders of other runs looked at in one pass, at most, and for how long:
// a user who may write the work folder can make them by the million, and
// the triggers and a stop are taken between passes. A start looks at no
// more of them before its first pass.
constexpr size_t kExecucoesPorPassada = 20000;
constexpr std::chrono::milliseconds kTempoDasExecucoes{500};

// Takes away another user's file, folder or link at this run's folder's
// name (TirarAlheioDaPastaDaExecucao) and says so; false while it stands
// there, said once while it does.
bool TirarAlheioDaMinha(const ContextoLote& ctx);

// Entries of the trigger folder new to the passes looked at in one pass, at
// most, and for how long: each look is a call or two to a share, and
// thousands dropped at once would hold the pass, a stop and the first of
// them; the rest are looked at by the next passes. Names new to the run
// come before any entry refused as it was, so a trigger dropped is looked
// at by the next pass whatever else waits. One the passes know is looked at
// again only right before it is claimed.
constexpr size_t kDisparosPorPassada = 1000;
constexpr std::chrono::milliseconds kTempoDosDisparos{500};
// Entries refused as they were (no regular file, or a file the program may
// not move) looked at again in one pass, at most, in turns, with what time
// the new ones left: only a look tells one made anew or given the
// permissions it lacked. Thousands of them cost a pass little more than the
// listing; one the listing shows as another kind of entry is looked at as
// new.
constexpr size_t kRecusadosPorPassada = 100;
// Triggers found changed before (a file given a new time again and again)
// looked at before a claim in one pass, at most, those found changed
// fewest times first: the others wait for the next passes, and a trigger
// dropped, never changed, comes before them all.
constexpr size_t kInquietosPorPassada = 100;

// What the pass finds; `continuar` is asked between the looks at the
// trigger folder's entries.
Listagem Listar(const ContextoLote& ctx, const std::string& andamento, const std::string& minha,
                const std::function<bool()>& continuar);

// Whether the pass has something it can take: a claim of this run, an
// outcome it keeps, a claim of a run that is gone or a trigger, each in a
// folder it can change. A trigger that cannot be claimed and a claim of a
// running run are not.
bool TemOQueTomar(const ContextoLote& ctx, const Listagem& l, const std::string& andamento,
                  const std::string& minha);

// False once this run may claim nothing more: its claim on the folder is
// gone. False too, for now, while that claim cannot be told (the folder
// does not answer), while saves of this run wait for their folder, while
// the folders its invoices are saved into refuse, or once a stop came while
// they were checked. It only decides, saying once what holds the triggers.
bool PodeTomar(const ContextoLote& ctx, const std::function<bool()>& continuar);

// The outcomes this run keeps, written where they can be: a run that must
// end writes them first, since writing one claims nothing.
void GravarGuardados(const ContextoLote& ctx);

// One pass over the triggers, after the listing: its steps, and what they
// share. Each step but the last is false when the pass ends there.
class Passada {
 public:
  Passada(const ContextoLote& ctx, const std::function<bool()>& continuar,
          const std::string& andamento, const std::string& minha)
      : ctx_(ctx),
        continuar_(continuar),
        andamento_(andamento),
        minha_(minha),
        geradas_(PastaGeradas(ctx.pasta_programa)),
        registro_(ctx.execucao->respondidas) {}

  int Tratados() const { return tratados_; }

  // This run's own claims, and the outcomes it keeps whose claim is gone.
  bool TomarPropriasDeNovo(const std::vector<std::string>& proprias);

  // The claims of other runs, folder by folder: those of a run that is gone
  // are taken over, the others stay where they are. A stop is asked
  // between folders; those of gone runs left empty go.
  bool RetomarDeExecucoesEncerradas(const std::vector<Listagem::Pasta>& outras);

  // Entries named like a trigger that are no regular file, answered where
  // they lie.
  bool ResponderNaoDisparos(const std::vector<std::string>& nao_comuns);

  // The triggers dropped in the trigger folder, each claimed into this
  // run's folder and handled.
  void TomarNovos(const std::vector<std::string>& listados);

 private:
  bool Parou() const { return continuar_ && !continuar_(); }

  void Contar(const std::string& nome);

  // This run's folder, made at the first claim.
  bool CriarPastaMinha() const;

  // The record of answered claims, looked at once per pass, at the first
  // claim of a gone run, and read whole when it changed since this run last
  // read or wrote it. One that cannot be read leaves every such claim where
  // it is: one it names would be answered, and sent, again.
  Respondidas* LerRegistro();

  // The claims in the folder of a run that is gone, or in the work folder
  // itself, then the folder, once empty.
  bool RetomarDaPasta(const Listagem::Pasta& outra);

  // A claim of a gone run: removed when a start answered it already, else
  // moved into this run's folder and handled; `sem_registro` when the
  // record was not taken, nothing of it then sent (see Retomar).
  bool RetomarPosse(const std::string& pasta, const std::string& nome, bool sem_registro);

  // A trigger that could not be claimed (`erro` why) stays in the trigger
  // folder.
  void NaoTomado(const std::string& nome, const std::string& caminho, const std::string& erro,
                 const MoveFailure falha) const;

  const ContextoLote& ctx_;
  const std::function<bool()>& continuar_;
  const std::string& andamento_;
  const std::string& minha_;
  const std::string geradas_;
  std::optional<Respondidas>& registro_;
  bool registro_lido_ = false;
  int tratados_ = 0;
  // Folders of gone runs removed by this pass, their holder not yet synced.
  int removidas_ = 0;
  // Handled in this pass: a new drop of the same name waits for the next.
  std::set<std::string> vistos_;
};

}  // namespace vorn

#endif  // VORN_APP_PASSADA_H_
