#ifndef VORN_TESTS_SUPPORT_SERVIDOR_FIREBIRD_H_
#define VORN_TESTS_SUPPORT_SERVIDOR_FIREBIRD_H_

// A Firebird 3 server of a test's own, for faults of the server itself: the
// server binary of the Debian package (extracted by scripts/setup into the
// build folder, never installed) started directly on a free loopback port,
// with a root folder of its own (FIREBIRD), its own lock folder and a
// security database with SYSDBA/"teste". Killed and started again on the
// same port as a crash and restart of a real server.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/base/files.h"
#include "tests/support/closed_port.h"
#include "tests/support/firebird_test.h"

namespace vorn::test {

class ServidorFirebird {
 public:
  // The package's server binary, as scripts/setup leaves it.
  static std::string Binario() {
    return std::string(VORN_FIREBIRD_SERVIDOR) + "/usr/sbin/firebird";
  }

  // Its root folder in `pasta`, which must not exist yet; call Iniciar next.
  explicit ServidorFirebird(std::string pasta) : raiz_(std::move(pasta)) {}
  ~ServidorFirebird() { Parar(); }
  ServidorFirebird(const ServidorFirebird&) = delete;
  ServidorFirebird& operator=(const ServidorFirebird&) = delete;

  // The root folder and its security database; false (with `erro`) when
  // anything is missing or failed.
  bool Preparar(std::string& erro) {
    namespace fs = std::filesystem;
    if (!FileExists(Binario())) {
      erro = "sem o servidor Firebird em " + Binario() + ": rode scripts/setup";
      return false;
    }
    porta_ = testing::ClosedPort();
    std::error_code ec;
    fs::create_directories(raiz_ + "/lock", ec);
    // Copies, not links: the engine resolves the character sets against the
    // root it runs in.
    const std::string fb = VORN_FIREBIRD_DIR;
    fs::copy(fb + "/intl", raiz_ + "/intl", fs::copy_options::recursive, ec);
    if (ec) {
      erro = "cópia de " + fb + "/intl: " + ec.message();
      return false;
    }
    for (const char* f : {"firebird.msg", "plugins.conf"})
      fs::copy(fb + "/" + f, raiz_ + "/" + f, ec);
    WriteFileBytes(raiz_ + "/firebird.conf", "RemoteServicePort = " + std::to_string(porta_) +
                                                 "\nRemoteBindAddress = 127.0.0.1\n"
                                                 "SecurityDatabase = " +
                                                 raiz_ + "/security3.fdb\n");
    const std::string sql =
        std::string(VORN_FIREBIRD_SERVIDOR) + "/usr/share/firebird/3.0/security.sql";
    WriteFileBytes(raiz_ + "/seguranca.sql",
                   "create database '" + raiz_ + "/security3.fdb';\ninput '" + sql +
                       "';\ncreate user SYSDBA password 'teste';\ncommit;\n");
    // The embedded engine of isql-fb, inside the root and its lock folder.
    const std::string cmd = "cd '" + raiz_ + "' && FIREBIRD='" + raiz_ + "' FIREBIRD_LOCK='" +
                            raiz_ +
                            "/lock' isql-fb -q -user SYSDBA -i seguranca.sql > isql.log 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      erro = "isql-fb: " + ReadFileBytes(raiz_ + "/isql.log");
      return false;
    }
    return true;
  }

  // Starts the server under `locale` (LC_ALL) and waits until it takes
  // connections; false when it ended first or hung.
  bool Iniciar(const std::string& locale = "C.UTF-8") {
    Parar();
    const pid_t pid = fork();
    if (pid == 0) {
      setsid();
      // Never outlives a test that dies.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      setenv("FIREBIRD", raiz_.c_str(), 1);
      setenv("FIREBIRD_LOCK", (raiz_ + "/lock").c_str(), 1);
      // A server takes file names in its locale's character set; clients
      // send UTF-8, as a server of a UTF-8 system takes them.
      setenv("LC_ALL", locale.c_str(), 1);
      if (chdir(raiz_.c_str()) != 0) _exit(126);
      if (!freopen((raiz_ + "/servidor.log").c_str(), "a", stderr)) _exit(126);
      dup2(fileno(stderr), 1);
      const std::string binario = Binario();
      execl(binario.c_str(), binario.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    pid_ = pid;
    if (pid_ <= 0) return false;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < limite) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      if (Atende()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Killed, as a crash: no attachment is told.
  void Parar() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // Frozen (SIGSTOP) and resumed: a hung server, or a host gone from the
  // network without a reset, as a client sees it. The kernel still takes
  // connections; nothing answers them.
  void Congelar() const {
    if (pid_ > 0) kill(pid_, SIGSTOP);
  }
  void Descongelar() const {
    if (pid_ > 0) kill(pid_, SIGCONT);
  }

  // Started and taking connections.
  bool Atendendo() const { return pid_ > 0 && Atende(); }
  int porta() const { return porta_; }
  std::string Log() const {
    return FileExists(raiz_ + "/servidor.log") ? ReadFileBytes(raiz_ + "/servidor.log") : "";
  }

  // How the client library names database file `caminho` on this server.
  std::string Nome(const std::string& caminho) const {
    return "127.0.0.1/" + std::to_string(porta_) + ":" + caminho;
  }

  // A new WIN1252 database on the server, at `caminho`, made by the SQL file
  // `script`; returns its name.
  std::string CriarBanco(const std::string& caminho, const std::string& script) const {
    const std::string nome = Nome(caminho);
    fb::CreateDatabase(TestParams(nome), "WIN1252", /*forced_writes=*/false);
    fb::Connection connection;
    connection.Open(TestParams(nome));
    RunScript(connection, ReadFileBytes(script));
    return nome;
  }

 private:
  bool Atende() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(porta_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
  }

  std::string raiz_;
  int porta_ = 0;
  pid_t pid_ = -1;
};

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_SERVIDOR_FIREBIRD_H_
