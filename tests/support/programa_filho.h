#ifndef VORN_TESTS_SUPPORT_PROGRAMA_FILHO_H_
#define VORN_TESTS_SUPPORT_PROGRAMA_FILHO_H_

// The program (VORN_PROGRAMA, defined by the test target) as a child process
// on a folder: started, watched through its output, stopped and reaped. Every
// wait has a deadline that only guards against a hang: a loaded machine may
// be slow at anything.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/base/files.h"

namespace vorn::test {

class ProgramaFilho {
 public:
  static constexpr std::chrono::minutes kGuarda{2};

  struct Opcoes {
    // Without it, the window on Qt's offscreen platform.
    bool headless = true;
    // The file the child's stderr goes to; empty keeps the stderr it has.
    std::string saida = {};
    // Runs in the child just before its stderr is redirected and it execs.
    std::function<void()> no_filho = {};
    // The program's file by another name (a link to it); empty: its own.
    std::string programa = {};
  };

  ProgramaFilho() = default;
  ~ProgramaFilho() { Matar(); }
  ProgramaFilho(const ProgramaFilho&) = delete;
  ProgramaFilho& operator=(const ProgramaFilho&) = delete;

  // A child left from an earlier start is killed first. False when the
  // fork failed.
  bool Iniciar(const std::string& pasta, const Opcoes& o) {
    Matar();
    sinal_do_fim_ = 0;
    saida_ = o.saida;
    const pid_t pid = fork();
    if (pid == 0) {
      // The stops at their default whatever the tests were started with (a
      // background job, nohup): a test that wants one ignored says so.
      signal(SIGINT, SIG_DFL);
      signal(SIGHUP, SIG_DFL);
      if (o.no_filho) o.no_filho();
      if (!saida_.empty() && !freopen(saida_.c_str(), "w", stderr)) _exit(126);
      const char* programa = o.programa.empty() ? VORN_PROGRAMA : o.programa.c_str();
      if (o.headless) {
        execl(programa, programa, "--headless", "--folder", pasta.c_str(),
              static_cast<char*>(nullptr));
      } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(programa, programa, "--folder", pasta.c_str(), static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    pid_ = pid;
    return pid_ > 0;
  }

  // -1 once the child was reaped.
  pid_t pid() const { return pid_; }
  std::string Saida() const { return FileExists(saida_) ? ReadFileBytes(saida_) : ""; }

  void Sinal(int sinal) const {
    if (pid_ > 0) kill(pid_, sinal);
  }

  // SIGSTOP, until every thread of the child has stopped (one in the middle
  // of a call ends the call first); false when the child ended first or
  // hung. Soltar lets it go on.
  bool Deter() {
    if (pid_ <= 0) return false;
    kill(pid_, SIGSTOP);
    const auto limite = std::chrono::steady_clock::now() + kGuarda;
    int status = 0;
    for (;;) {
      const pid_t r = waitpid(pid_, &status, WNOHANG | WUNTRACED);
      if (r == pid_ && WIFSTOPPED(status)) return true;
      if (r == pid_) {
        Terminou(status);
        return false;
      }
      if (r < 0 || std::chrono::steady_clock::now() > limite) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void Soltar() const { Sinal(SIGCONT); }

  // Waits until `pronto` holds; false when the child ended first (and
  // `pronto` still does not hold) or hung.
  bool Aguardar(const std::function<bool()>& pronto) {
    const auto limite = std::chrono::steady_clock::now() + kGuarda;
    while (std::chrono::steady_clock::now() < limite) {
      if (pronto()) return true;
      int status = 0;
      if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) == pid_) {
        if (pid_ > 0) Terminou(status);
        return pronto();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Until the child has written `texto`.
  bool AguardarSaida(const std::string& texto) {
    return Aguardar([&] { return Saida().find(texto) != std::string::npos; });
  }

  // The child's exit status; -1 when a signal ended it or it was already
  // reaped, -2 when it hung (it is killed when stopped or destroyed).
  int Esperar() {
    if (pid_ <= 0) return -1;
    const auto limite = std::chrono::steady_clock::now() + kGuarda;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > limite) return -2;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Terminou(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The signal that ended the child once it was reaped; 0 when it exited.
  int SinalDoFim() const { return sinal_do_fim_; }

  // `sinal`, then the exit status as Esperar gives it.
  int Parar(int sinal = SIGTERM) {
    if (pid_ <= 0) return -1;
    Sinal(sinal);
    return Esperar();
  }

  // SIGKILL, for a child that dies at that very moment; reaped.
  void Matar() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    Terminou(status);
  }

 private:
  void Terminou(int status) {
    pid_ = -1;
    sinal_do_fim_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

  std::string saida_;
  pid_t pid_ = -1;
  int sinal_do_fim_ = 0;
};

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_PROGRAMA_FILHO_H_
