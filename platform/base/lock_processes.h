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

// The processes seen from here that have the file at `path` open, a link
// last not followed, as fuser finds them (each one's open files under
// /proc), this process left out: a lock taken with flock stays with every
// process that shares the open file, a child of its taker too, while the
// system's list of locks names the taker alone, gone or not. `unseen` is set
// when the open files of some process could not be read from here (another
// user's, for a user other than root).
std::vector<LockingProcess> ProcessesWithFileOpen(const std::string& path, bool& unseen);

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_LOCK_PROCESSES_H_
