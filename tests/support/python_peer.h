#ifndef VORN_TESTS_SUPPORT_PYTHON_PEER_H_
#define VORN_TESTS_SUPPORT_PYTHON_PEER_H_

// Runs one Python peer of tests/support (https_server.py, http_proxy.py) for
// the life of one object, in a scratch folder of its own. Every such script
// takes --port-file, --log and --lifetime, writes the free port it listens
// on to the port file and logs one tab-separated line a request. It ends
// with this process (--parent), however long the test takes.

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vorn::testing {

class PythonPeer {
 public:
  // Makes the scratch folder, named after `pasta`; `nome` names the peer in
  // failures.
  PythonPeer(const std::string& pasta, const std::string& nome) : nome_(nome) {
    std::string tmpl = std::string(VORN_TEST_TMP) + "/" + pasta + ".XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
  }
  ~PythonPeer() { Stop(); }
  PythonPeer(const PythonPeer&) = delete;
  PythonPeer& operator=(const PythonPeer&) = delete;

  // Starts tests/support/`script` with `args` and waits until it listens;
  // `lifetime_s` (0: none) ends it earlier.
  void Start(const std::string& script, int lifetime_s, const std::vector<std::string>& args) {
    std::vector<std::string> all = {
        "python3",     std::string(VORN_SOURCE_DIR) + "/tests/support/" + script,
        "--port-file", dir_ + "/port",
        "--log",       dir_ + "/log",
        "--lifetime",  std::to_string(lifetime_s),
        "--parent",    std::to_string(getpid())};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start the " + nome_);
    }
    // Generous: on a busy machine python alone may take seconds to start.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(dir_ + "/port");
      if (in >> port_) break;
      port_ = 0;
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {  // it died
        pid_ = 0;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (port_ == 0) {
      Stop();
      throw std::runtime_error(nome_ + " did not start");
    }
  }

  int port() const { return port_; }
  // The scratch folder, for files handed to the script.
  const std::string& dir() const { return dir_; }

  // The log's lines cut at tabs; lines of another field count are skipped.
  std::vector<std::vector<std::string>> LogLines(size_t campos) const {
    std::vector<std::vector<std::string>> out;
    std::ifstream in(dir_ + "/log");
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> f;
      size_t start = 0;
      for (;;) {
        size_t tab = line.find('\t', start);
        f.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
      if (f.size() == campos) out.push_back(std::move(f));
    }
    return out;
  }
  // Forgets the lines logged so far.
  void ClearLog() const { std::ofstream(dir_ + "/log", std::ios::trunc); }

 private:
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string nome_;
  std::string dir_;
  pid_t pid_ = 0;
  int port_ = 0;
};

}  // namespace vorn::testing

#endif  // VORN_TESTS_SUPPORT_PYTHON_PEER_H_
