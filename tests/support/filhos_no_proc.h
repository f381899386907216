#ifndef VORN_TESTS_SUPPORT_FILHOS_NO_PROC_H_
#define VORN_TESTS_SUPPORT_FILHOS_NO_PROC_H_

// The children of a process as /proc shows them, by name: the program's
// forwarder ("vorn-nfse-saida") found to be killed or stopped alone, or
// found gone.

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vorn::test {

struct Filho {
  pid_t pid;
  char estado;  // 'Z': dead, not yet reaped by its parent; 'T': stopped
};

// "pid (nome) estado pai ..." of the process `pasta` of /proc; empty once it
// is gone. Read with read(2): a process that ends meanwhile fails the read
// (ESRCH), which a file stream throws for.
inline std::string StatDe(const std::filesystem::path& pasta) {
  std::string stat;
  const int fd = open((pasta / "stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return stat;
  char buf[1024];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) stat.append(buf, static_cast<size_t>(n));
  close(fd);
  return stat;
}

// The state of process `pid` now ('Z', 'T', ...); '\0' once it is gone.
inline char EstadoDe(pid_t pid) {
  const std::string stat = StatDe("/proc/" + std::to_string(pid));
  const size_t fecha = stat.rfind(')');
  return fecha == std::string::npos || fecha + 2 >= stat.size() ? '\0' : stat[fecha + 2];
}

// The children of `pai` named `nome` now, a zombie among them.
inline std::vector<Filho> FilhosChamados(pid_t pai, const std::string& nome) {
  std::vector<Filho> filhos;
  std::error_code erro;
  for (std::filesystem::directory_iterator it("/proc", erro), fim; !erro && it != fim;
       it.increment(erro)) {
    const std::string pid = it->path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // The name may hold spaces and parentheses.
    const std::string stat = StatDe(it->path());
    const size_t abre = stat.find('(');
    const size_t fecha = stat.rfind(')');
    if (abre == std::string::npos || fecha == std::string::npos || fecha < abre) continue;
    if (stat.substr(abre + 1, fecha - abre - 1) != nome) continue;
    if (fecha + 4 >= stat.size() || std::atol(stat.c_str() + fecha + 4) != pai) continue;
    filhos.push_back({static_cast<pid_t>(std::atol(pid.c_str())), stat[fecha + 2]});
  }
  return filhos;
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_FILHOS_NO_PROC_H_
