// Lines to an output whose reader reads, and to one whose reader does not:
// a pipe, a pipe the process may not open again (of another user), a unix
// socket (a log collector's stream), a terminal, and a file.

#include "platform/base/line_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files.h"
#include "tests/support/outro_usuario.h"

namespace vorn {
namespace {

// Deadlines only guard against a hang.
constexpr std::chrono::minutes kGuard{1};
const char kNoticeEnd[] = " porque a saída não era lida e foram descartadas";

enum class Kind { kPipe, kPipeOfAnotherUser, kSocket, kTerminal, kFile };

struct Case {
  const char* name;
  Kind kind;
};
const Case kStallable[] = {
    {"pipe", Kind::kPipe},
    {"pipe the process cannot open again", Kind::kPipeOfAnotherUser},
    {"unix socket", Kind::kSocket},
    {"terminal", Kind::kTerminal},
};

// The output a sink writes to, and the test's end of it, which reads only
// once Drain is called.
class Output {
 public:
  explicit Output(Kind kind) : kind_(kind) {
    int fds[2] = {-1, -1};
    switch (kind) {
      case Kind::kPipe:
      case Kind::kPipeOfAnotherUser:
        if (pipe2(fds, O_CLOEXEC) == 0) {
          read_ = fds[0];
          write_ = fds[1];
        }
        break;
      case Kind::kSocket:
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
          read_ = fds[0];
          write_ = fds[1];
        }
        break;
      case Kind::kTerminal: {
        read_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (read_ < 0 || grantpt(read_) != 0 || unlockpt(read_) != 0) break;
        write_ = open(ptsname(read_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        // Line breaks as they are written.
        termios t{};
        if (write_ >= 0 && tcgetattr(write_, &t) == 0) {
          cfmakeraw(&t);
          tcsetattr(write_, TCSANOW, &t);
        }
        break;
      }
      case Kind::kFile:
        file_ = std::string(VORN_TEST_TMP) + "/line_sink_" + std::to_string(getpid()) + ".txt";
        write_ = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        break;
    }
  }
  ~Output() {
    CloseWriteEnd();
    if (reader_.joinable()) reader_.join();
    if (read_ >= 0) close(read_);
    if (!file_.empty()) DeleteFile(file_);
  }

  bool Ready() const { return write_ >= 0 && (read_ >= 0 || !file_.empty()); }

  // Made by a thread whose file-system user is not the pipe's for the pipe
  // of another user: the pipe cannot be opened again, and is polled.
  std::unique_ptr<LineSink> Sink(size_t capacity = LineSink::kDefaultCapacity) const {
    if (kind_ != Kind::kPipeOfAnotherUser) return std::make_unique<LineSink>(write_, capacity);
    std::unique_ptr<LineSink> sink;
    int reopened = -1;
    std::thread([&] {
      if (setfsuid(test::kOutroUsuario) != 0) return;
      reopened = open(("/proc/self/fd/" + std::to_string(write_)).c_str(), O_WRONLY | O_CLOEXEC);
      sink = std::make_unique<LineSink>(write_, capacity);
      setfsuid(0);
    }).join();
    EXPECT_LT(reopened, 0) << "the pipe was opened again";
    if (reopened >= 0) close(reopened);
    return sink;
  }

  // A pipe full to the last line, with lines of "cheio".
  void Fill() const {
    const int flags = fcntl(write_, F_GETFL);
    fcntl(write_, F_SETFL, flags | O_NONBLOCK);
    const std::string line = std::string(63, 'c') + '\n';
    while (write(write_, line.data(), line.size()) > 0) {
    }
    fcntl(write_, F_SETFL, flags);
  }

  // Reads from now on, until every write end is closed.
  void Drain() {
    if (reader_.joinable()) return;
    reader_ = std::thread([this] {
      char buf[8192];
      ssize_t n = 0;
      // A terminal whose other side is closed says EIO.
      while ((n = read(read_, buf, sizeof buf)) > 0) {
        const std::lock_guard<std::mutex> lock(mutex_);
        text_.append(buf, static_cast<size_t>(n));
      }
    });
  }
  std::string Text() {
    if (!file_.empty()) return ReadFileBytes(file_);
    const std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

  // The sink must be gone: then all is read.
  std::string Finish() {
    CloseWriteEnd();
    if (reader_.joinable()) reader_.join();
    return Text();
  }

 private:
  void CloseWriteEnd() {
    if (write_ >= 0) close(write_);
    write_ = -1;
  }

  const Kind kind_;
  int read_ = -1, write_ = -1;
  std::string file_;
  std::thread reader_;
  std::mutex mutex_;
  std::string text_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(start, text.size()) << "a line without its break";
  return lines;
}

// Runs `f` in a thread; false when it has not returned within the guard,
// after `unblock`.
bool ReturnsWithinGuard(const std::function<void()>& f, const std::function<void()>& unblock) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    f();
    done = true;
  });
  const auto limit = std::chrono::steady_clock::now() + kGuard;
  while (!done && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool returned = done;
  if (!returned) unblock();
  t.join();
  return returned;
}

TEST(LineSink, ReaderThatReadsGetsEveryLineWholeAndInOrder) {
  std::vector<Case> cases(std::begin(kStallable), std::end(kStallable));
  cases.push_back({"file", Kind::kFile});
  constexpr int kLines = 10000;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Output output(k.kind);
    ASSERT_TRUE(output.Ready());
    output.Drain();
    {
      const std::unique_ptr<LineSink> sink = output.Sink();
      ASSERT_TRUE(sink);
      const auto write = [&](char who) {
        for (int i = 0; i < kLines; ++i) sink->Write(std::string(1, who) + " " + std::to_string(i));
      };
      std::thread a(write, 'a'), b(write, 'b');
      a.join();
      b.join();
      // However slow a loaded machine lets the reader be: only a hang
      // reaches the guard.
      sink->Close(kGuard);
    }
    int next[2] = {0, 0};
    for (const std::string& line : Lines(output.Finish())) {
      ASSERT_TRUE(line.size() > 2 && (line[0] == 'a' || line[0] == 'b') && line[1] == ' ') << line;
      ASSERT_EQ(line.substr(2), std::to_string(next[line[0] - 'a']++)) << line;
    }
    EXPECT_EQ(next[0], kLines);
    EXPECT_EQ(next[1], kLines);
  }
}

// Nobody reads: every Write returns, and past the capacity lines are
// dropped. Once the reader reads, what was kept comes, then how many were
// dropped, in the place of the lines that were, then the later lines.
TEST(LineSink, UnreadOutputNeverHoldsAWriteAndDropsAreTold) {
  constexpr int kBefore = 100000;
  constexpr int kAfter = 10;
  for (const Case& k : kStallable) {
    SCOPED_TRACE(k.name);
    Output output(k.kind);
    ASSERT_TRUE(output.Ready());
    std::unique_ptr<LineSink> sink = output.Sink(64 * 1024);
    ASSERT_TRUE(sink);
    EXPECT_TRUE(ReturnsWithinGuard(
        [&] {
          for (int i = 0; i < kBefore; ++i) sink->Write("antes " + std::to_string(i));
        },
        [&] { output.Drain(); }));
    output.Drain();
    ASSERT_TRUE(ReturnsWithinGuard(
        [&] {
          while (output.Text().find(kNoticeEnd) == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        },
        [] {}));
    for (int i = 0; i < kAfter; ++i) sink->Write("depois " + std::to_string(i));
    sink.reset();

    int next = 0, after = 0, notices = 0;
    for (const std::string& line : Lines(output.Finish())) {
      if (line.starts_with("antes ")) {
        ASSERT_EQ(after, 0) << line;
        ASSERT_EQ(line, "antes " + std::to_string(next++));
      } else if (line.starts_with("depois ")) {
        ASSERT_EQ(line, "depois " + std::to_string(after++));
      } else {
        const size_t space = line.find(' ');
        const std::string count = line.substr(0, space);
        ASSERT_EQ(line, count + " linhas do registro não puderam ser escritas" + kNoticeEnd);
        next += std::atoi(count.c_str());
        ++notices;
      }
    }
    EXPECT_EQ(next, kBefore);
    EXPECT_EQ(after, kAfter);
    EXPECT_GE(notices, 1);
  }
}

// The notice, for one line and for more: when the first line waits for
// the reader, no room is left for the next ones.
TEST(LineSink, NoticeSaysHowManyLinesWereDropped) {
  struct Notice {
    const char* name;
    int dropped;
    const char* line;
  };
  const Notice cases[] = {
      {"one", 1,
       "1 linha do registro não pôde ser escrita porque a saída não era lida e foi descartada"},
      {"two", 2,
       "2 linhas do registro não puderam ser escritas porque a saída não era lida e foram "
       "descartadas"},
  };
  for (const Notice& k : cases) {
    SCOPED_TRACE(k.name);
    Output output(Kind::kPipe);
    ASSERT_TRUE(output.Ready());
    std::unique_ptr<LineSink> sink = output.Sink(1);
    output.Fill();
    sink->Write("primeira");
    for (int i = 0; i < k.dropped; ++i) sink->Write("descartada");
    output.Drain();
    ASSERT_TRUE(ReturnsWithinGuard(
        [&] {
          while (output.Text().find(k.line) == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        },
        [] {}));
    sink->Write("depois");
    sink.reset();
    std::vector<std::string> lines = Lines(output.Finish());
    std::erase(lines, std::string(63, 'c'));
    EXPECT_EQ(lines, (std::vector<std::string>{"primeira", k.line, "depois"}));
  }
}

// A close gives up within its limit on lines nobody reads.
TEST(LineSink, CloseGivesUpOnAnUnreadOutput) {
  for (const Case& k : kStallable) {
    SCOPED_TRACE(k.name);
    Output output(k.kind);
    ASSERT_TRUE(output.Ready());
    const std::unique_ptr<LineSink> sink = output.Sink();
    ASSERT_TRUE(sink);
    const std::string line(100, 'x');
    EXPECT_TRUE(ReturnsWithinGuard(
        [&] {
          for (int i = 0; i < 10000; ++i) sink->Write(line);
          sink->Close(std::chrono::milliseconds(200));
        },
        [&] { output.Drain(); }));
  }
}

// A flush gives up within its limit on lines nobody reads, saying so, but
// keeps them: once the reader reads, a flush returns when every one is
// written, so a close that gives up at once loses none.
TEST(LineSink, FlushWaitsForTheReaderWithinItsLimitAndKeepsTheLines) {
  for (const Case& k : kStallable) {
    SCOPED_TRACE(k.name);
    Output output(k.kind);
    ASSERT_TRUE(output.Ready());
    std::unique_ptr<LineSink> sink = output.Sink();
    ASSERT_TRUE(sink);
    output.Fill();
    constexpr int kLines = 1000;
    EXPECT_TRUE(ReturnsWithinGuard(
        [&] {
          for (int i = 0; i < kLines; ++i) sink->Write("linha " + std::to_string(i));
          EXPECT_FALSE(sink->Flush(std::chrono::milliseconds(200)));
        },
        [&] { output.Drain(); }));
    output.Drain();
    EXPECT_TRUE(sink->Flush(kGuard));
    sink->Close(std::chrono::milliseconds(0));
    sink.reset();
    std::vector<std::string> lines = Lines(output.Finish());
    std::erase(lines, std::string(63, 'c'));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kLines));
    for (int i = 0; i < kLines; ++i) EXPECT_EQ(lines[i], "linha " + std::to_string(i));
  }
}

// Taken back while nobody reads: what waited comes back, in order, then how
// many were dropped, then the last of those; with what the output got, each
// line once, and the kept ones within their bound. Nothing is written or
// taken back after.
TEST(LineSink, TakeRestHandsBackWhatWasNotWrittenAndTheLastLines) {
  constexpr int kLines = 10000;
  for (const Case& k : kStallable) {
    SCOPED_TRACE(k.name);
    Output output(k.kind);
    ASSERT_TRUE(output.Ready());
    std::unique_ptr<LineSink> sink = output.Sink(16 * 1024);
    ASSERT_TRUE(sink);
    output.Fill();
    std::vector<std::string> rest;
    EXPECT_TRUE(ReturnsWithinGuard(
        [&] {
          for (int i = 0; i < kLines; ++i) sink->Write("linha " + std::to_string(i));
          rest = sink->TakeRest();
        },
        [&] { output.Drain(); }));
    sink->Write("depois");
    EXPECT_TRUE(sink->TakeRest().empty());
    output.Drain();
    sink.reset();
    std::string text = output.Finish();
    // A line begun on the output (a terminal may take a little more) comes
    // back whole.
    const size_t begun = text.rfind('\n') + 1;
    ASSERT_FALSE(rest.empty());
    EXPECT_TRUE(rest.front().starts_with(text.substr(begun))) << text.substr(begun);
    text.erase(begun);
    std::vector<std::string> lines = Lines(text);
    std::erase(lines, std::string(63, 'c'));
    lines.insert(lines.end(), rest.begin(), rest.end());

    std::vector<std::string> expected;
    size_t next = 0, notices = 0, last = 0;
    const std::string one =
        "1 linha do registro não pôde ser escrita porque a saída não era lida e foi descartada";
    for (const std::string& line : lines) {
      if (line.ends_with(kNoticeEnd) || line == one) {
        const size_t n = std::strtoul(line.c_str(), nullptr, 10);
        expected.push_back(n == 1
                               ? one
                               : std::to_string(n) +
                                     " linhas do registro não puderam ser escritas" + kNoticeEnd);
        next += n;
        ++notices;
        last = 0;
        continue;
      }
      if (notices > 0) last += line.size() + 1;
      expected.push_back("linha " + std::to_string(next++));
    }
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(next, static_cast<size_t>(kLines));
    EXPECT_GE(notices, 1u);
    EXPECT_EQ(rest.back(), "linha " + std::to_string(kLines - 1));
    EXPECT_LE(last, LineSink::kLastKept);
    EXPECT_GT(last, LineSink::kLastKept - 20);
  }
}

}  // namespace
}  // namespace vorn
