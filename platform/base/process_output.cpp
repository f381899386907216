#include "platform/base/process_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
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

void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number, this one, since the lower ones are open.
    open("/dev/null", O_RDWR);
  }
}

ProcessOutput::ProcessOutput() {
  // Before any descriptor of its own, which would take a closed 2.
  OpenStandardDescriptors();
  int data[2] = {-1, -1};
  int control[2] = {-1, -1};
  if (pipe2(data, O_CLOEXEC) == 0) {
    pid_t child = -1;
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) == 0) {
      const pid_t parent = getpid();
      child = fork();
      if (child == 0) Forward(data[0], control[1], parent);
      close(control[1]);
      if (child > 0) {
        control_ = control[0];
      } else {
        close(control[0]);
      }
    }
    close(data[0]);
    if (child > 0 && dup2(data[1], STDOUT_FILENO) >= 0 && dup2(data[1], STDERR_FILENO) >= 0) {
      pipe_ = data[1];
    } else {
      close(data[1]);
    }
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
ProcessOutput::~ProcessOutput() { Close(); }

void ProcessOutput::Write(const std::string& line) {
  if (sink_) {
    sink_->Write(line);
    return;
  }
  // The forwarder always reads: the pipe holds a write only briefly.
  const std::lock_guard<std::mutex> lock(write_mutex_);
  WriteAll(pipe_, line + '\n');
}

void ProcessOutput::Close(const std::chrono::milliseconds limit) {
  const std::lock_guard<std::mutex> once(close_mutex_);
  if (closed_) return;
  closed_ = true;
  if (sink_) {
    sink_->Close(limit);
    return;
  }
  const auto until = Clock::now() + limit;
  const int64_t limit_ms = limit.count();
  {
    // No line of its own is halfway into the pipe when the flush is asked.
    const std::lock_guard<std::mutex> lock(write_mutex_);
    if (send(control_, &limit_ms, sizeof limit_ms, MSG_NOSIGNAL) != sizeof limit_ms) return;
  }
  // The answer, the forwarder gone, or the bound.
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return;
    pollfd p{control_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) >= 0 || errno != EINTR) return;
  }
}

}  // namespace vorn
