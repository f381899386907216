#include "platform/base/process_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace vorn {

namespace {

using Clock = std::chrono::steady_clock;

// A line that no library ends for this long is handed over in pieces.
constexpr size_t kLongestLine = 64 * 1024;
// How often the forwarder looks whether the process is gone while some
// other process (a child of it) still holds the pipe.
constexpr int kLookForParentMs = 1000;
// Reads before the forwarder looks at its control again: a flood never
// holds a flush.
constexpr int kReadsPerTurn = 16;

constexpr char kForwarderGone[] =
    "O processo vorn-nfse-saida terminou: as linhas do registro vão agora direto para a saída "
    "de erro";

// What is left until `until`, none once it is past.
std::chrono::milliseconds Left(Clock::time_point until) {
  return std::max(std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()),
                  std::chrono::milliseconds(0));
}

bool WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

// Descriptors `from` to `to` closed, those that are open.
void CloseRange(unsigned int from, unsigned int to) {
  if (from > to || close_range(from, to, 0) == 0) return;
  // A kernel without close_range (before 5.9): one by one.
  const long most = sysconf(_SC_OPEN_MAX);
  const unsigned int last = std::min(to, static_cast<unsigned int>(most > 0 ? most : 1024) - 1);
  for (unsigned int fd = from; fd <= last; ++fd) close(static_cast<int>(fd));
}

// Every descriptor but those of `keep` closed.
void CloseAllBut(std::vector<int> keep) {
  std::sort(keep.begin(), keep.end());
  unsigned int from = 0;
  for (const int fd : keep) {
    if (fd < 0 || static_cast<unsigned int>(fd) < from) continue;
    if (static_cast<unsigned int>(fd) > from) CloseRange(from, static_cast<unsigned int>(fd) - 1);
    from = static_cast<unsigned int>(fd) + 1;
  }
  CloseRange(from, ~0U);
}

// The lines read from the pipe, each handed whole to the sink.
class Lines {
 public:
  explicit Lines(LineSink& sink) : sink_(sink) {}

  void Add(const char* data, size_t size) {
    line_.append(data, size);
    size_t start = 0;
    for (size_t stop; (stop = line_.find('\n', start)) != std::string::npos; start = stop + 1)
      sink_.Write(line_.substr(start, stop - start));
    line_.erase(0, start);
    for (; line_.size() >= kLongestLine; line_.erase(0, kLongestLine))
      sink_.Write(line_.substr(0, kLongestLine));
  }

  // A last line without its break, as it is.
  void Cut() {
    if (!line_.empty()) sink_.Write(line_);
    line_.clear();
  }

 private:
  LineSink& sink_;
  std::string line_;
};

enum class Drained { kEmpty, kMore, kEnd };

// What the pipe holds now, up to `reads` reads (none: all of it, until
// `until`).
Drained Drain(int fd, Lines& lines, int reads, Clock::time_point until = Clock::time_point::max()) {
  char buf[65536];
  for (int i = 0; reads == 0 || i < reads; ++i) {
    if (reads == 0 && Clock::now() >= until) return Drained::kMore;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      lines.Add(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      return Drained::kEnd;  // no writer is left
    } else if (errno != EINTR) {
      return errno == EAGAIN ? Drained::kEmpty : Drained::kEnd;
    }
  }
  return Drained::kMore;
}

// The forwarder, in the child: the lines of `in` to stderr until no
// writer is left or `parent` is gone; a flush asked on `control` is answered
// there. A LineSink does the writing, as it did in the process, so that
// lines are dropped and counted the same way: the child is a copy of the
// parent taken before any library started a thread, whose only other
// thread then waited for a signal holding no lock, so malloc and a thread
// of its own are safe here. It ends with _exit: no exit handler of the
// parent and no leak check runs here.
[[noreturn]] void Forward(int in, int control, pid_t parent) {
  prctl(PR_SET_NAME, "vorn-nfse-saida");
  // A Ctrl+C to the process group, a hangup or a service manager's stop
  // end the parent: this one ends after it, with its last lines.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(sig, SIG_IGN);
  // It keeps no mount busy and holds no file of the parent (the lock file,
  // the database's, a test's pipes).
  [[maybe_unused]] const int root = chdir("/");
  // The system's own device, which no user may replace.
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
  }
  CloseAllBut({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO, in, control});
  fcntl(in, F_SETFL, O_NONBLOCK);
  try {
    LineSink sink(STDERR_FILENO);
    Lines lines(sink);
    for (bool end = false; !end;) {
      pollfd p[2] = {{in, POLLIN, 0}, {control, POLLIN, 0}};
      if (poll(p, 2, kLookForParentMs) < 0 && errno != EINTR) {
        end = true;
        continue;
      }
      end = Drain(in, lines, kReadsPerTurn) == Drained::kEnd;
      if (p[1].revents != 0) {
        int64_t limit_ms = 0;
        const ssize_t n = recv(control, &limit_ms, sizeof limit_ms, MSG_DONTWAIT);
        if (n == sizeof limit_ms) {
          // All the parent wrote before it asked is in the pipe by now.
          const auto until = Clock::now() + std::chrono::milliseconds(limit_ms);
          end = Drain(in, lines, 0, until) == Drained::kEnd || end;
          lines.Cut();
          sink.Flush(std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()));
          const char done = 0;
          [[maybe_unused]] const ssize_t sent = send(control, &done, 1, MSG_NOSIGNAL);
        } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
          end = true;  // the parent is gone
        }
      }
      if (getppid() != parent) end = true;
    }
    // What is left: the writers that outlive the parent get no more.
    Drain(in, lines, 0, Clock::now() + LineSink::kCloseLimit);
    lines.Cut();
    sink.Close(LineSink::kCloseLimit);
  } catch (...) {
    // No thread for the sink: nothing more can be passed on.
  }
  _exit(0);
}

}  // namespace

// The forwarder as this process sees it: a thread waits for it to end and
// reaps it (no zombie is left); from then on the thread reads the pipe, which
// this process holds the read end of too, and hands its lines to a LineSink
// on the stderr the process started with, as the forwarder did.
struct ProcessOutput::Watch {
  Watch(pid_t child, int in, int err, int wake) : child(child), in(in), err(err), wake(wake) {}

  void Run() {
    // A parent that left SIGCHLD ignored: the child vanishes without a
    // status, and the wait ends with ECHILD. So does a child reaped by
    // anyone else.
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    try {
      LineSink sink(err);
      sink.Write(kForwarderGone);
      Pass(sink);
    } catch (...) {
      // No thread or no memory for the sink: nothing more is passed on.
    }
    // Nobody reads the pipe now: writes to it fail rather than wait.
    close(in);
    const std::lock_guard<std::mutex> lock(mutex);
    gone = true;
    changed.notify_all();
  }

  // The pipe's lines to `sink` for as long as the process writes, a flush
  // answered when asked.
  void Pass(LineSink& sink) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      passing = true;
      changed.notify_all();
    }
    Lines lines(sink);
    fcntl(in, F_SETFL, O_NONBLOCK);
    for (bool end = false; !end;) {
      pollfd p[2] = {{in, POLLIN, 0}, {wake, POLLIN, 0}};
      if (poll(p, 2, -1) < 0 && errno != EINTR) break;
      end = Drain(in, lines, kReadsPerTurn) == Drained::kEnd;
      if (p[1].revents == 0) continue;
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = read(wake, &count, sizeof count);
      Clock::time_point until;
      {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!asked || answered) continue;
        until = this->until;
      }
      end = Drain(in, lines, 0, until) == Drained::kEnd || end;
      lines.Cut();
      sink.Flush(std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()));
      const std::lock_guard<std::mutex> lock(mutex);
      answered = true;
      changed.notify_all();
    }
    // Every writer closed, which the process does not do while it runs.
    lines.Cut();
    sink.Close(LineSink::kCloseLimit);
  }

  // In Close, once the forwarder is gone: by `until`, what was written so
  // far goes to the sink, which takes what its output takes by then. No line
  // of the process's own is halfway into the pipe when the flush is asked
  // (what `own_lines_in` gives held). False when the thread did not answer
  // by then.
  bool Flush(Clock::time_point until,
             const std::function<std::unique_lock<std::mutex>()>& own_lines_in) {
    std::unique_lock<std::mutex> lock(mutex);
    // Just killed: the thread is about to reap it.
    if (!changed.wait_until(lock, until, [this] { return passing || gone; }) || !passing)
      return false;
    lock.unlock();
    {
      const std::unique_lock<std::mutex> no_line = own_lines_in();
      if (!no_line.owns_lock()) return false;
      lock.lock();
      asked = true;
      this->until = until;
      lock.unlock();
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wake, &one, sizeof one);
    lock.lock();
    return changed.wait_until(lock, until, [this] { return answered || gone; }) && answered;
  }

  const pid_t child;
  const int in;    // the pipe's read end
  const int err;   // the stderr the process started with
  const int wake;  // an eventfd: a flush asked

  std::mutex mutex;
  std::condition_variable changed;
  bool passing = false;  // the thread passes the lines on
  bool gone = false;     // the thread passes nothing on any more
  bool asked = false;    // a flush, by `until`
  bool answered = false;
  Clock::time_point until;
};

void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number, this one, since the lower ones are open; the
    // system's own device, which no user may replace.
    open("/dev/null", O_RDWR);
  }
}

ProcessOutput::ProcessOutput() {
  // Before any descriptor of its own, which would take a closed 2.
  OpenStandardDescriptors();
  int data[2] = {-1, -1};
  int control[2] = {-1, -1};
  // Kept for when the forwarder is gone, or takes no more lines at the end;
  // the forwarder closes its copy.
  err_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (pipe2(data, O_CLOEXEC) == 0) {
    pid_t child = -1;
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) == 0) {
      const pid_t parent = getpid();
      child = fork();
      if (child == 0) Forward(data[0], control[1], parent);
      close(control[1]);
      if (child > 0) {
        control_ = control[0];
        forwarder_ = child;
      } else {
        close(control[0]);
      }
    }
    if (child > 0 && dup2(data[1], STDOUT_FILENO) >= 0 && dup2(data[1], STDERR_FILENO) >= 0) {
      pipe_ = data[1];
      // Started after the fork: the forwarder, a copy of the process, has
      // no such thread.
      const int wake = err_ >= 0 ? eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
      if (wake >= 0) {
        try {
          auto watch = std::make_shared<Watch>(child, data[0], err_, wake);
          std::thread([watch] { watch->Run(); }).detach();
          watch_ = std::move(watch);
        } catch (const std::system_error&) {
          // No thread: with the forwarder killed alone, later lines are lost.
        }
      }
      if (!watch_) {
        close(data[0]);
        if (wake >= 0) close(wake);
      }
      try {
        sink_ = std::make_unique<LineSink>(pipe_);
      } catch (const std::system_error&) {
        // No thread: the process's own lines wait for the pipe.
      }
    } else {
      close(data[0]);
      close(data[1]);
    }
  }
  if (pipe_ < 0 && err_ >= 0) {
    close(err_);
    err_ = -1;
  }
  // A library's lines on stdout come as they end, not when the process does.
  setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  // Degraded, when no forwarder could be started: the process's own lines
  // still never wait for the reader, but the libraries' go straight to
  // stderr and may, and what waits for the reader is lost if the process
  // dies.
  if (pipe_ < 0) sink_ = std::make_unique<LineSink>(STDERR_FILENO);
}

// The descriptors stay open: the forwarder ends once the process is gone,
// and passes on what is written until then.
ProcessOutput::~ProcessOutput() {
  Close();
  if (sink_) sink_->Close(Left(until_));
}

void ProcessOutput::Write(const std::string& line) {
  const std::lock_guard<std::mutex> lock(write_mutex_);
  last_.push_back(line);
  for (last_size_ += line.size() + 1; last_size_ > LineSink::kLastKept && last_.size() > 1;
       last_.pop_front())
    last_size_ -= last_.front().size() + 1;
  if (sink_) {
    sink_->Write(line);
    return;
  }
  WriteAll(pipe_, line + '\n');
}

std::unique_lock<std::mutex> ProcessOutput::OwnLinesIn(const Clock::time_point until) {
  for (;;) {
    if (sink_) sink_->Flush(Left(until));
    std::unique_lock<std::mutex> lock(write_mutex_);
    // Without a sink each line goes in whole while the lock is held.
    if (!sink_ || sink_->Flush(std::chrono::milliseconds(0))) return lock;
    if (Clock::now() >= until) return {};
  }
}

void ProcessOutput::Close(const std::chrono::milliseconds limit) {
  const std::lock_guard<std::mutex> once(close_mutex_);
  if (closed_) return;
  closed_ = true;
  until_ = Clock::now() + limit;
  if (pipe_ < 0) {
    sink_->Close(limit);
    return;
  }
  if (!PassedOn(until_)) LeaveTheRest(limit);
}

bool ProcessOutput::PassedOn(const Clock::time_point until) {
  bool sent = false;
  {
    // No line of its own is halfway into the pipe when the flush is asked.
    // Those that are not in by the bound are read by nobody (a forwarder
    // stopped alone): no use asking.
    const std::unique_lock<std::mutex> no_line = OwnLinesIn(until);
    if (!no_line.owns_lock()) return false;
    const int64_t limit_ms = Left(until).count();
    sent = send(control_, &limit_ms, sizeof limit_ms, MSG_NOSIGNAL) == sizeof limit_ms;
  }
  // The answer, the forwarder gone, or the bound.
  for (; sent;) {
    const auto left = Left(until);
    if (left.count() <= 0) return false;
    pollfd p{control_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char done = 1;
    if (recv(control_, &done, 1, MSG_DONTWAIT) == 1) return true;
    break;
  }
  // Gone before it answered: the lines left are passed on here.
  return watch_ && watch_->Flush(until, [this, until] { return OwnLinesIn(until); });
}

bool ProcessOutput::PipeStillRead() const {
  // Asked without taking the status: the watching thread reaps it.
  siginfo_t info{};
  if (waitid(P_PID, forwarder_, &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) == 0 &&
      info.si_pid == 0)
    return true;
  if (info.si_pid == forwarder_ && info.si_code == CLD_STOPPED) return false;
  // Gone, maybe reaped already: the thread reads in its place.
  return watch_ != nullptr;
}

// The lines that never went into the pipe: what the pipe holds unread is
// the forwarder's. Read back here, it would race a forwarder that runs again
// meanwhile and cut the line it has begun in two; so it is left to it, to
// come after these should it run again. A line of its own begun in the pipe
// (one longer than the pipe takes at once) goes whole here, its start maybe
// twice. Those lines end with the run's last ones. When the pipe took them
// all and still holds them for a stopped forwarder, one that never runs
// again would leave the last ones unseen, so the last of them go here, twice
// should it run again. A forwarder that runs takes them, however late a busy
// machine lets it, or has taken them and only its output is slow: they are
// its, and go out once.
void ProcessOutput::LeaveTheRest(const std::chrono::milliseconds limit) {
  std::vector<std::string> rest;
  {
    const std::lock_guard<std::mutex> lock(write_mutex_);
    if (sink_) rest = sink_->TakeRest();
    int unread = 0;
    if (rest.empty() && ioctl(pipe_, FIONREAD, &unread) == 0 && unread > 0 && !PipeStillRead())
      rest.assign(last_.begin(), last_.end());
  }
  if (rest.empty() || err_ < 0) return;
  size_t size = 0;
  for (const std::string& line : rest) size += line.size() + 1;
  try {
    // Never waits for a reader that does not read (a pipe nobody reads).
    LineSink out(err_, size);
    for (const std::string& line : rest) out.Write(line);
    out.Close(limit);
  } catch (const std::system_error&) {
    // No thread: the rest is lost.
  }
}

}  // namespace vorn
