// The process's lines through one writer, its own and those its libraries
// write on stdout and stderr. Each case runs in a child (the death test's)
// that starts a process of its own, whose stderr is a pipe read to its end,
// the forwarder's end included.

#include "platform/base/process_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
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
// writer is gone, and how the process ended. `seen`, when given, gets what
// reached it so far each time more comes.
Ended InAProcess(const std::function<void()>& f,
                 const std::function<void(const std::string&)>& seen = nullptr) {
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
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
    ended.text.append(buf, n);
    if (seen) seen(ended.text);
  }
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

// The forwarder stopped alone while the process writes far more lines than
// the pipe and the bound of lines that wait take: Write and a Close with a
// bound return all the same. Once it runs again, the first lines, as many
// as were kept, reach the output whole and in order, then one line says how
// many of the rest were dropped.
void ForwarderStoppedInAChild() {
  const int report = dup(STDERR_FILENO);
  constexpr size_t kLines = 10000;
  constexpr size_t kLineSize = 100;  // with its break
  const auto line = [](size_t i) {
    std::string text = "linha " + std::to_string(100000 + i);
    text.resize(kLineSize - 1, '.');
    return text;
  };
  const std::string dropped =
      " linhas do registro não puderam ser escritas porque a saída não era lida e foram "
      "descartadas\n";
  // Closed by the test once the notice has come: the child waits for it
  // before it ends, the lines that wait being written meanwhile.
  int release[2] = {-1, -1};
  if (pipe(release) != 0) Exit(false, report, "no pipe");
  const Ended ended = InAProcess(
      [&] {
        close(release[1]);
        // Room for all the forwarder passes on once it runs again, however
        // late the test reads: it never drops lines of its own.
        if (fcntl(STDERR_FILENO, F_SETPIPE_SZ, 1 << 20) < 0) _exit(2);
        ProcessOutput output;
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
        for (size_t i = 0; i < kLines; ++i) output.Write(line(i));
        output.Close();
        alarm(0);
        if (kill(static_cast<pid_t>(g_stopped), SIGCONT) != 0) _exit(3);
        pollfd p{release[0], POLLIN, 0};
        poll(&p, 1, 60000);
      },
      [&](const std::string& text) {
        if (release[1] >= 0 && text.find(dropped) != std::string::npos) {
          close(release[1]);
          release[1] = -1;
        }
      });
  if (release[1] >= 0) close(release[1]);
  close(release[0]);
  const size_t notice = ended.text.find(dropped);
  const size_t from = notice == std::string::npos ? 0 : ended.text.rfind('\n', notice) + 1;
  const auto kept =
      static_cast<size_t>(std::count(ended.text.begin(), ended.text.begin() + from, '\n'));
  std::string expected;
  for (size_t i = 0; i < kept; ++i) expected += line(i) + '\n';
  expected += std::to_string(kLines - kept) + dropped;
  // Past what the pipe took, lines waited up to their bound; 64 KiB is the
  // pipe's size.
  const size_t bytes = kept * kLineSize;
  Exit(notice != std::string::npos && ended.text == expected &&
           bytes > LineSink::kDefaultCapacity && bytes <= 64 * 1024 + LineSink::kDefaultCapacity &&
           WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0,
       report,
       "status " + std::to_string(ended.status) + ", " + std::to_string(kept) +
           " lines kept, got:\n" + ended.text.substr(0, 200) + "\n...\n" +
           ended.text.substr(ended.text.size() - std::min<size_t>(ended.text.size(), 400)));
}

TEST(ProcessOutput, ForwarderStoppedAloneHoldsNeitherWritesNorClose) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    EXPECT_EXIT(ForwarderStoppedInAChild(), testing::ExitedWithCode(0), "");
    // A hang costs a minute a run.
    if (HasFailure()) break;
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
