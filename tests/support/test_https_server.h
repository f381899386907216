#ifndef VORN_TESTS_SUPPORT_TEST_HTTPS_SERVER_H_
#define VORN_TESTS_SUPPORT_TEST_HTTPS_SERVER_H_

// Runs tests/support/https_server.py for the life of one object: a loopback
// HTTPS server on a free port that records every request (see the script for
// the paths that choose its answer). With Options::scripted it plays a
// municipal SOAP web service from the JSON script given to LoadScript (format
// in tests/support/soap_script.py); one server serves test after test.

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/text.h"
#include "tests/support/cert_kit.h"

extern char** environ;

namespace vorn::testing {

class TestHttpsServer {
 public:
  struct Options {
    std::string cert = "server_chain.pem";  // kit file the server presents
    bool demand_client_cert = true;         // chained to the kit's root CA
    std::string tls_max;                    // "1.2" to stop at TLS 1.2
    bool tls10_only = false;                // an old server: TLS 1.0 alone
    int lifetime_s = 300;                   // stops by itself after this
    bool plain = false;                     // plain HTTP instead of TLS
    bool scripted = false;                  // answers from LoadScript
  };

  struct Record {
    std::string method, path, peer_subject, headers, body;
    int client_port = 0;
    // Value of the first header line of that name (case-insensitive), or
    // "<none>" when there is none.
    std::string Header(const std::string& name) const {
      std::istringstream in(headers);
      std::string line;
      while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(':');
        if (colon != std::string::npos && SameText(line.substr(0, colon), name)) {
          return Trim(line.substr(colon + 1));
        }
      }
      return "<none>";
    }
  };

  explicit TestHttpsServer(const CertKit& kit) : TestHttpsServer(kit, Options()) {}
  TestHttpsServer(const CertKit& kit, const Options& opt) {
    std::string tmpl = std::string(VORN_TEST_TMP) + "/server.XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    std::vector<std::string> args = {
        "python3",     std::string(VORN_SOURCE_DIR) + "/tests/support/https_server.py",
        "--cert",      kit.Path(opt.cert),
        "--key",       kit.Path("server.key"),
        "--port-file", dir_ + "/port",
        "--log",       dir_ + "/log",
        "--lifetime",  std::to_string(opt.lifetime_s)};
    if (opt.demand_client_cert) {
      args.push_back("--client-ca");
      args.push_back(kit.Path("ca.crt"));
    }
    if (opt.scripted) {
      LoadScript("{}");
      args.push_back("--script");
      args.push_back(ScriptPath());
    }
    if (opt.tls10_only) args.push_back("--tls-1.0-only");
    if (opt.plain) args.push_back("--plain");
    if (!opt.tls_max.empty()) {
      args.push_back("--tls-max");
      args.push_back(opt.tls_max);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start the test server");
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
      throw std::runtime_error("test server did not start");
    }
    scheme_ = opt.plain ? "http" : "https";
  }

  ~TestHttpsServer() { Stop(); }
  TestHttpsServer(const TestHttpsServer&) = delete;
  TestHttpsServer& operator=(const TestHttpsServer&) = delete;

  int port() const { return port_; }
  std::string Url(const std::string& path = "/ws") const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Replaces the script (a JSON object): the answer queues start over. The
  // file appears whole, so a request never reads half of it.
  void LoadScript(const std::string& json) {
    size_t brace = json.find('{');
    if (brace == std::string::npos) throw std::runtime_error("script is not a JSON object");
    std::string text = json;
    size_t after = json.find_first_not_of(" \t\r\n", brace + 1);
    text.insert(brace + 1, "\"serie\": " + std::to_string(++serie_) +
                               (after != std::string::npos && json[after] == '}' ? "" : ", "));
    const std::string tmp = ScriptPath() + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << text;
      if (!out) throw std::runtime_error("cannot write the script");
    }
    std::filesystem::rename(tmp, ScriptPath());
  }
  void LoadScriptFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("script missing: " + path);
    LoadScript(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  std::string ScriptPath() const { return dir_ + "/script.json"; }

  // Forgets the requests recorded so far.
  void ClearRecords() const { std::ofstream(dir_ + "/log", std::ios::trunc); }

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
      if (f.size() != 6) continue;
      Record r;
      r.method = f[0];
      r.path = f[1];
      r.peer_subject = f[2];
      r.client_port = std::atoi(f[3].c_str());
      r.headers = DecodeBase64(f[4]);
      r.body = DecodeBase64(f[5]);
      out.push_back(r);
    }
    return out;
  }

  // Waits (bounded) until at least n requests were recorded.
  bool WaitForRecords(size_t n, int timeout_ms = 60000) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Records().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Records().size() >= n;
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
  std::string scheme_ = "https";
  pid_t pid_ = 0;
  int port_ = 0;
  int serie_ = 0;
};

}  // namespace vorn::testing

#endif  // VORN_TESTS_SUPPORT_TEST_HTTPS_SERVER_H_
