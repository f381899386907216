#ifndef VORN_APP_DISPARO_EM_MAOS_H_
#define VORN_APP_DISPARO_EM_MAOS_H_

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

// The trigger in hand, as a stop sees it: a stop waits for the whole lot
// flow of that trigger, silently unless this says what for. The pass records
// what it holds; the thread that takes the stop signals asks for the line
// that says what a stop waits for. Safe between those threads; the line is
// given once per process, whatever the number of stops. It also keeps the
// going-out mark and an end of the program without the trigger apart.
class DisparoEmMaos {
 public:
  // The pass took the trigger `nome`. When a stop came just before, and
  // nothing was said yet, returns the line for the pass to log; else empty.
  // `devolver`, when given, puts the trigger back as it was before this run
  // took it: empty on success, else why not.
  std::string Tomar(const std::string& nome, std::function<std::string()> devolver = {});
  // The lot of the trigger in hand, once the pass knows it.
  void DefinirLote(const std::string& lote);
  void Soltar();

  // Before the trigger in hand is marked as going out: from then on the
  // program is never ended without it. Once that end began, never returns
  // (the process is ending and the mark must not be written).
  void IniciarEnvio();
  // Ends the program without the trigger in hand, unless it is marked as
  // going out: when `segurar` agrees (under the lock IniciarEnvio takes),
  // the trigger is put back and the line that tells the trigger's fate
  // returned ("" with none in hand). Nothing when it is marked or `segurar`
  // refused.
  std::optional<std::string> Abandonar(const std::function<bool()>& segurar);

  // A stop came: the line that says what it waits for, the first time a
  // stop finds a trigger in hand; else empty.
  std::string Parada();
  // The line Parada gives while a trigger is in hand, said already or not
  // (a window that shows it beside the program's lines); empty with none.
  std::string LinhaDaParada();

  // The lines that name each result the run holds in memory alone, kept by
  // the pass for an end that comes while it waits (a frozen database):
  // such an end says them and ends with 1.
  void DefinirNaoGravados(std::vector<std::string> linhas);
  std::vector<std::string> NaoGravados();

 private:
  std::string LinhaSobTrava() const;

  std::mutex mutex_;
  std::string nome_;  // empty: nothing in hand
  std::string lote_;
  std::function<std::string()> devolver_;
  bool enviando_ = false;
  bool abandonado_ = false;
  bool parada_ = false;
  bool dita_ = false;
  std::vector<std::string> nao_gravados_;
};

// The last line of a run that ends with results it could write nowhere.
inline constexpr char kEncerradoSemGravar[] =
    "Encerrado com resultados não gravados: as linhas de cada um estão acima";

// The program's one, which the stop-signal thread reads.
DisparoEmMaos& DisparoEmMaosDoPrograma();

}  // namespace vorn

#endif  // VORN_APP_DISPARO_EM_MAOS_H_
