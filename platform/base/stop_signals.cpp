#include "platform/base/stop_signals.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <utility>

namespace vorn {

namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

StopSignals::StopSignals(std::atomic<bool>& stop, std::function<void()> on_stop)
    : stop_(stop), on_stop_(std::move(on_stop)) {
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
  thread_ = std::thread([this, set] {
    for (;;) {
      const int sig = sigwaitinfo(&set, nullptr);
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
