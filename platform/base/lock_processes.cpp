/*
 * Finds the processes tied to a file by matching its device and inode, taken with lstat, against
 * what /proc shows. ProcessesLocking reads the kernel lock table /proc/locks.
 * ProcessesWithFileOpen walks each process's open descriptors. Both name a process by its pid and
 * by the owner of its /proc directory.
 */
#include "platform/base/lock_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
    // makedev rebuilds the device number from the table's major and minor, so it can be compared
    // with st_dev.
    if (inode != st.st_ino || makedev(maior, menor) != st.st_dev) continue;
    struct stat processo {};
    // A pid whose /proc directory is gone has ended since the table was read, and it is skipped.
    if (stat(("/proc/" + std::to_string(pid)).c_str(), &processo) != 0) continue;
    achados.push_back({pid, processo.st_uid});
  }
  return achados;
}

std::vector<LockingProcess> ProcessesWithFileOpen(const std::string& path, bool& unseen) {
  unseen = false;
  std::vector<LockingProcess> achados;
  struct stat alvo {};
  if (lstat(path.c_str(), &alvo) != 0) return achados;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) {
    unseen = true;
    return achados;
  }
  const long eu = static_cast<long>(getpid());
  while (const dirent* e = readdir(proc)) {
    char* fim = nullptr;
    const long pid = std::strtol(e->d_name, &fim, 10);
    // Only fully numeric entries are processes; this process itself is left out.
    if (pid <= 0 || *fim != '\0' || pid == eu) continue;
    const int pasta = openat(dirfd(proc), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (pasta < 0) continue;  // ended meanwhile
    struct stat processo {};
    const int fds = openat(pasta, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The owner comes from the process directory before that directory is closed. When fstat
    // fails, a match is still found but not reported.
    const bool dono = fstat(pasta, &processo) == 0;
    close(pasta);
    if (fds < 0) {
      // Ended meanwhile, or another user's that this one may not look into.
      if (errno == EACCES || errno == EPERM) unseen = true;
      continue;
    }
    DIR* abertos = fdopendir(fds);
    if (abertos == nullptr) {
      close(fds);
      continue;
    }
    while (const dirent* f = readdir(abertos)) {
      // Skips the "." and ".." entries.
      if (f->d_name[0] == '.') continue;
      struct stat st {};
      // Followed: what the descriptor is open on.
      if (fstatat(dirfd(abertos), f->d_name, &st, 0) != 0) continue;
      if (st.st_dev != alvo.st_dev || st.st_ino != alvo.st_ino) continue;
      if (dono) achados.push_back({pid, processo.st_uid});
      // One matching descriptor is enough to name the process, so its other descriptors are not
      // read.
      break;
    }
    closedir(abertos);
  }
  closedir(proc);
  return achados;
}

}  // namespace vorn
