/*
 * Runs a Python SMTP script as a child process for one test and reads back the message files it
 * leaves in a folder. The constructor empties the folder, then starts the script with pipes on its
 * stdin and stdout. It blocks until the script prints its port. The destructor closes the script's
 * stdin and waits for it to exit. Mensagem and Quantidade only read files under the folder.
 */
#ifndef VORN_TESTS_PLATFORM_MAIL_SERVIDOR_SMTP_H_
#define VORN_TESTS_PLATFORM_MAIL_SERVIDOR_SMTP_H_

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace vorn::testing {

// The loopback SMTP server of data/smtp_server.py, alive for one test. It
// stops when its stdin closes.
class ServidorSmtp {
 public:
  explicit ServidorSmtp(const std::string& pasta, std::vector<std::string> opcoes = {})
      : pasta_(pasta) {
    // Emptying the folder first keeps an earlier run's message files out of Quantidade and
    // Mensagem.
    std::filesystem::remove_all(pasta_);
    std::filesystem::create_directories(pasta_);
    int entrada[2], saida[2];
    if (pipe(entrada) != 0 || pipe(saida) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, entrada[0], 0);
    posix_spawn_file_actions_adddup2(&acoes, saida[1], 1);
    // The child closes the parent's pipe ends, so the parent closing stdin_ leaves no write end
    // open and the script sees end of input.
    posix_spawn_file_actions_addclose(&acoes, entrada[1]);
    posix_spawn_file_actions_addclose(&acoes, saida[0]);
    std::vector<std::string> args = {
        "/usr/bin/python3", VORN_SOURCE_DIR "/tests/platform/mail/data/smtp_server.py", pasta_};
    args.insert(args.end(), opcoes.begin(), opcoes.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn does not search PATH, so argv[0] must be the full interpreter path.
    if (posix_spawn(&pid_, argv[0], &acoes, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&acoes);
    close(entrada[0]);
    // With the child's write end closed here, the read below ends when the script exits without
    // printing, instead of blocking.
    close(saida[1]);
    stdin_ = entrada[1];
    std::string linha;
    char c;
    while (read(saida[0], &c, 1) == 1 && c != '\n') linha += c;
    close(saida[0]);
    // An empty or non-numeric line gives 0 from atoi, so it throws; "2525\n" gives 2525.
    porta_ = std::atoi(linha.c_str());
    if (porta_ <= 0) throw std::runtime_error("smtp server did not start");
  }
  ~ServidorSmtp() {
    close(stdin_);
    int status;
    // Waiting reaps the child, so no zombie is left.
    waitpid(pid_, &status, 0);
  }
  int Porta() const { return porta_; }

  // The summary lines of message n (1-based), as "key=value" pairs.
  std::multimap<std::string, std::string> Mensagem(int n) const {
    std::multimap<std::string, std::string> campos;
    // A missing message file yields an empty map.
    std::ifstream f(pasta_ + "/msg-" + std::to_string(n) + ".txt");
    std::string linha;
    while (std::getline(f, linha)) {
      auto p = linha.find('=');
      // The split is at the first '=', so a value may hold '='. Lines without '=' are skipped, and
      // repeated keys are all kept.
      if (p != std::string::npos) campos.emplace(linha.substr(0, p), linha.substr(p + 1));
    }
    return campos;
  }
  int Quantidade() const {
    int n = 0;
    // Only regular files count; subfolders are ignored.
    for (const auto& e : std::filesystem::directory_iterator(pasta_)) n += e.is_regular_file();
    return n;
  }

 private:
  std::string pasta_;
  pid_t pid_ = 0;
  int stdin_ = -1;
  int porta_ = 0;
};

// Every value of `chave` in a message summary, in order.
inline std::vector<std::string> Valores(const std::multimap<std::string, std::string>& m,
                                        const std::string& chave) {
  std::vector<std::string> out;
  auto [a, b] = m.equal_range(chave);
  for (auto it = a; it != b; ++it) out.push_back(it->second);
  return out;
}

}  // namespace vorn::testing

#endif  // VORN_TESTS_PLATFORM_MAIL_SERVIDOR_SMTP_H_
