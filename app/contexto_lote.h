#ifndef VORN_APP_CONTEXTO_LOTE_H_
#define VORN_APP_CONTEXTO_LOTE_H_

// What the passes of a run work with and share: the component's operations,
// the folder lock's state, what each pass is given (ContextoLote) and what
// the passes of one run keep between them (EstadoExecucao).

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/dtm_bd.h"
#include "app/nome_disparo.h"
#include "app/pastas_quietas.h"
#include "app/posses_respondidas.h"
#include "platform/base/files.h"

namespace vorn {

class DisparoEmMaos;
class TNotasFiscais;

// The two component operations a pass calls. Their failures arrive as
// exceptions; their results are not used.
struct OperacoesNFSe {
  std::function<void(const std::string& lote, bool imprimir)> Enviar;
  std::function<void(const std::string& codigo_cancelamento, const std::string& numero_nfse,
                     const std::string& motivo, const std::string& num_lote)>
      CancelarNFSe;
  bool Disponiveis() const { return Enviar && CancelarNFSe; }
};

// What the check of the folder's claim file found.
struct SituacaoTrava {
  enum class Estado {
    kEstaExecucao,  // it names this run
    kEmDuvida,      // it cannot be told now: the run claims nothing and looks again
    kPerdida,       // it no longer names this run, which claims nothing more and ends
  };
  Estado estado = Estado::kEstaExecucao;
  // Why, in doubt (the program's folder or its claim file does not answer)
  // or lost; empty for this run.
  std::string motivo;
  // The folder's name for the lines that say so.
  std::string arquivo;
  // What a person does about a doubt that waits on them (a file the program
  // may not read), said after it; empty for one that passes by itself.
  std::string conserto;
};

// What the passes of one run share beyond what they say once.
struct EstadoExecucao {
  // Outcomes whose result file could not be written yet, by trigger name:
  // a later pass of this run writes them. `na_posse` when the claim holds
  // the outcome too (a run that ends first leaves it there).
  struct Resultado {
    std::string bytes;
    bool na_posse = false;
    // The result file there when it is an older answer that may not be
    // replaced (another owner's under the sticky bit, an attribute): the
    // run ends, and says these lines.
    std::string anterior;
  };
  std::map<std::string, Resultado> resultados;
  // Saves of the invoice component during the passes (the XML of what they
  // sent, its SOAP copies, the RPS kept) whose folder did not answer (a
  // share away), in the order they came: written, each once, before any
  // result file, which may name them; while one cannot be, the results
  // wait and no trigger is claimed. `disparo` the trigger whose handling
  // made it, whose claim holds it too once `na_posse` (a run that ends
  // leaves it there for the next start); `gravado` once written, its
  // folder not yet synced; `motivo` why it waits; `temporarios` the partial
  // files the saves cut short left there, removed once the folder answers;
  // `da_posse` when a claim asked for it (outside input, checked at each
  // try).
  struct Adiada {
    std::string disparo;
    std::string caminho;
    std::string dados;
    FileMode modo = FileMode::kAsNew;
    std::string motivo;
    std::vector<std::string> temporarios;
    bool gravado = false;
    bool na_posse = false;
    bool da_posse = false;
  };
  std::vector<Adiada> adiadas;
  // Saves that stopped waiting because their folder answered but refused
  // them (permission, read only, full), by trigger: each file and why, for
  // its result to say.
  std::map<std::string, std::vector<std::string>> recusadas;
  // Claims of this run whose result file is written but which could not be
  // removed: a later pass only removes them, and never writes the result
  // again (the office may have taken it away).
  std::set<std::string> removendo;
  // Claims this run holds whose mark could not be written: the count of
  // runs (this one included) that the mark must record.
  std::map<std::string, int> sem_marca;
  // Asked at every pass and before each claim: what the folder's claim file
  // says of this run (see SituacaoTrava).
  std::function<SituacaoTrava()> verificar_trava;
  // Asked at every pass and before each claim: empty while this run may save
  // the XML of what it sends (the folders of a month it entered since they
  // were last checked are checked), else why not. The run claims nothing
  // then, and the triggers wait; it says itself what it found. Given the
  // pass's `continuar`: a stop ends the walk of the folders, and the pass
  // then claims nothing.
  std::function<std::string(const std::function<bool()>& continuar)> verificar_salvos;
  // Why this run claims nothing more and must end with status 1 (logged
  // once); empty while it goes on.
  std::string encerrar;
  // Each entry of the trigger folder named as a trigger, as the passes last
  // saw it, by name: since when (this run's monotonic clock) it has stayed
  // as it is, and whether its result file already says why it stays there
  // (its claim refused for want of permission, or no regular file) while it
  // stays so.
  struct Visto {
    FileIdentity identidade;
    std::chrono::steady_clock::time_point desde;
    bool recusado = false;
    // Listed as no regular file: refused so, it is looked at as new once the
    // listing shows a regular file at its name.
    bool nao_comum = false;
    // How many times the passes found it changed since they first saw it:
    // one changed again and again waits behind the others (see
    // kInquietosPorPassada).
    int mudancas = 0;
  };
  std::map<std::string, Visto> na_pasta;
  // The refused entry of the trigger folder the passes looked at last, while
  // they had more to look at than one pass does: the next goes on after it.
  std::string ultimo_disparo_visto;
  // The folder of another run the passes looked at last, while there were
  // more than one pass looks at: the next goes on after it. Empty once a
  // pass got through all of them.
  std::string ultima_execucao_vista;
  // The record of answered claims as this run last read or wrote it, kept
  // between passes and read again only once the file changed
  // (ReverRespondidas); none while it cannot be read.
  std::optional<Respondidas> respondidas;
  // On a share, whether a pass may look at the trigger folder alone.
  std::shared_ptr<PastasQuietas> quietas = std::make_shared<PastasQuietas>();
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
  // Shared by the passes of one run.
  std::shared_ptr<EstadoExecucao> execucao = std::make_shared<EstadoExecucao>();
  // Told which trigger is in hand and its lot, for a stop to say what it
  // waits for; none when null.
  DisparoEmMaos* em_maos = nullptr;
  // How long a trigger must stay unchanged (the same file, size and times)
  // before it is taken: a writer that opens it again by name after the
  // claim would make a second trigger of one request.
  std::chrono::milliseconds espera_estavel{2000};
  // This run's monotonic clock for that wait; the system's when empty.
  std::function<std::chrono::steady_clock::time_point()> relogio;
  // The folders the run saves XML beneath ("PathSalvar", else Docs): a
  // save kept in a claim is made only there, or as the RPS its trigger
  // keeps in XML/AUTORIZADAS. None when empty.
  std::function<std::vector<std::string>()> pastas_dos_salvos;
};

}  // namespace vorn

#endif  // VORN_APP_CONTEXTO_LOTE_H_
