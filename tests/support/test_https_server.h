#ifndef VORN_TESTS_SUPPORT_TEST_HTTPS_SERVER_H_
#define VORN_TESTS_SUPPORT_TEST_HTTPS_SERVER_H_

// Runs tests/support/https_server.py for the life of one object: a loopback
// HTTPS server on a free port that records every request (see the script for
// the paths that choose its answer). With Options::scripted it plays a
// municipal SOAP web service from the JSON script given to LoadScript (format
// in tests/support/soap_script.py); one server serves test after test.

#include <chrono>
#include <cstdlib>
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
#include "tests/support/python_peer.h"

namespace vorn::testing {

class TestHttpsServer {
 public:
  struct Options {
    std::string cert = "server_chain.pem";  // kit file the server presents
    bool demand_client_cert = true;         // chained to the kit's root CA
    std::string tls_max;                    // "1.2" to stop at TLS 1.2
    bool tls10_only = false;                // an old server: TLS 1.0 alone
    int lifetime_s = 0;                     // stops by itself after this; 0: never
    bool plain = false;                     // plain HTTP instead of TLS
    bool scripted = false;                  // answers from LoadScript
    // A request on a connection that carried one before is recorded, then
    // the connection is closed unanswered.
    bool fechar_reusada = false;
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
  TestHttpsServer(const CertKit& kit, const Options& opt) : peer_("server", "test server") {
    std::vector<std::string> args = {"--cert", kit.Path(opt.cert), "--key", kit.Path("server.key")};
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
    if (opt.fechar_reusada) args.push_back("--fechar-reusada");
    if (!opt.tls_max.empty()) {
      args.push_back("--tls-max");
      args.push_back(opt.tls_max);
    }
    peer_.Start("https_server.py", opt.lifetime_s, args);
    scheme_ = opt.plain ? "http" : "https";
  }

  TestHttpsServer(const TestHttpsServer&) = delete;
  TestHttpsServer& operator=(const TestHttpsServer&) = delete;

  int port() const { return peer_.port(); }
  std::string Url(const std::string& path = "/ws") const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port()) + path;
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
  std::string ScriptPath() const { return peer_.dir() + "/script.json"; }

  // Forgets the requests recorded so far.
  void ClearRecords() const { peer_.ClearLog(); }

  std::vector<Record> Records() const {
    std::vector<Record> out;
    for (const std::vector<std::string>& f : peer_.LogLines(6)) {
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
  PythonPeer peer_;
  std::string scheme_ = "https";
  int serie_ = 0;
};

}  // namespace vorn::testing

#endif  // VORN_TESTS_SUPPORT_TEST_HTTPS_SERVER_H_
