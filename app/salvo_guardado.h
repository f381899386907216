#ifndef VORN_APP_SALVO_GUARDADO_H_
#define VORN_APP_SALVO_GUARDADO_H_

#include <string>
#include <vector>

#include "app/posse_disparo.h"

namespace vorn {

// A save of a trigger's XML that waited for its folder (a share away), made
// later: by a pass of the run that made it, or, kept in the trigger's claim,
// by a later run or a start. One unit, so that each makes it alike: its
// partial files, whether it waits or is given up, and what a claim may ask.

// Where the saves a claim kept may be made: where a save of its trigger
// goes as the run itself makes it. A claim lies in a folder others may
// write, so what it asks is outside input.
struct DestinosDosSalvos {
  // The folders the run saves XML beneath ("PathSalvar", else Docs).
  std::vector<std::string> pastas;
  // The folder the RPS of a confirmed note is kept in, under the name of
  // its trigger's result.
  std::string autorizadas;
};

// Empty when the claim of the trigger `disparo` may ask for `salvo`; else
// why not. Asked: beneath a folder of `destinos` with no link on the way
// (the folder itself may be one) and no "." or "..", a name the program's
// saves take (an XML of safe characters; in `autorizadas` only the RPS of
// `disparo`), and partial files of the program's own temporary names, in
// the save's folder alone.
std::string PedidoRecusado(const DestinosDosSalvos& destinos, const std::string& disparo,
                           const PosseDisparo::Salvo& salvo);

// What one try of a kept save came to.
struct TentativaDeSalvo {
  enum class Desfecho {
    kFeito,     // written, its folder synced: a result may name it
    kEspera,    // its folder does not answer: try again later
    kRecusado,  // its folder answers but refuses it, or the claim may not ask it
  };
  Desfecho desfecho = Desfecho::kFeito;
  // kEspera, kRecusado: why, in the system's words.
  std::string motivo;
  // kEspera: the file is written, only its folder's sync is left.
  bool escrito = false;
  // The try left another partial file, now in the save's `temporarios`.
  bool parcial_novo = false;
  // kRecusado: the claim may not ask it, and nothing was tried.
  bool pedido_recusado = false;
};

// One try of `salvo`. First its partial files go (the program's own names
// alone; one whose folder does not answer holds the save, since a write
// there now would only leave another; one refused stays and the write goes
// on). Then its folder is made when missing, the file written and synced,
// and the folder synced. `destinos` is given for a save a claim asked for,
// checked first (PedidoRecusado): refused, nothing is written or removed;
// and, once its folder answers, never made over a file there that holds
// other bytes (another trigger's XML of that name): refused as well.
// `escrito` when an earlier try wrote it already: only the sync is left.
TentativaDeSalvo TentarSalvo(PosseDisparo::Salvo& salvo, const DestinosDosSalvos* destinos,
                             const std::string& disparo, bool escrito = false);

// A kept result whose claim (of the trigger `disparo`) also kept saves of
// XML that waited for their folder: each is made first, since the result
// may name it. One refused is named in the result instead. Raises
// EFileError while a folder does not answer: nothing is lost, and the claim
// waits for a later try.
std::string ComSalvosFeitos(const PosseDisparo& p, const DestinosDosSalvos& destinos,
                            const std::string& disparo);

}  // namespace vorn

#endif  // VORN_APP_SALVO_GUARDADO_H_
