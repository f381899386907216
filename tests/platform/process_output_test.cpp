// The process's lines through one writer, its own and those its libraries
// write on stdout and stderr, each case in a child process of its own, whose
// standard descriptors it takes over.

#include "platform/base/process_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace vorn {
namespace {

// In the child: `ok`, else what went wrong on the test's own stderr.
[[noreturn]] void Exit(bool ok, int report, const std::string& what) {
  if (ok) _exit(0);
  [[maybe_unused]] const ssize_t n = write(report, what.data(), what.size());
  _exit(1);
}

// A line of the program, then lines of a library on stderr and stdout, the
// last one cut short: once closed, each is on the output whole, in the order
// written, and what comes later is nowhere.
void LinesInAChild() {
  const int report = dup(STDERR_FILENO);
  int out[2] = {-1, -1};
  if (report < 0 || pipe(out) != 0) Exit(false, report, "no pipe");
  dup2(out[1], STDERR_FILENO);
  close(out[1]);
  {
    ProcessOutput output;
    output.Write("linha do programa");
    std::fputs("linha de uma biblioteca\n", stderr);
    // The test runner has used stdout's buffer already: its descriptor.
    const std::string out_line = "linha na saída padrão\n";
    const std::string cut = "linha sem fim";
    if (write(STDOUT_FILENO, out_line.data(), out_line.size()) !=
            static_cast<ssize_t>(out_line.size()) ||
        write(STDERR_FILENO, cut.data(), cut.size()) != static_cast<ssize_t>(cut.size()))
      Exit(false, report, "write");
    output.Close();
    std::fputs("depois do fim\n", stderr);
  }
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, n);
  const std::string expected =
      "linha do programa\nlinha de uma biblioteca\nlinha na saída padrão\nlinha sem fim\n";
  Exit(text == expected, report, "got:\n" + text);
}

TEST(ProcessOutput, LibrariesLinesReachTheOutputWholeAndInOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LinesInAChild(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorn
