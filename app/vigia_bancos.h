#ifndef VORN_APP_VIGIA_BANCOS_H_
#define VORN_APP_VIGIA_BANCOS_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vorn {

class DisparoEmMaos;

// Watches the database calls from a thread of its own, since the thread
// that waits on a database is blocked: a call that has not returned after
// `sem_resposta` is said once, naming its database, and said once more when
// that database answers again. A stop that finds a call waiting (once it
// has waited `parada` since the stop) ends the program without the trigger
// in hand, unless that trigger is marked as going out: the trigger is put
// back for the next start, said, and `encerrar` ends the process.
class VigiaBancos {
 public:
  struct Tempos {
    std::chrono::milliseconds sem_resposta{5000};
    std::chrono::milliseconds parada{2000};
  };
  VigiaBancos(const std::atomic<bool>& parar, std::function<void(const std::string&)> log,
              DisparoEmMaos& em_maos, std::function<void()> encerrar, Tempos tempos);
  ~VigiaBancos();
  VigiaBancos(const VigiaBancos&) = delete;
  VigiaBancos& operator=(const VigiaBancos&) = delete;

 private:
  void Vigiar();
  // One look at the calls; true once the program is ending.
  bool Olhar(std::chrono::steady_clock::time_point agora);

  const std::atomic<bool>& parar_;
  const std::function<void(const std::string&)> log_;
  DisparoEmMaos& em_maos_;
  const std::function<void()> encerrar_;
  const Tempos tempos_;
  // The databases said not to answer, and when.
  std::map<std::string, std::chrono::steady_clock::time_point> caladas_;
  std::chrono::steady_clock::time_point parada_;  // when the stop was first seen
  bool parada_vista_ = false;
  std::mutex mutex_;
  std::condition_variable fim_;
  bool fim_pedido_ = false;
  std::thread thread_;
};

}  // namespace vorn

#endif  // VORN_APP_VIGIA_BANCOS_H_
