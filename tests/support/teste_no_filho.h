#ifndef VORN_TESTS_SUPPORT_TESTE_NO_FILHO_H_
#define VORN_TESTS_SUPPORT_TESTE_NO_FILHO_H_

// The running test started afresh in a child: this binary on that test
// alone, with an environment of its own, which does its step and ends. A
// child merely forked would inherit the client library as this process set
// it up at its first use (the lock folder, the user its lock files go to,
// the character set of file names), and any earlier test of the binary may
// have used it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vorn::test {

// The descriptor the child's text goes to.
inline constexpr char kSaidaDoFilho[] = "VORN_TESTE_SAIDA";

// Runs the running test in a child whose environment is `ambiente`
// ("NAME=value", ahead of this process's own) and gives back what it wrote
// with EscreverAoPai, with its exit status; -1 when it did not run or exit.
inline int TesteNoFilho(const std::vector<std::string>& ambiente, std::string& saida) {
  int tubo[2];
  if (pipe(tubo) != 0) return -1;
  const ::testing::TestInfo* teste = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filtro =
      std::string("--gtest_filter=") + teste->test_suite_name() + "." + teste->name();
  // Made before the fork: the child only execs.
  std::vector<std::string> todas = ambiente;
  todas.push_back(std::string(kSaidaDoFilho) + "=" + std::to_string(tubo[1]));
  for (char** e = environ; *e != nullptr; ++e) todas.push_back(*e);
  std::vector<char*> envp;
  for (std::string& e : todas) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* const argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(filtro.c_str()),
                        nullptr};
  const pid_t filho = fork();
  if (filho == 0) {
    close(tubo[0]);
    // Its test report is not this test's.
    const int nada = open("/dev/null", O_WRONLY);
    if (nada >= 0) dup2(nada, STDOUT_FILENO);
    execve("/proc/self/exe", argv, envp.data());
    _exit(127);
  }
  close(tubo[1]);
  char buf[4096];
  ssize_t n = 0;
  while ((n = read(tubo[0], buf, sizeof buf)) > 0) saida.append(buf, static_cast<size_t>(n));
  close(tubo[0]);
  int status = 0;
  if (filho < 0 || waitpid(filho, &status, 0) != filho || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// In the child: `texto` to the test that started it.
inline void EscreverAoPai(const std::string& texto) {
  (void)!write(std::atoi(std::getenv(kSaidaDoFilho)), texto.data(), texto.size());
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_TESTE_NO_FILHO_H_
