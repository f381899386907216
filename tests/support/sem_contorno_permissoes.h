#ifndef VORN_TESTS_SUPPORT_SEM_CONTORNO_PERMISSOES_H_
#define VORN_TESTS_SUPPORT_SEM_CONTORNO_PERMISSOES_H_

// Root passes over permission bits, so a read-only folder is read-only to
// root only without the capabilities that allow it (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH). Tests of read-only folders take them away: from the
// calling thread while a SemContornoDePermissoes lives, or for good in a
// child about to exec the program. For other users both change nothing.

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vorn::test {

class SemContornoDePermissoes {
 public:
  SemContornoDePermissoes() {
    ok_ = syscall(SYS_capget, &cabecalho_, antes_) == 0;
    if (!ok_) return;
    __user_cap_data_struct sem[2] = {antes_[0], antes_[1]};
    sem[0].effective &= ~(Bit(CAP_DAC_OVERRIDE) | Bit(CAP_DAC_READ_SEARCH));
    ok_ = syscall(SYS_capset, &cabecalho_, sem) == 0;
  }
  ~SemContornoDePermissoes() {
    if (ok_) syscall(SYS_capset, &cabecalho_, antes_);
  }
  SemContornoDePermissoes(const SemContornoDePermissoes&) = delete;
  SemContornoDePermissoes& operator=(const SemContornoDePermissoes&) = delete;

 private:
  static unsigned Bit(int cap) { return 1u << cap; }
  __user_cap_header_struct cabecalho_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct antes_[2]{};
  bool ok_ = false;
};

// In a forked child before exec: the program it becomes never has them.
inline void SoltarContornoDePermissoes() {
  prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
  prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
}

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_SEM_CONTORNO_PERMISSOES_H_
