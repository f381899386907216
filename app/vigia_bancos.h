#ifndef VORN_APP_VIGIA_BANCOS_H_
#define VORN_APP_VIGIA_BANCOS_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace vorn {

class DisparoEmMaos;

// Watches the database calls from a thread of its own, since the thread
// that waits on a database is blocked: a call that has not returned after
// `sem_resposta` is said once, naming its database, and said once more when
// that database answers again. A stop that finds a call waiting (once it
// has waited `parada` since the stop) ends the program without the trigger
// in hand, unless that trigger is marked as going out: the trigger is put
// back for the next start, said, and `encerrar` ends the process with 0 (1
// when results the run could write nowhere go with it: they are said too).
// Once the program has its end (Terminar), a call that holds its closing as
// long ends the process with that status, and nothing more is said.
class VigiaBancos {
 public:
  struct Tempos {
    std::chrono::milliseconds sem_resposta{5000};
    std::chrono::milliseconds parada{2000};
  };
  VigiaBancos(const std::atomic<bool>& parar, std::function<void(const std::string&)> log,
              DisparoEmMaos& em_maos, std::function<void(int)> encerrar, Tempos tempos);
  ~VigiaBancos();
  VigiaBancos(const VigiaBancos&) = delete;
  VigiaBancos& operator=(const VigiaBancos&) = delete;

  // The program ends with `status` (its last line said): from now on only
  // its closing is left, which must not wait on a database for good.
  void Terminar(int status);

 private:
  void Vigiar();
  // One look at the calls; true once the program is ending.
  bool Olhar(std::chrono::steady_clock::time_point agora);
  // Since when the program has its end, and its status; nothing before.
  std::optional<std::pair<std::chrono::steady_clock::time_point, int>> Fim();

  const std::atomic<bool>& parar_;
  const std::function<void(const std::string&)> log_;
  DisparoEmMaos& em_maos_;
  const std::function<void(int)> encerrar_;
  const Tempos tempos_;
  // The databases said not to answer, and when.
  std::map<std::string, std::chrono::steady_clock::time_point> caladas_;
  std::chrono::steady_clock::time_point parada_;  // when the stop was first seen
  bool parada_vista_ = false;
  std::mutex mutex_;
  std::condition_variable fim_;
  bool fim_pedido_ = false;
  std::optional<std::pair<std::chrono::steady_clock::time_point, int>> terminado_;
  std::thread thread_;
};

}  // namespace vorn

#endif  // VORN_APP_VIGIA_BANCOS_H_
