#ifndef VORN_TESTS_SUPPORT_CERT_KIT_H_
#define VORN_TESTS_SUPPORT_CERT_KIT_H_

// Test certificate kit, generated with the openssl command the first time a
// test asks for it and kept under the test binary's scratch folder. See
// make_cert_kit.sh for what it holds.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace vorn::testing {

struct CertKit {
  static constexpr const char* kPassword = "1234";
  // Subject of "cnpj.pfx", as the loopback server records a client.
  static constexpr const char* kCnpjSubject =
      "C=BR,O=ICP-Brasil,OU=Certificado PJ A1,CN=EMPRESA TESTE LTDA:11222333000181";
  std::string dir;

  std::string Path(const std::string& name) const { return dir + "/" + name; }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    if (!in) throw std::runtime_error("kit file missing: " + name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // End of validity (UTC) of certificate `name` ("cnpj", "long", "expired"),
  // as the kit wrote it: the dates count from the day the kit was made.
  struct Instant {
    int year, month, day, hour, minute, second;
  };
  Instant NotAfter(const std::string& name) const {
    Instant t{};
    if (std::sscanf(Read(name + ".notafter").c_str(), "%d-%d-%d %d:%d:%d", &t.year, &t.month,
                    &t.day, &t.hour, &t.minute, &t.second) != 6) {
      throw std::runtime_error("kit date unreadable: " + name);
    }
    return t;
  }
};

// Output of a shell command; throws when it fails.
inline std::string RunCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run: " + command);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  if (pclose(pipe) != 0) throw std::runtime_error("command failed: " + command);
  return out;
}

inline const CertKit& TestCertKit() {
  static const CertKit kit = [] {
    CertKit k;
    k.dir = std::string(VORN_TEST_TMP) + "/certkit";
    RunCommand("bash '" + std::string(VORN_SOURCE_DIR) + "/tests/support/make_cert_kit.sh' '" +
               k.dir + "'");
    return k;
  }();
  return kit;
}

}  // namespace vorn::testing

#endif  // VORN_TESTS_SUPPORT_CERT_KIT_H_
