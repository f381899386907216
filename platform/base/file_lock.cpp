#include "platform/base/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/files.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

std::string Conteudo(int fd) {
  std::string texto;
  char buf[64];
  ssize_t n = 0;
  off_t pos = 0;
  while ((n = ::pread(fd, buf, sizeof buf, pos)) > 0 && texto.size() < 64) {
    texto.append(buf, static_cast<size_t>(n));
    pos += n;
  }
  return Trim(texto);
}

}  // namespace

std::unique_ptr<ExclusiveFileLock> ExclusiveFileLock::TryAcquire(const std::string& path,
                                                                 std::string& holder) {
  holder.clear();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    throw EFileError("Não foi possível abrir o arquivo de trava \"" + path +
                     "\": " + std::strerror(errno));
  int r = 0;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int erro = errno;
    holder = Conteudo(fd);
    ::close(fd);
    if (erro == EWOULDBLOCK) return nullptr;
    throw EFileError("Não foi possível travar o arquivo \"" + path + "\": " + std::strerror(erro));
  }
  // A stale pid of an earlier holder goes first.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
  }
  return std::unique_ptr<ExclusiveFileLock>(new ExclusiveFileLock(fd, path));
}

bool ExclusiveFileLock::StillHeld() const {
  struct stat held {
  }, named{};
  if (::fstat(fd_, &held) != 0 || held.st_nlink == 0) return false;
  if (::stat(path_.c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

ExclusiveFileLock::~ExclusiveFileLock() { ::close(fd_); }

}  // namespace vorn
