#ifndef VORN_PLATFORM_BASE_LOCK_PROCESSES_H_
#define VORN_PLATFORM_BASE_LOCK_PROCESSES_H_

#include <string>
#include <vector>

namespace vorn {

// A process of this machine that holds a lock on a file: what a refusal
// names, since the pid a lock file holds is whatever its writer put there.
struct LockingProcess {
  long pid = 0;
  unsigned uid = 0;  // the process's owner
};

// The processes seen from here (the system's list of locks) that hold a
// lock on the file at `path`, a link last not followed; none where the
// holder cannot be seen (another machine through a share, another pid
// namespace) or the list cannot be read.
std::vector<LockingProcess> ProcessesLocking(const std::string& path);

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_LOCK_PROCESSES_H_
