#ifndef VORN_TESTS_SUPPORT_TEST_HTTP_PROXY_H_
#define VORN_TESTS_SUPPORT_TEST_HTTP_PROXY_H_

// Runs tests/support/http_proxy.py for the life of one object: a loopback
// proxy on a free port that tunnels and forwards, and records the
// credentials each request brought.

#include <string>
#include <vector>

#include "tests/support/python_peer.h"

namespace vorn::testing {

class TestHttpProxy {
 public:
  struct Record {
    std::string method, target, proxy_authorization, authorization;
  };

  explicit TestHttpProxy(int lifetime_s = 0) : peer_("proxy", "test proxy") {
    peer_.Start("http_proxy.py", lifetime_s, {});
  }

  int port() const { return peer_.port(); }

  std::vector<Record> Records() const {
    std::vector<Record> out;
    for (const std::vector<std::string>& f : peer_.LogLines(4))
      out.push_back({f[0], f[1], f[2], f[3]});
    return out;
  }

 private:
  PythonPeer peer_;
};

}  // namespace vorn::testing

#endif  // VORN_TESTS_SUPPORT_TEST_HTTP_PROXY_H_
