#ifndef VORN_APP_POSSE_DISPARO_H_
#define VORN_APP_POSSE_DISPARO_H_

#include <string>
#include <vector>

#include "platform/base/files.h"

namespace vorn {

// A trigger in hand. The batch issuer moves each trigger file into its
// run's folder in the work folder before anything is built or sent (the
// claim) and records in it how far the handling went, so that a run that
// dies never leads to a second send: a claim marked as going out is not
// sent again, and a result that could not be written yet waits in the claim
// until it can.
struct PosseDisparo {
  enum class Fase {
    kTomado,     // claimed, nothing went out
    kEnviando,   // the lot or the cancellation is going out, or went out
    kResultado,  // handled; `resultado` waits for the results folder
  };
  Fase fase = Fase::kTomado;
  // kEnviando: what goes out.
  bool cancelamento = false;
  std::string lote, rps, nota;
  // kResultado: the result file's bytes.
  std::string resultado;
  // kTomado, kEnviando: how many runs took the trigger in hand; 0 for a
  // claim that records nothing yet (the trigger's own content).
  int tomadas = 0;
  // kResultado: the saves of the trigger's XML whose folder did not answer
  // (a share away), in the order made: written, each before the result
  // file, which may name them. `temporarios` the partial files the saves
  // cut short left in that folder, removed once it answers.
  struct Salvo {
    std::string caminho;
    std::vector<std::string> temporarios;
    std::string dados;
    FileMode modo = FileMode::kAsNew;
  };
  std::vector<Salvo> salvos;
};

// A claim that starts as one of the program's records and is not a whole
// one: cut short (a disk that lost a write it said was made) or run on.
// Nothing tells how far its handling went, whether its lot went out.
class EPosseIncompleta : public EFileError {
 public:
  using EFileError::EFileError;
  const char* ClassName() const override { return "EPosseIncompleta"; }
};

// A claim that reads as one of the program's records but that a user other
// than the program's could have written (its owner, or a group or others
// that may write it, as claims of earlier versions took the trigger's
// mode): nothing it records is taken, no more than of one cut short.
class EPosseDeOutro : public EPosseIncompleta {
 public:
  using EPosseIncompleta::EPosseIncompleta;
  EPosseDeOutro(const std::string& message, bool pela_montagem)
      : EPosseIncompleta(message), pela_montagem_(pela_montagem) {}
  const char* ClassName() const override { return "EPosseDeOutro"; }
  // The program's own by its owner, open to others only as the mount shows
  // every file of the program (OpenedByTheMount), not by another's hand.
  bool PelaMontagem() const { return pela_montagem_; }

 private:
  bool pela_montagem_ = false;
};

// What the claim at `caminho` records; any other content (the trigger's
// own, of any size, read no further than a record's first line) reads as
// kTomado with no run counted. Raises EFileError when it cannot be read, or
// when it starts as a record and holds more than one can (32 MB);
// EPosseIncompleta when it starts as a record, even one cut inside its
// first line, and is not a whole one (one of an earlier version, with no
// size, is taken as whole but for a result with saves cut short);
// EPosseDeOutro when it reads as a record and WrittenByProgramOnly does not
// hold for the file read;
// EFileNotRegular, reading nothing, when the claim itself is no regular file
// (a link is never followed).
PosseDisparo LerPosse(const std::string& caminho);
// Replaces what the claim records, its size in its first line, as a file of
// the program's own (FileMode::kOwn, whatever the trigger's mode was); on
// disk, folder included, when it returns. Raises EFileError, also for a record
// over 32 MB.
void GravarPosse(const std::string& caminho, const PosseDisparo& posse);

// The entries named as claims in `pasta`, the folder of a run or the work
// folder of `pasta_programa` (claims of an earlier version), by name, a link
// taken as itself: regular files, and those that are no regular file (a
// link of any kind, a FIFO, a device, a folder; not a folder in the work
// folder, where one is a run's).
struct PossesNaPasta {
  std::vector<std::string> comuns, nao_comuns;
  // Why the folder could not be listed (the system's reason): its claims
  // are then unknown, never none. Empty when it was.
  std::string erro;
  // Both, by name.
  std::vector<std::string> Todas() const;
};
PossesNaPasta ListarPosses(const std::string& pasta_programa, const std::string& pasta);
// The work folder's, with its sub-folders (the runs') in `pastas`, from
// the one listing.
PossesNaPasta ListarPosses(const std::string& pasta_programa, const std::string& pasta,
                           std::vector<std::string>& pastas);

}  // namespace vorn

#endif  // VORN_APP_POSSE_DISPARO_H_
