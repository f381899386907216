// The process's lines through one writer, its own and those its libraries
// write on stdout and stderr. Each case runs in a child (the death test's)
// that starts a process of its own, whose stderr is a pipe read to its end,
// the forwarder's end included.

#include "platform/base/process_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files.h"
#include "tests/support/filhos_no_proc.h"

namespace vorn {
namespace {

// In the child: `ok`, else what went wrong on the test's own stderr.
[[noreturn]] void Exit(bool ok, int report, const std::string& what) {
  if (ok) _exit(0);
  [[maybe_unused]] const ssize_t n = write(report, what.data(), what.size());
  _exit(1);
}

struct Ended {
  std::string text;  // what reached the process's stderr
  int status = -1;   // as waitpid gives it
};

// `f` in a process whose stderr is a pipe: what reached it once every
// writer is gone, and how the process ended.
Ended InAProcess(const std::function<void()>& f) {
  Ended ended;
  int out[2] = {-1, -1};
  if (pipe(out) != 0) return ended;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    f();
    _exit(0);
  }
  close(out[1]);
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) ended.text.append(buf, n);
  close(out[0]);
  waitpid(pid, &ended.status, 0);
  return ended;
}

// A line of the program, then lines of a library on stderr and stdout, the
// last one cut short: each is on the output whole, in the order written,
// once Close returns. What comes after Close gets there too, after them.
// A descriptor the process had (a pipe of its parent's) is not held by the
// forwarder, which closes it soon after it starts.
void LinesInAChild() {
  const int report = dup(STDERR_FILENO);
  const Ended ended = InAProcess([] {
    const int direct = dup(STDERR_FILENO);
    int held[2] = {-1, -1};
    if (pipe(held) != 0) _exit(2);
    ProcessOutput output;
    close(held[1]);
    pollfd p{held[0], POLLIN, 0};
    if (poll(&p, 1, 60000) != 1 || (p.revents & POLLHUP) == 0) _exit(3);
    output.Write("linha do programa");
    std::fputs("linha de uma biblioteca\n", stderr);
    // The test runner has used stdout's buffer already: its descriptor.
    const std::string out_line = "linha na saída padrão\n";
    const std::string cut = "linha sem fim";
    if (write(STDOUT_FILENO, out_line.data(), out_line.size()) !=
            static_cast<ssize_t>(out_line.size()) ||
        write(STDERR_FILENO, cut.data(), cut.size()) != static_cast<ssize_t>(cut.size()))
      _exit(2);
    output.Close();
    // Past the writer: only lines already written come before it.
    const std::string closed = "fechado\n";
    if (write(direct, closed.data(), closed.size()) != static_cast<ssize_t>(closed.size()))
      _exit(2);
    std::fputs("depois do fim\n", stderr);
  });
  const std::string expected =
      "linha do programa\nlinha de uma biblioteca\nlinha na saída padrão\nlinha sem fim\n"
      "fechado\ndepois do fim\n";
  Exit(ended.text == expected && WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0, report,
       "got:\n" + ended.text);
}

TEST(ProcessOutput, LibrariesLinesReachTheOutputWholeAndInOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LinesInAChild(), testing::ExitedWithCode(0), "");
}

// A process that dies of a fault: what it and its libraries wrote before,
// a last line without its break too, reaches the output in order.
void AbortInAChild() {
  const int report = dup(STDERR_FILENO);
  const Ended ended = InAProcess([] {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    ProcessOutput output;
    output.Write("linha do programa");
    std::fputs("linha de uma biblioteca\n", stderr);
    std::fputs("última linha sem fim", stderr);
    std::abort();
  });
  const std::string expected = "linha do programa\nlinha de uma biblioteca\núltima linha sem fim\n";
  Exit(ended.text == expected && WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == SIGABRT,
       report, "got:\n" + ended.text);
}

TEST(ProcessOutput, LinesBeforeAnAbortReachTheOutput) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(AbortInAChild(), testing::ExitedWithCode(0), "");
}

// The forwarder killed alone while the process runs: it is reaped, one line
// says so, and what the process and its libraries write afterwards, on
// stderr and on stdout, reaches the output in order, a last line without its
// break too, once Close returns. Also when the process's parent left SIGCHLD
// ignored: the forwarder then vanishes without a status.
void ForwarderKilledInAChild(bool sigchld_ignored) {
  const int report = dup(STDERR_FILENO);
  const Ended ended = InAProcess([sigchld_ignored] {
    if (sigchld_ignored) signal(SIGCHLD, SIG_IGN);
    ProcessOutput output;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    const auto forwarder = [] { return test::FilhosChamados(getpid(), "vorn-nfse-saida"); };
    std::vector<test::Filho> found;
    while ((found = forwarder()).size() != 1) {
      if (std::chrono::steady_clock::now() > guard) _exit(3);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (kill(found[0].pid, SIGKILL) != 0) _exit(3);
    // Dead, so that it reads none of the lines below.
    while (!(found = forwarder()).empty() && found[0].estado != 'Z') {
      if (std::chrono::steady_clock::now() > guard) _exit(3);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    output.Write("linha do programa");
    const std::string err_line = "linha de uma biblioteca\n";
    const std::string out_line = "linha na saída padrão\n";
    const std::string cut = "linha sem fim";
    if (write(STDERR_FILENO, err_line.data(), err_line.size()) !=
            static_cast<ssize_t>(err_line.size()) ||
        write(STDOUT_FILENO, out_line.data(), out_line.size()) !=
            static_cast<ssize_t>(out_line.size()) ||
        write(STDERR_FILENO, cut.data(), cut.size()) != static_cast<ssize_t>(cut.size()))
      _exit(2);
    // Far past any wait of a loaded machine: only a hang misses it.
    output.Close(std::chrono::minutes(1));
    // No zombie is left.
    if (!forwarder().empty()) _exit(4);
  });
  const std::string expected =
      "O processo vorn-nfse-saida terminou: as linhas do registro vão agora direto para a saída "
      "de erro\nlinha do programa\nlinha de uma biblioteca\nlinha na saída padrão\nlinha sem fim\n";
  Exit(ended.text == expected && WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0, report,
       "status " + std::to_string(ended.status) + ", got:\n" + ended.text);
}

TEST(ProcessOutput, ForwarderKilledAloneLeavesTheLinesGoing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    bool sigchld_ignored;
  };
  const Case cases[] = {{"SIGCHLD at its default", false}, {"SIGCHLD ignored", true}};
  for (const Case& k : cases) {
    for (int run = 0; run < 5; ++run) {
      SCOPED_TRACE(std::string(k.name) + ", run " + std::to_string(run));
      EXPECT_EXIT(ForwarderKilledInAChild(k.sigchld_ignored), testing::ExitedWithCode(0), "");
    }
  }
}

// The forwarder, stopped alone (SIGSTOP), resumed by the hang guard before
// the child gives up, so that the output still ends.
volatile sig_atomic_t g_stopped = 0;

constexpr size_t kLineSize = 100;  // with its break
constexpr char kLast[] = "Encerrado";
constexpr char kClosed[] = "fechado";
constexpr char kDropped[] =
    " linhas do registro não puderam ser escritas porque a saída não era lida e foram "
    "descartadas";

std::string BurstLine(size_t i) {
  std::string text = "linha " + std::to_string(100000 + i);
  text.resize(kLineSize - 1, '.');
  return text;
}

// Which line of the burst `text` is, none (-1) when it is none of them.
long BurstIndex(const std::string& text, size_t lines) {
  if (text.size() != kLineSize - 1 || !text.starts_with("linha 1")) return -1;
  const long i = std::strtol(text.c_str() + 6, nullptr, 10) - 100000;
  return i >= 0 && static_cast<size_t>(i) < lines && text == BurstLine(i) ? i : -1;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

struct Burst {
  const char* name;
  size_t lines;  // of the burst, before the last one
  bool stopped;  // the forwarder, before the burst
  // Stopped: Close's bound, and when it runs again after Close started
  // (none: after Close returned), shifted by 50 ms a run.
  std::chrono::milliseconds close;
  std::chrono::milliseconds resumed;
};

// A burst of the process's own lines, then a last one, then Close; a line
// written past the writer once Close returns, then the forwarder runs again
// if it was stopped. Each line of the burst and the last one are on the
// output at most once, and every other one is counted as dropped; once all
// of them went into the pipe to a forwarder stopped until Close returns,
// the last of them come twice.
void BurstInAChild(const Burst& k, int run) {
  const int report = dup(STDERR_FILENO);
  const Ended ended = InAProcess([&] {
    // Room for all, however late the test reads: the forwarder never drops
    // lines of its own.
    if (fcntl(STDERR_FILENO, F_SETPIPE_SZ, 1 << 20) < 0) _exit(2);
    const int direct = dup(STDERR_FILENO);
    ProcessOutput output;
    if (k.stopped) {
      const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      std::vector<test::Filho> found;
      while ((found = test::FilhosChamados(getpid(), "vorn-nfse-saida")).size() != 1) {
        if (std::chrono::steady_clock::now() > guard) _exit(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      g_stopped = found[0].pid;
      // Only a hang reaches it.
      signal(SIGALRM, [](int) {
        kill(static_cast<pid_t>(g_stopped), SIGCONT);
        _exit(4);
      });
      alarm(60);
      if (kill(found[0].pid, SIGSTOP) != 0) _exit(3);
      // Stopped, so that it reads none of the lines below.
      while ((found = test::FilhosChamados(getpid(), "vorn-nfse-saida")).size() == 1 &&
             found[0].estado != 'T')
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (size_t i = 0; i < k.lines; ++i) output.Write(BurstLine(i));
    output.Write(kLast);
    std::thread resume;
    if (k.stopped && k.resumed.count() > 0) {
      resume = std::thread([&] {
        std::this_thread::sleep_for(k.resumed + std::chrono::milliseconds(50) * run);
        kill(static_cast<pid_t>(g_stopped), SIGCONT);
      });
    }
    // Healthy, far past any wait of a loaded machine: only a hang misses it.
    output.Close(k.stopped ? k.close : std::chrono::minutes(1));
    if (resume.joinable()) resume.join();
    const std::string closed = std::string(kClosed) + '\n';
    if (write(direct, closed.data(), closed.size()) != static_cast<ssize_t>(closed.size()))
      _exit(2);
    if (k.stopped) {
      alarm(0);
      if (kill(static_cast<pid_t>(g_stopped), SIGCONT) != 0) _exit(3);
    }
    // Read all the pipe held: it passes them on after the process is gone.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (int unread = 0; ioctl(STDOUT_FILENO, FIONREAD, &unread) == 0 && unread > 0;) {
      if (std::chrono::steady_clock::now() > guard) _exit(5);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  const std::vector<std::string> got = SplitLines(ended.text);
  const bool in_the_pipe =
      k.stopped && k.resumed.count() == 0 && k.lines * kLineSize + sizeof kLast <= 64 * 1024;
  std::string fault;
  std::vector<int> times(k.lines + 1, 0);  // the last one's at the end
  size_t counted = 0;
  bool after_closed = false;
  for (const std::string& text : got) {
    const long i = BurstIndex(text, k.lines);
    if (i >= 0) {
      ++times[i];
    } else if (text == kLast) {
      ++times[k.lines];
    } else if (text == kClosed) {
      if (after_closed) fault += "twice: " + text + "\n";
      after_closed = true;
    } else if (text.ends_with(kDropped) && !text.starts_with("0")) {
      counted += std::strtoul(text.c_str(), nullptr, 10);
    } else {
      fault += "not written: " + text + "\n";
    }
  }
  size_t present = 0;
  for (size_t i = 0; i <= k.lines; ++i) {
    if (times[i] > 1 && !in_the_pipe) fault += "twice: line " + std::to_string(i) + "\n";
    present += times[i] > 0;
  }
  // Running again before the bound, it takes the count of those dropped
  // while it was stopped, the last line among them.
  if (times[k.lines] == 0 && k.resumed.count() == 0) fault += "the last line missing\n";
  if (!after_closed) fault += "no line past the writer\n";
  if (present + counted != k.lines + 1)
    fault += std::to_string(present) + " lines there and " + std::to_string(counted) +
             " counted as dropped\n";

  std::string expected;
  if (!k.stopped) {
    for (size_t i = 0; i < k.lines; ++i) expected += BurstLine(i) + '\n';
    expected += std::string(kLast) + '\n' + kClosed + '\n';
  } else if (in_the_pipe) {
    // At Close, the last lines the pipe took, as many as the bytes kept
    // hold; then all of them, once it runs again.
    const size_t kept = std::min(k.lines, (LineSink::kLastKept - sizeof kLast) / kLineSize);
    for (size_t i = k.lines - kept; i < k.lines; ++i) expected += BurstLine(i) + '\n';
    expected += std::string(kLast) + '\n' + kClosed + '\n';
    for (size_t i = 0; i < k.lines; ++i) expected += BurstLine(i) + '\n';
    expected += std::string(kLast) + '\n';
  } else if (k.resumed.count() == 0 && !got.empty()) {
    // At Close, the lines that waited for the pipe, from the first one it
    // did not take, the count of the dropped ones, and the last of those;
    // then what the pipe held, once the forwarder runs again.
    const size_t notice = static_cast<size_t>(
        std::find_if(got.begin(), got.end(),
                     [](const std::string& text) { return text.ends_with(kDropped); }) -
        got.begin());
    const size_t first = static_cast<size_t>(std::max(BurstIndex(got[0], k.lines), 0L));
    const size_t waited = first + notice;  // the first ones, up to the last that waited
    size_t kept_last = 0;
    for (size_t j = notice + 1; j < got.size() && BurstIndex(got[j], k.lines) >= 0; ++j)
      ++kept_last;
    if (notice == got.size() || waited + kept_last >= k.lines) fault += "no lines dropped\n";
    for (size_t i = first; i < waited; ++i) expected += BurstLine(i) + '\n';
    expected += std::to_string(k.lines - kept_last - waited) + kDropped + '\n';
    for (size_t i = k.lines - kept_last; i < k.lines; ++i) expected += BurstLine(i) + '\n';
    expected += std::string(kLast) + '\n' + kClosed + '\n';
    for (size_t i = 0; i < first; ++i) expected += BurstLine(i) + '\n';
    // Into the pipe went what it holds (64 KiB), then up to the sink's
    // bound waited; of the last ones dropped, some were kept.
    const size_t bytes = waited * kLineSize;
    if (bytes <= LineSink::kDefaultCapacity || bytes > 64 * 1024 + LineSink::kDefaultCapacity)
      fault += std::to_string(waited) + " lines kept\n";
    if (kept_last == 0 || kept_last * kLineSize > LineSink::kLastKept)
      fault += std::to_string(kept_last) + " last lines kept\n";
  }
  if (!expected.empty() && ended.text != expected) fault += "not as expected\n";
  Exit(fault.empty() && WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0, report,
       "status " + std::to_string(ended.status) + ", " + fault + "got:\n" +
           ended.text.substr(0, 300) + "\n...\n" +
           ended.text.substr(ended.text.size() - std::min<size_t>(ended.text.size(), 2000)));
}

// Stopped alone, the forwarder holds neither Write nor a Close with a bound;
// what it did not take by then reaches the process's stderr at Close, the
// count of the dropped lines and the last lines too, in order, and what the
// pipe held follows once it runs again. When the pipe took them all, the
// last of them reach it at Close all the same. Healthy, or running again
// while Close waits, it passes each line on once.
TEST(ProcessOutput, ForwarderStoppedAloneHoldsNeitherWritesNorClose) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using std::chrono::milliseconds;
  const Burst cases[] = {
      {"healthy forwarder", 3000, false, milliseconds(0), milliseconds(0)},
      {"forwarder stopped", 10000, true, milliseconds(300), milliseconds(0)},
      {"forwarder stopped, the lines in the pipe", 300, true, milliseconds(300), milliseconds(0)},
      {"forwarder running again near Close's bound", 10000, true, milliseconds(300),
       milliseconds(200)},
  };
  for (const Burst& k : cases) {
    for (int run = 0; run < 5; ++run) {
      SCOPED_TRACE(std::string(k.name) + ", run " + std::to_string(run));
      EXPECT_EXIT(BurstInAChild(k, run), testing::ExitedWithCode(0), "");
      // A hang costs a minute a run.
      if (HasFailure()) return;
    }
  }
}

// Started with stderr, or every standard descriptor, closed: the writer's
// own descriptors never take their numbers, so a file opened afterwards
// gets none of the lines.
void ClosedDescriptorsInAChild(const std::string& file, bool all) {
  const int report = dup(STDERR_FILENO);
  const Ended ended = InAProcess([&] {
    for (int fd = all ? 0 : 2; fd <= 2; ++fd) close(fd);
    ProcessOutput output;
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) _exit(2);
    output.Write("linha do programa");
    std::fputs("linha de uma biblioteca\n", stderr);
    std::fflush(stderr);
    const std::string out_line = "linha na saída padrão\n";
    [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, out_line.data(), out_line.size());
    output.Close();
    close(fd);
  });
  const std::string in_file = ReadFileBytes(file);
  Exit(in_file.empty() && ended.text.empty() && WIFEXITED(ended.status) &&
           WEXITSTATUS(ended.status) == 0,
       report, "in the file:\n" + in_file + "\non the output:\n" + ended.text);
}

TEST(ProcessOutput, ClosedStandardDescriptorsAreNeverTakenByTheWriter) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    bool all;
  };
  const Case cases[] = {{"stderr closed", false}, {"stdin, stdout and stderr closed", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string file =
        std::string(VORN_TEST_TMP) + "/process_output_" + std::to_string(getpid()) + ".txt";
    EXPECT_EXIT(ClosedDescriptorsInAChild(file, k.all), testing::ExitedWithCode(0), "");
    DeleteFile(file);
  }
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's report of a process that uses freed memory reaches the
// output.
void UseAfterFreeInAChild() {
  const int report = dup(STDERR_FILENO);
  const Ended ended = InAProcess([] {
    ProcessOutput output;
    output.Write("linha do programa");
    volatile char* freed = new char[16];
    delete[] freed;
    freed[1] = 'x';
  });
  const size_t line = ended.text.find("linha do programa\n");
  const size_t error = ended.text.find("ERROR: AddressSanitizer: heap-use-after-free");
  Exit(line == 0 && error != std::string::npos && error > line, report, "got:\n" + ended.text);
}

TEST(ProcessOutput, SanitizersReportReachesTheOutput) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(UseAfterFreeInAChild(), testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace vorn
