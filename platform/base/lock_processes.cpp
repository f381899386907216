#include "platform/base/lock_processes.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vorn {

std::vector<LockingProcess> ProcessesLocking(const std::string& path) {
  std::vector<LockingProcess> achados;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return achados;
  std::ifstream travas("/proc/locks");
  // "1: FLOCK  ADVISORY  WRITE 4242 08:01:131090 0 EOF"; a process waiting
  // for the lock shows as "1: -> FLOCK ..." and holds nothing.
  for (std::string linha; std::getline(travas, linha);) {
    std::istringstream campos(linha);
    std::string ordem, tipo, modo, acesso, onde;
    long pid = 0;
    if (!(campos >> ordem >> tipo) || tipo == "->") continue;
    if (!(campos >> modo >> acesso >> pid >> onde) || pid <= 0) continue;
    unsigned maior = 0, menor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(onde.c_str(), "%x:%x:%llu", &maior, &menor, &inode) != 3) continue;
    if (inode != st.st_ino || makedev(maior, menor) != st.st_dev) continue;
    struct stat processo {};
    if (stat(("/proc/" + std::to_string(pid)).c_str(), &processo) != 0) continue;
    achados.push_back({pid, processo.st_uid});
  }
  return achados;
}

}  // namespace vorn
