#ifndef VORN_TESTS_SUPPORT_TEST_HTTP_PROXY_H_
#define VORN_TESTS_SUPPORT_TEST_HTTP_PROXY_H_

// Runs tests/support/http_proxy.py for the life of one object: a loopback
// proxy on a free port that tunnels and forwards, and records the
// credentials each request brought.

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

class TestHttpProxy {
 public:
  struct Record {
    std::string method, target, proxy_authorization, authorization;
  };

  explicit TestHttpProxy(int lifetime_s = 300) {
    std::string tmpl = std::string(VORN_TEST_TMP) + "/proxy.XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    std::vector<std::string> args = {
        "python3",     std::string(VORN_SOURCE_DIR) + "/tests/support/http_proxy.py",
        "--port-file", dir_ + "/port",
        "--log",       dir_ + "/log",
        "--lifetime",  std::to_string(lifetime_s)};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start the test proxy");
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
      throw std::runtime_error("test proxy did not start");
    }
  }
  ~TestHttpProxy() { Stop(); }
  TestHttpProxy(const TestHttpProxy&) = delete;
  TestHttpProxy& operator=(const TestHttpProxy&) = delete;

  int port() const { return port_; }

  std::vector<Record> Records() const {
    std::vector<Record> out;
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
      if (f.size() == 4) out.push_back({f[0], f[1], f[2], f[3]});
    }
    return out;
  }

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

  std::string dir_;
  pid_t pid_ = 0;
  int port_ = 0;
};

}  // namespace vorn::testing

#endif  // VORN_TESTS_SUPPORT_TEST_HTTP_PROXY_H_
