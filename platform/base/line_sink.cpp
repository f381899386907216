/*
 * Keeps lines flowing to an output without ever making the caller wait. Write goes straight to the
 * output only while nothing is queued, so order holds; otherwise it queues the line under mutex_
 * for the thread running Run, which drains the queue line by line. The kind_ chosen in the
 * constructor decides how TryWrite avoids waiting. pending_ wakes Run when lines arrive or a close
 * begins, and written_ wakes Flush once the queue is empty. Close and TakeRest set closing_ and a
 * deadline, join the thread and only then empty the state.
 */
#include "platform/base/line_sink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace vorn {

namespace {

using Clock = std::chrono::steady_clock;

// How often a thread that waits on the output looks for a close.
constexpr std::chrono::milliseconds kLook{100};
// What poll promises room for on a pipe or a terminal, about.
constexpr size_t kPolledChunk = 256;

// Each notice ends with a line break, like a written line, so TakeRest can strip its last byte as
// for any other line.
std::string DropNotice(size_t n) {
  if (n == 1)
    return "1 linha do registro não pôde ser escrita porque a saída não era lida e foi "
           "descartada\n";
  return std::to_string(n) +
         " linhas do registro não puderam ser escritas porque a saída não era lida e foram "
         "descartadas\n";
}

}  // namespace

// The kind is settled before the thread starts last, so Run never sees it change. When fstat
// fails, kNone makes every write fail, and each line is let go.
LineSink::LineSink(const int fd, const size_t capacity) : fd_(fd), capacity_(capacity) {
  struct stat st {};
  if (fstat(fd_, &st) != 0) {
    kind_ = Kind::kNone;
  } else if (S_ISSOCK(st.st_mode)) {
    kind_ = Kind::kSocket;
  } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
    // A description of its own may be non-blocking. Without one (a pipe of
    // another user, no /proc) the output is polled and written in pieces
    // small enough not to block.
    // /proc is the kernel's own: no link of anyone's stands there.
    own_fd_ = open(("/proc/self/fd/" + std::to_string(fd_)).c_str(),
                   O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    kind_ = own_fd_ >= 0 ? Kind::kReopened : Kind::kPolled;
  } else {
    kind_ = Kind::kPlain;  // a file never waits for a reader
  }
  thread_ = std::thread([this] { Run(); });
}

LineSink::~LineSink() {
  Close();
  if (own_fd_ >= 0) close(own_fd_);
}

void LineSink::Write(const std::string& line) {
  std::string text = line + '\n';
  const std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return;
  // Run queues the notice before it lets the queue empty, so an empty queue means nothing must
  // come before this line. A line the output refuses is let go here. Only a blocked write queues
  // it, with the bytes already written counted off waiting_.
  if (lines_.empty()) {
    size_t done = 0;
    if (TryWrite(text, done) != Outcome::kBlocked) return;
    Push(std::move(text));
    front_done_ = done;
    waiting_ -= done;
    return;
  }
  // The notice goes where the dropped lines would have been.
  std::string notice = dropped_ > 0 ? DropNotice(dropped_) : std::string();
  // The pending notice is counted too, so that the notice and the line fit together once there is
  // room. E.g. with capacity 262144 and waiting_ 262000, a 100-byte notice and a 200-byte line
  // make 262300, so the line is dropped.
  if (waiting_ + notice.size() + text.size() > capacity_) {
    Drop(std::move(text));
    return;
  }
  if (!notice.empty()) PushNotice();
  Push(std::move(text));
}

bool LineSink::Flush(const std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  written_.wait_for(lock, limit, [this] { return lines_.empty() || closed_; });
  return lines_.empty();
}

void LineSink::Close(const std::chrono::milliseconds limit) {
  // close_mutex_ makes Close and TakeRest take turns, so only the first joins the thread; a later
  // caller finds closed_ set.
  const std::lock_guard<std::mutex> once(close_mutex_);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    closing_ = true;
    deadline_ = Clock::now() + limit;
  }
  // The wake lets Run see closing_ even while it waits for lines. The join is outside mutex_
  // because Run needs mutex_ to finish.
  pending_.notify_one();
  thread_.join();
  const std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  lines_.clear();
  waiting_ = 0;
  last_.clear();
  last_size_ = 0;
  written_.notify_all();
}

std::vector<std::string> LineSink::TakeRest() {
  const std::lock_guard<std::mutex> once(close_mutex_);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return {};
    closing_ = true;
    deadline_ = Clock::now();
  }
  pending_.notify_one();
  // Past its deadline the thread writes nothing more.
  thread_.join();
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> rest;
  const auto add = [&rest](std::string text) {
    text.pop_back();
    rest.push_back(std::move(text));
  };
  for (std::string& text : lines_) add(std::move(text));
  // The notice counts only the dropped lines not handed back. With 10 dropped and 3 kept, it tells
  // of 7 and the 3 follow; when every dropped line was kept, there is no notice.
  if (dropped_ > last_.size()) add(DropNotice(dropped_ - last_.size()));
  for (std::string& text : last_) add(std::move(text));
  closed_ = true;
  lines_.clear();
  waiting_ = 0;
  dropped_ = 0;
  last_.clear();
  last_size_ = 0;
  written_.notify_all();
  return rest;
}

LineSink::Outcome LineSink::TryWrite(const std::string& text, size_t& done) const {
  // Called under mutex_. `done` advances in place, so a partly written line resumes where it
  // stopped on the next call.
  while (done < text.size()) {
    const char* data = text.data() + done;
    const size_t size = text.size() - done;
    ssize_t n = -1;
    switch (kind_) {
      case Kind::kPlain:
        n = write(fd_, data, size);
        break;
      case Kind::kSocket:
        // MSG_DONTWAIT makes only this send non-blocking and leaves the shared description as it
        // is; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
        n = send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        break;
      case Kind::kReopened:
        n = write(own_fd_, data, size);
        break;
      case Kind::kPolled: {
        pollfd p{fd_, POLLOUT, 0};
        const int ready = poll(&p, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return Outcome::kBlocked;
        n = write(fd_, data, std::min(size, kPolledChunk));
        break;
      }
      case Kind::kNone:
        return Outcome::kFailed;
    }
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return Outcome::kBlocked;
    } else {
      return Outcome::kFailed;
    }
  }
  return Outcome::kDone;
}

void LineSink::WaitWritable(const bool closing, const Clock::time_point until) const {
  // No wait is longer than kLook, so a close begun meanwhile is seen within about 100 ms. When
  // closing, the wait also ends by `until`: 30.2 ms left rounds up to 31, and a passed deadline
  // gives 0. Run retries whatever poll returns.
  auto wait = kLook;
  if (closing) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    wait = std::clamp(left, std::chrono::milliseconds(0), kLook);
  }
  pollfd p{kind_ == Kind::kReopened ? own_fd_ : fd_, POLLOUT, 0};
  poll(&p, 1, static_cast<int>(wait.count()));
}

void LineSink::Push(std::string text) {
  waiting_ += text.size();
  lines_.push_back(std::move(text));
  pending_.notify_one();
}

void LineSink::Drop(std::string text) {
  ++dropped_;
  last_size_ += text.size();
  last_.push_back(std::move(text));
  // The oldest kept lines go first until the total fits kLastKept. A single line over 16 KiB is
  // pushed and popped at once, so it is counted but not kept.
  for (; last_size_ > kLastKept; last_.pop_front()) last_size_ -= last_.front().size();
}

void LineSink::PushNotice() {
  Push(DropNotice(dropped_));
  dropped_ = 0;
  last_.clear();
  last_size_ = 0;
}

void LineSink::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    pending_.wait(lock, [this] { return !lines_.empty() || closing_; });
    // The predicate allows an empty queue here only when closing, and that ends the thread. Past
    // the deadline the thread ends even with lines left, which Close discards and TakeRest hands
    // back.
    if (lines_.empty() || (closing_ && Clock::now() >= deadline_)) return;
    const size_t before = front_done_;
    const Outcome outcome = TryWrite(lines_.front(), front_done_);
    waiting_ -= front_done_ - before;
    if (outcome == Outcome::kBlocked) {
      // closing_ and deadline_ are copied under the lock before it is released for the wait, so
      // Write and Flush are not held up by a stalled output.
      const bool closing = closing_;
      const Clock::time_point until = deadline_;
      lock.unlock();
      WaitWritable(closing, until);
      lock.lock();
      continue;
    }
    // Written, or refused by the output (a reader that is gone): either
    // way it is done with.
    waiting_ -= lines_.front().size() - front_done_;
    lines_.pop_front();
    front_done_ = 0;
    // The notice is queued only once the backlog is written, where the dropped lines would have
    // stood. Because it refills the queue, written_ is not notified until the notice itself goes
    // out.
    if (lines_.empty() && dropped_ > 0) PushNotice();
    if (lines_.empty()) written_.notify_all();
  }
}

}  // namespace vorn
