#include "platform/base/process_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vorn {

namespace {

// A line that no library ends for this long is handed over in pieces.
constexpr size_t kLongestLine = 64 * 1024;

}  // namespace

void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number, this one, since the lower ones are open.
    open("/dev/null", O_RDWR);
  }
}

ProcessOutput::ProcessOutput() {
  original_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  int fds[2] = {-1, -1};
  if (original_ >= 0 && pipe2(fds, O_CLOEXEC) == 0) {
    if (pipe2(wake_, O_CLOEXEC) == 0 && dup2(fds[1], STDOUT_FILENO) >= 0 &&
        dup2(fds[1], STDERR_FILENO) >= 0) {
      read_ = fds[0];
    } else {
      close(fds[0]);
    }
    close(fds[1]);
  }
  // A library's lines on stdout come as they end, not when the process does.
  setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  sink_ = std::make_unique<LineSink>(original_ >= 0 ? original_ : STDERR_FILENO);
  if (read_ >= 0) thread_ = std::thread([this] { Forward(); });
}

ProcessOutput::~ProcessOutput() {
  Close();
  for (const int fd : {original_, read_, wake_[0], wake_[1]})
    if (fd >= 0) close(fd);
}

void ProcessOutput::Write(const std::string& line) { sink_->Write(line); }

void ProcessOutput::Close(const std::chrono::milliseconds limit) {
  const std::lock_guard<std::mutex> once(close_mutex_);
  if (closed_) return;
  closed_ = true;
  if (thread_.joinable()) {
    // Nothing written from now on waits on a pipe nobody reads any more.
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd >= 0) {
      dup2(null_fd, STDOUT_FILENO);
      dup2(null_fd, STDERR_FILENO);
      close(null_fd);
    } else {
      fcntl(STDERR_FILENO, F_SETFL, O_NONBLOCK);
    }
    const char end = 0;
    [[maybe_unused]] const ssize_t n = write(wake_[1], &end, 1);
    thread_.join();
  }
  sink_->Close(limit);
}

void ProcessOutput::Forward() {
  std::string line;
  const auto hand = [&](const char* data, size_t size) {
    line.append(data, size);
    size_t start = 0;
    for (size_t stop; (stop = line.find('\n', start)) != std::string::npos; start = stop + 1)
      sink_->Write(line.substr(start, stop - start));
    line.erase(0, start);
    for (; line.size() >= kLongestLine; line.erase(0, kLongestLine))
      sink_->Write(line.substr(0, kLongestLine));
  };
  char buf[4096];
  for (bool end = false; !end;) {
    pollfd p[2] = {{read_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0) continue;
    // At the close, what the pipe holds is all there is.
    end = p[1].revents != 0;
    if (end) fcntl(read_, F_SETFL, O_NONBLOCK);
    if (p[0].revents == 0 && !end) continue;
    for (;;) {
      const ssize_t n = read(read_, buf, sizeof buf);
      if (n > 0) hand(buf, static_cast<size_t>(n));
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) end = true;  // no writer is left
      if (n <= 0 || !end) break;
    }
  }
  if (!line.empty()) sink_->Write(line);
}

}  // namespace vorn
