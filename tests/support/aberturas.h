#ifndef VORN_TESTS_SUPPORT_ABERTURAS_H_
#define VORN_TESTS_SUPPORT_ABERTURAS_H_

// Counts the opens of the files of one name in a folder, through inotify on
// the folder (so a file replaced at that name is still counted). The kernel
// queues each open as it is made, so a count taken after a call holds every
// open the call made: no waiting, no timing.

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace vorn::test {

class Aberturas {
 public:
  Aberturas(const std::string& pasta, std::string nome) : nome_(std::move(nome)) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) wd_ = inotify_add_watch(fd_, pasta.c_str(), IN_OPEN);
  }
  ~Aberturas() {
    if (fd_ >= 0) close(fd_);
  }
  Aberturas(const Aberturas&) = delete;
  Aberturas& operator=(const Aberturas&) = delete;

  bool Vigiando() const { return fd_ >= 0 && wd_ >= 0; }

  // The opens of the file since the last count (or since the watch began);
  // -1 when the events were lost (the queue overflowed) or cannot be read.
  int Contar() {
    int abertas = 0;
    alignas(inotify_event) char buf[16384];
    for (;;) {
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return n < 0 && errno != EAGAIN ? -1 : abertas;
      for (ssize_t pos = 0; pos < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + pos);
        if (e->mask & IN_Q_OVERFLOW) return -1;
        if (e->wd == wd_ && (e->mask & IN_OPEN) && e->len > 0 && nome_ == e->name) ++abertas;
        pos += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }

 private:
  const std::string nome_;
  int fd_ = -1;
  int wd_ = -1;
};

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_ABERTURAS_H_
