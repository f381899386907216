#include "platform/base/lock_processes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/base/files.h"

namespace vorn {
namespace {

// A child of the test holding the file's lock the way `travar` takes it,
// until it is killed; its pid, or -1.
pid_t Segurar(const std::string& arquivo, bool (*travar)(int)) {
  int tubo[2];
  if (pipe(tubo) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(arquivo.c_str(), O_RDWR | O_CLOEXEC);
    const char ok = fd >= 0 && travar(fd) ? 1 : 0;
    (void)!write(tubo[1], &ok, 1);
    for (;;) pause();
  }
  close(tubo[1]);
  char ok = 0;
  const bool lido = read(tubo[0], &ok, 1) == 1;
  close(tubo[0]);
  if (pid > 0 && (!lido || ok == 0)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

// The process that holds a file's lock is found with its owner, whatever
// the kind of lock; a file nobody locks has none, and a missing one too.
TEST(ProcessesLocking, TheHolderIsFoundWithItsOwner) {
  struct Case {
    const char* nome;
    bool (*travar)(int);  // null: nobody holds it
  };
  const Case cases[] = {
      {"flock", [](int fd) { return flock(fd, LOCK_EX) == 0; }},
      {"fcntl",
       [](int fd) {
         struct flock l {};
         l.l_type = F_WRLCK;
         l.l_whence = SEEK_SET;
         return fcntl(fd, F_SETLK, &l) == 0;
       }},
      {"nobody", nullptr},
  };
  const std::string arquivo = std::string(VORN_TEST_TMP) + "/travado-" + std::to_string(getpid());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    WriteFileBytes(arquivo, "x");
    const pid_t segura = k.travar != nullptr ? Segurar(arquivo, k.travar) : 0;
    ASSERT_NE(segura, -1);
    const std::vector<LockingProcess> achados = ProcessesLocking(arquivo);
    if (segura > 0) {
      kill(segura, SIGKILL);
      waitpid(segura, nullptr, 0);
      ASSERT_EQ(achados.size(), 1u);
      EXPECT_EQ(achados[0].pid, segura);
      EXPECT_EQ(achados[0].uid, geteuid());
    } else {
      EXPECT_TRUE(achados.empty());
    }
    DeleteFile(arquivo);
  }
  EXPECT_TRUE(ProcessesLocking(arquivo).empty());
}

}  // namespace
}  // namespace vorn
