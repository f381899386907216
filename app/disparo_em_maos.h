#ifndef VORN_APP_DISPARO_EM_MAOS_H_
#define VORN_APP_DISPARO_EM_MAOS_H_

#include <mutex>
#include <string>

namespace vorn {

// The trigger in hand, as a stop sees it: a stop waits for the whole lot
// flow of that trigger, silently unless this says what for. The pass records
// what it holds; the thread that takes the stop signals asks for the line
// that says what a stop waits for. Safe between those threads; the line is
// given once per process, whatever the number of stops.
class DisparoEmMaos {
 public:
  // The pass took the trigger `nome`. When a stop came just before, and
  // nothing was said yet, returns the line for the pass to log; else empty.
  std::string Tomar(const std::string& nome);
  // The lot of the trigger in hand, once the pass knows it.
  void DefinirLote(const std::string& lote);
  void Soltar();

  // A stop came: the line that says what it waits for, the first time a
  // stop finds a trigger in hand; else empty.
  std::string Parada();

 private:
  std::string LinhaSobTrava() const;

  std::mutex mutex_;
  std::string nome_;  // empty: nothing in hand
  std::string lote_;
  bool parada_ = false;
  bool dita_ = false;
};

// The program's one, which the stop-signal thread reads.
DisparoEmMaos& DisparoEmMaosDoPrograma();

}  // namespace vorn

#endif  // VORN_APP_DISPARO_EM_MAOS_H_
