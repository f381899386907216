#ifndef VORN_PLATFORM_BASE_STOP_SIGNALS_H_
#define VORN_PLATFORM_BASE_STOP_SIGNALS_H_

#include <atomic>
#include <functional>
#include <thread>

namespace vorn {

// Takes the stop signals (SIGINT, SIGTERM, SIGHUP) in one thread of its own,
// which only sets a flag, and ignores SIGPIPE, so that a reader of the output
// that goes away never ends the program. SIGINT or SIGHUP ignored when it is
// created (`nohup`, a background job of a script) stays ignored. The signals
// are blocked in the thread that creates it and in every thread started
// afterwards, so no library's own handler ever runs: create it first thing
// in main, before anything starts a thread. One per process.
class StopSignals {
 public:
  // `on_stop`, when given, runs in the signal thread after each stop signal
  // has set the flag (so it must be safe to call from there); what it
  // throws is dropped and the thread goes on taking signals.
  explicit StopSignals(std::atomic<bool>& stop, std::function<void()> on_stop = {});
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::atomic<bool>& stop_;
  const std::function<void()> on_stop_;
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_STOP_SIGNALS_H_
