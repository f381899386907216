#ifndef VORN_PLATFORM_BASE_PROCESS_OUTPUT_H_
#define VORN_PLATFORM_BASE_PROCESS_OUTPUT_H_

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/line_sink.h"

namespace vorn {

// Opens /dev/null on each of the descriptors 0 to 2 that is closed (a cron
// line or a script may start the process so), so that no file opened later
// takes its number and gets the lines meant for stderr. Call it first thing
// in main.
void OpenStandardDescriptors();

// Every line the process writes, its own and those of the libraries it uses
// (the toolkit's warnings, say), goes to the stderr it started with, which
// nobody may be reading: none of them waits for the reader. Its own go to a
// LineSink on that output; stdout and stderr become the write end of a pipe
// whose lines a thread of its own hands, whole and in order, to the same
// sink. Make it after the stop signals are blocked, so that its threads
// never take one; one per process.
class ProcessOutput {
 public:
  ProcessOutput();
  // Close().
  ~ProcessOutput();
  ProcessOutput(const ProcessOutput&) = delete;
  ProcessOutput& operator=(const ProcessOutput&) = delete;

  // `line` and a line break.
  void Write(const std::string& line);

  // What the libraries wrote so far is taken (a last line without its break
  // too), stdout and stderr then lead to /dev/null, and the sink is closed
  // with `limit`. Later calls return at once. Safe from any thread.
  void Close(std::chrono::milliseconds limit = LineSink::kCloseLimit);

 private:
  void Forward();

  int original_ = -1;  // the stderr the process started with
  int read_ = -1;      // the pipe that stdout and stderr lead to
  int wake_[2] = {-1, -1};
  std::unique_ptr<LineSink> sink_;
  std::thread thread_;
  std::mutex close_mutex_;
  bool closed_ = false;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_PROCESS_OUTPUT_H_
