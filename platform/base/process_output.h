#ifndef VORN_PLATFORM_BASE_PROCESS_OUTPUT_H_
#define VORN_PLATFORM_BASE_PROCESS_OUTPUT_H_

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/line_sink.h"

namespace vorn {

// Opens /dev/null on each of the descriptors 0 to 2 that is closed (a cron
// line or a script may start the process so), so that no file opened later
// takes its number and gets the lines meant for stderr. Call it first thing
// in main.
void OpenStandardDescriptors();

// Every line the process writes, its own and those of the libraries it uses
// (the toolkit's warnings, the C library's or the C++ runtime's last words
// before an abort, a sanitizer's report), goes to the stderr it started
// with, whole and in order, also when the process dies of a fault. stdout
// and stderr become a pipe, which its own lines go into too, read by a
// small process of its own ("vorn-nfse-saida"), since a thread of this one
// would die with what it had not passed on yet. That process hands each
// line to a LineSink on the stderr, so none of them waits for a reader that
// does not read (a terminal held by Ctrl+S, a stalled log collector). Once
// no writer is left, or this process is gone, it passes on the last lines,
// a last one without its break too, and ends; it takes no stop signal and
// holds no other descriptor and no folder. Should it end while this process
// runs (killed alone), a thread here reaps it, says so in a line, and from
// then on passes the pipe's lines on itself, through a LineSink on the
// stderr the process started with; what the forwarder held is lost. The
// process's own lines go into the pipe through a LineSink of their own, so
// they never wait for a forwarder that does not read (stopped alone): what
// the pipe takes goes at once, and so outlives a fault; the rest waits, up
// to the sink's bound, as the pipe drains (a library's line written
// meanwhile, which waits for the pipe itself, may get in first). Those the
// forwarder has not taken by Close's bound, the line counting the dropped
// ones and the last lines among them, go at once to the stderr the process
// started with; when the pipe took them all and the forwarder, stopped, did
// not take them from it, its last lines go there, and come twice should it
// run again (one that runs, however late, passes each on once). Make it
// after the stop signals are blocked and SIGPIPE ignored, before anything
// else starts a thread (it forks); one per process, whose forwarder lives as
// long as the process.
class ProcessOutput {
 public:
  ProcessOutput();
  // Close().
  ~ProcessOutput();
  ProcessOutput(const ProcessOutput&) = delete;
  ProcessOutput& operator=(const ProcessOutput&) = delete;

  // `line` and a line break, in one piece.
  void Write(const std::string& line);

  // Returns once what was written so far (a last line without its break
  // too) is on the output, or after `limit` when nobody reads it. Lines
  // written later are still passed on until the process ends (a sanitizer's
  // report at exit). When the forwarder has not passed them on by then, the
  // process's own lines it did not take go to the stderr the process started
  // with, in order, with the count of those dropped and the last ones
  // dropped, or, when the pipe took them all and still holds them, the
  // last of those, within `limit` more; its own lines written later are
  // lost.
  // Later calls return at once. Safe from any thread.
  void Close(std::chrono::milliseconds limit = LineSink::kCloseLimit);

 private:
  struct Watch;

  // Once each line of its own is whole in the pipe, by `until`: held, so
  // that no other one goes halfway into it meanwhile. Not held after
  // `until`.
  std::unique_lock<std::mutex> OwnLinesIn(std::chrono::steady_clock::time_point until);
  // True once the forwarder, or the thread in its place, has passed on what
  // was written so far, by `until`.
  bool PassedOn(std::chrono::steady_clock::time_point until);
  // The process's own lines that are not in the pipe, or the last ones in
  // it, to err_ within `limit`.
  void LeaveTheRest(std::chrono::milliseconds limit);
  // Whether the pipe is still read, by a forwarder that runs (however late
  // a busy machine lets it) or by the thread in its place: not by one that
  // is stopped (SIGSTOP).
  bool PipeStillRead() const;

  int pipe_ = -1;         // the write end that stdout and stderr lead to
  int control_ = -1;      // to the forwarder, which answers a flush
  pid_t forwarder_ = -1;  // its process
  int err_ = -1;          // the stderr the process started with
  std::mutex write_mutex_;
  // The process's own lines: into the pipe, or without a forwarder to
  // stderr. None when no thread could be started for it on the pipe: the
  // lines then go into it whole, waiting for it as they must.
  std::unique_ptr<LineSink> sink_;
  // The last of the process's own lines, up to LineSink::kLastKept bytes
  // with their breaks (the last one whatever its size).
  std::deque<std::string> last_;
  size_t last_size_ = 0;
  // Shared with the thread that waits for the forwarder to end, which lives
  // as long as the process: it never outlives what it uses.
  std::shared_ptr<Watch> watch_;
  std::mutex close_mutex_;
  bool closed_ = false;
  std::chrono::steady_clock::time_point until_;  // Close's bound
};

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_PROCESS_OUTPUT_H_
