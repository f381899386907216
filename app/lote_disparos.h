#ifndef VORN_APP_LOTE_DISPAROS_H_
#define VORN_APP_LOTE_DISPAROS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/dtm_bd.h"

namespace vorn {

class TNotasFiscais;

// What a trigger file's name asks for. Only "<digits>.txt" (issue) and
// "canc_<digits>.txt" (cancellation) are accepted, the extension in any case
// and the number within the Integer range; any other name is refused rather
// than read as invoice 0.
struct Disparo {
  enum class Tipo { kEmissao, kCancelamento, kInvalido };
  Tipo tipo = Tipo::kInvalido;
  int32_t numero = 0;
};
Disparo InterpretaNomeDisparo(std::string_view nome_arquivo);

// The ".txt" files of `pasta` (extension in any case, regular files only) as
// full paths, by name. A missing folder gives an empty list.
std::vector<std::string> getFilesFromPasta(const std::string& pasta);

// The two component operations a pass calls. Their failures arrive as
// exceptions; their results are not used.
struct OperacoesNFSe {
  std::function<void(const std::string& lote, bool imprimir)> Enviar;
  std::function<void(const std::string& codigo_cancelamento, const std::string& numero_nfse,
                     const std::string& motivo, const std::string& num_lote)>
      CancelarNFSe;
  bool Disponiveis() const { return Enviar && CancelarNFSe; }
};

// What one pass works with.
struct ContextoLote {
  std::string pasta_programa;
  TNotasFiscais* notas = nullptr;
  // Builds the note of the trigger at `caminho` into `notas` and returns the
  // invoice row; `disparo` is what the trigger's name asks for, read once by
  // the pass.
  std::function<std::unique_ptr<TConsulta>(const std::string& caminho, const Disparo& disparo)>
      geraNFSE;
  OperacoesNFSe operacoes;
  // Whether the databases can be reached, what was lost reopened; says
  // itself, once, that they cannot and that they are back. Asked once at the
  // start of a pass that has something to handle; false ends the pass with
  // nothing claimed or consumed. Empty: always.
  std::function<bool()> bancos_disponiveis;
  // A line per trigger and per failure the user must see.
  std::function<void(const std::string&)> log;
  // What was already said about entries that stay where they are (a trigger
  // that cannot be claimed, a folder named like a trigger): said once per
  // name, not at every pass. Shared by the passes of one run.
  std::shared_ptr<std::set<std::string>> avisados = std::make_shared<std::set<std::string>>();
};

// The key of `avisados` under which the databases were said to be out of
// reach; the pass that finds them back says so and removes it.
inline constexpr char kAvisoBancosInacessiveis[] = "bancos de dados inacessíveis";

// The trigger, results and confirmed-note folders below the program's folder.
std::string PastaGeradas(const std::string& pasta_programa);
std::string PastaProcessadas(const std::string& pasta_programa);
std::string PastaAutorizadas(const std::string& pasta_programa);
std::string PastaCanceladas(const std::string& pasta_programa);
// The work folder: the triggers in hand.
std::string PastaAndamento(const std::string& pasta_programa);

// One pass over the trigger folder. Each trigger is first claimed (moved
// into the work folder; one that cannot be moved stays and is never sent),
// then built, marked in its claim as going out, sent or cancelled, recorded
// in its result file and only then released. Claims found at the start of
// a pass were left by a run that died, or wait for their result to be
// written: one that never went out is handled as a trigger, one that went
// out gets a result saying so (never a second send), a kept result is
// written. In name order; a failure of one trigger never stops the pass.
// `continuar` is asked before each trigger; false ends the pass with the
// rest left in the folder. A database that cannot be reached before the
// trigger is marked as going out never consumes it: the claim goes back to
// the trigger folder and the pass ends. Returns the number of triggers
// handled.
int ProcessarDisparos(const ContextoLote& ctx, const std::function<bool()>& continuar = {});

// A failure's message as a result line holds it: CR becomes "-", LF goes,
// and an empty message names the failure's class.
std::string MensagemDeFalha(std::string_view mensagem, std::string_view classe);

}  // namespace vorn

#endif  // VORN_APP_LOTE_DISPAROS_H_
