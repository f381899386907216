#ifndef VORN_PLATFORM_BASE_LINE_SINK_H_
#define VORN_PLATFORM_BASE_LINE_SINK_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorn {

// Lines to an output that nobody may be reading at the moment (a terminal
// held by Ctrl+S, a log collector that stalls): Write never waits for the
// reader. What the output takes at once is written at once; the rest waits,
// in order and each line whole, for a thread of its own that writes it as
// the reader reads. Past `capacity` bytes waiting, lines are dropped, and
// how many is said in a line of its own once lines can be written again;
// the last ones dropped are kept aside for TakeRest until then.
// Lines a reader that is gone cannot take are dropped; the process must
// ignore SIGPIPE. Safe to use from any thread.
class LineSink {
 public:
  static constexpr size_t kDefaultCapacity = 256 * 1024;
  // The last lines dropped kept for TakeRest, up to these many bytes.
  static constexpr size_t kLastKept = 16 * 1024;
  // How long Close waits by default for a reader that does not read.
  static constexpr std::chrono::milliseconds kCloseLimit{500};

  // `fd` stays open and as it is: its file description is shared with
  // whoever started the process, so it is never made non-blocking.
  explicit LineSink(int fd, size_t capacity = kDefaultCapacity);
  // Close(kCloseLimit).
  ~LineSink();
  LineSink(const LineSink&) = delete;
  LineSink& operator=(const LineSink&) = delete;

  // `line` and a line break.
  void Write(const std::string& line);

  // Waits until what waits is written, or for at most `limit`; what the
  // reader has not taken by then still waits, and later lines are taken.
  // True when nothing waits any more.
  bool Flush(std::chrono::milliseconds limit);

  // Writes what waits for at most `limit`, then gives up on the rest; lines
  // written later are dropped. Later calls return at once.
  void Close(std::chrono::milliseconds limit = kCloseLimit);

  // Close(0), but what was not written is handed back, for another way out,
  // rather than lost: the lines that waited, in order and whole (the first
  // may have begun on the output), the line saying how many were dropped,
  // then the last ones dropped that were kept, which that line does not
  // count. Each without its break. Nothing once closed.
  std::vector<std::string> TakeRest();

 private:
  enum class Kind { kPlain, kSocket, kReopened, kPolled, kNone };
  enum class Outcome { kDone, kBlocked, kFailed };

  // Writes from `done` on without waiting.
  Outcome TryWrite(const std::string& text, size_t& done) const;
  // Until the output may take more, or a short while (when `closing`, no
  // later than `until`), so that a close is seen.
  void WaitWritable(bool closing, std::chrono::steady_clock::time_point until) const;
  void Push(std::string text);
  // Counts `text` dropped, and keeps it among the last ones.
  void Drop(std::string text);
  // The line saying how many were dropped, in the place of those.
  void PushNotice();
  void Run();

  const int fd_;
  const size_t capacity_;
  Kind kind_ = Kind::kNone;
  int own_fd_ = -1;  // the output opened again, non-blocking

  std::mutex mutex_;
  std::condition_variable pending_;
  std::condition_variable written_;  // nothing waits any more
  std::deque<std::string> lines_;
  size_t front_done_ = 0;  // bytes of the first line already written
  size_t waiting_ = 0;     // bytes not yet written
  size_t dropped_ = 0;     // lines dropped since the last notice
  // The last of those, up to kLastKept bytes.
  std::deque<std::string> last_;
  size_t last_size_ = 0;
  bool closing_ = false;
  bool closed_ = false;
  std::chrono::steady_clock::time_point deadline_;

  std::mutex close_mutex_;
  std::thread thread_;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_LINE_SINK_H_
