#ifndef VORN_APP_PASTAS_QUIETAS_H_
#define VORN_APP_PASTAS_QUIETAS_H_

// A run with nothing under way on a share: each second's pass would look
// at the program's folders through calls to the share's server. Once the
// trigger folder stayed as it was for a few full passes, a pass looks at
// it alone, held open (its attributes and entries, as the share's server
// says them, past its client's cache), and does nothing more while it
// stays so; a change, its mount taken away or mounted again, or anything
// under way brings the full pass back, and so does every
// kPassadasSemOlhar-th pass (a folder moved or replaced at its path, a
// month entered, another user's files in the work folder, a gone run's
// claim). On a local disk every pass is full: it costs nothing.

#include <memory>
#include <string>

#include "platform/base/held_folder.h"

namespace vorn {

class PastasQuietas {
 public:
  // Passes that may look at the trigger folder alone, in a row.
  static constexpr int kPassadasSemOlhar = 30;
  // Full passes in a row that must find it unchanged first: a drop in the
  // same tick of the folder's clock as one seen leaves its time as it was.
  static constexpr int kPassadasIguais = 3;

  // Whether this pass may end here: the last full pass found nothing under
  // way and the trigger folder is as it was then.
  bool Quietas();
  // At a full pass, before it lists the folders: the trigger folder held.
  void Olhar(const std::string& geradas);
  // At a full pass's end: `nada` when it found nothing under way.
  void Concluir(bool nada);

 private:
  // The trigger folder as the last full pass took it; held open only while
  // the passes may end at it.
  std::unique_ptr<HeldFolder> geradas_;
  int iguais_ = 0;
  int seguidas_ = 0;
  bool quietas_ = false;
};

}  // namespace vorn

#endif  // VORN_APP_PASTAS_QUIETAS_H_
