#include "platform/base/stop_signals.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <utility>

namespace vorn {

namespace {

constexpr int kStops[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kStops) sigaddset(&set, sig);
  return set;
}

// The stops the process was started to take. `nohup` leaves SIGHUP ignored,
// and a shell without job control leaves SIGINT ignored in a job it puts in
// the background: whoever started it asked for it to outlive those. SIGTERM,
// a service manager's stop, is always taken.
sigset_t TakenSet() {
  sigset_t set = StopSet();
  for (const int sig : {SIGINT, SIGHUP}) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) sigdelset(&set, sig);
  }
  return set;
}

}  // namespace

StopSignals::StopSignals(std::atomic<bool>& stop, std::function<void()> on_stop)
    : stop_(stop), on_stop_(std::move(on_stop)) {
  const sigset_t taken = TakenSet();
  // An ignored one is blocked too: no library's handler runs for it either.
  const sigset_t blocked = StopSet();
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  signal(SIGPIPE, SIG_IGN);
  thread_ = std::thread([this, taken] {
    for (;;) {
      const int sig = sigwaitinfo(&taken, nullptr);
      if (sig < 0 && errno == EINTR) continue;
      if (ending_) return;
      if (sig <= 0) continue;
      stop_ = true;
      if (on_stop_) {
        try {
          on_stop_();
        } catch (...) {
          // The flag is set; the next signal must still be taken.
        }
      }
    }
  });
}

StopSignals::~StopSignals() {
  // The thread wakes to a signal of its own set and sees it is the end.
  ending_ = true;
  pthread_kill(thread_.native_handle(), SIGTERM);
  thread_.join();
}

}  // namespace vorn
