#ifndef VORN_TESTS_SUPPORT_PASSAGEM_TCP_H_
#define VORN_TESTS_SUPPORT_PASSAGEM_TCP_H_

// A TCP pass-through on a loopback port of its own to a server of the test
// (the Firebird server), whose port the program is given in its place. Once
// the test's `reter` holds when a client sends, what it sends stays in the
// pass-through, on every connection, until Reter is called again: to the
// client, a server that stopped answering at exactly that point (frozen,
// or its host gone from the network). `reter` is asked in the
// pass-through's own thread, before what a client sent goes on, so that it
// sees whatever the client did before sending it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vorn::test {

class PassagemTcp {
 public:
  explicit PassagemTcp(int porta_servidor) : porta_servidor_(porta_servidor) {
    escuta_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    if (escuta_ < 0 || bind(escuta_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(escuta_, 16) != 0 ||
        getsockname(escuta_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    porta_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Passar(); });
  }
  ~PassagemTcp() {
    fim_ = true;
    if (thread_.joinable()) thread_.join();
    for (const Par& p : pares_) Fechar(p);
    if (escuta_ >= 0) close(escuta_);
  }
  PassagemTcp(const PassagemTcp&) = delete;
  PassagemTcp& operator=(const PassagemTcp&) = delete;

  // 0 when it could not listen.
  int porta() const { return porta_; }

  // From now on, nothing held yet; empty passes everything.
  void Reter(std::function<bool()> reter) {
    const std::lock_guard<std::mutex> trava(mutex_);
    reter_ = std::move(reter);
    retido_ = false;
  }

 private:
  struct Par {
    int cliente = -1;
    int servidor = -1;
    std::string pendente;  // what the client sent that has not gone on
  };

  static sockaddr_in Loopback(int porta) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(porta));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
  }
  static void Fechar(const Par& p) {
    close(p.cliente);
    close(p.servidor);
  }
  static bool EnviarTudo(int fd, const std::string& dados) {
    for (size_t feito = 0; feito < dados.size();) {
      const ssize_t n = send(fd, dados.data() + feito, dados.size() - feito, MSG_NOSIGNAL);
      if (n <= 0) return false;
      feito += static_cast<size_t>(n);
    }
    return true;
  }
  // False once the connection ended.
  static bool Ler(int fd, std::string& dados) {
    char buf[16384];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    dados.assign(buf, static_cast<size_t>(n));
    return true;
  }

  bool Retido() {
    const std::lock_guard<std::mutex> trava(mutex_);
    if (!retido_ && reter_ && reter_()) retido_ = true;
    return retido_;
  }

  void Aceitar() {
    Par p;
    p.cliente = accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
    if (p.cliente < 0) return;
    p.servidor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = Loopback(porta_servidor_);
    if (p.servidor < 0 ||
        connect(p.servidor, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      Fechar(p);
      return;
    }
    pares_.push_back(std::move(p));
  }

  void Passar() {
    while (!fim_) {
      std::vector<pollfd> fds{{escuta_, POLLIN, 0}};
      for (const Par& p : pares_) {
        fds.push_back({p.cliente, POLLIN, 0});
        fds.push_back({p.servidor, POLLIN, 0});
      }
      // A short wait, so that the end and a release are seen.
      if (poll(fds.data(), fds.size(), 20) < 0) continue;
      for (size_t i = 0; i < pares_.size(); ++i) {
        Par& p = pares_[i];
        bool vivo = true;
        std::string dados;
        if (fds[1 + 2 * i].revents != 0) {
          vivo = Ler(p.cliente, dados);
          p.pendente += dados;
        }
        if (vivo && fds[2 + 2 * i].revents != 0)
          vivo = Ler(p.servidor, dados) && EnviarTudo(p.cliente, dados);
        if (vivo && !p.pendente.empty() && !Retido()) {
          vivo = EnviarTudo(p.servidor, p.pendente);
          p.pendente.clear();
        }
        if (!vivo) {
          Fechar(p);
          p.cliente = -1;
        }
      }
      std::erase_if(pares_, [](const Par& p) { return p.cliente < 0; });
      if (fds[0].revents & POLLIN) Aceitar();
    }
  }

  const int porta_servidor_;
  int escuta_ = -1;
  int porta_ = 0;
  std::atomic<bool> fim_{false};
  std::mutex mutex_;
  std::function<bool()> reter_;
  bool retido_ = false;
  std::vector<Par> pares_;  // the pass-through's thread alone
  std::thread thread_;
};

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_PASSAGEM_TCP_H_
