#ifndef VORN_PLATFORM_BASE_FILE_LOCK_H_
#define VORN_PLATFORM_BASE_FILE_LOCK_H_

#include <memory>
#include <string>
#include <utility>

namespace vorn {

// Who holds a lock: what the holder writes into its files, and what a
// process that finds the lock taken reads there.
struct LockHolder {
  std::string pid;      // empty when the file names none
  std::string host;     // its machine's name; empty in a file of an earlier version
  std::string machine;  // its machine's id
  std::string process;  // its ThisProcessIdentity
  // Whether it names this machine (a file of an earlier version, which names
  // none, is taken as this machine's).
  bool ThisMachine() const;
  // The lines written for it.
  std::string Text() const;
  static LockHolder Parse(const std::string& text);
  static LockHolder OfThisProcess();
};

// An exclusive lock on a file (flock), held while the object lives, so that
// one process at a time works on what the file guards, together with a
// claim file that keeps it one over machines sharing the folder, where a
// share keeps each machine's locks to itself (NFS with nolock, SMB with
// nobrl, sshfs). The claim file is made whole, under its name at once
// (never replacing one), and names its holder's machine and process; it is
// removed when the object goes. One left by a process of this machine that
// is gone (a kill, a reboot) is taken over; one of another machine is
// never, since nothing here can tell whether that machine still runs.
class ExclusiveFileLock {
 public:
  enum class Refusal {
    kNone,
    // The lock is taken: by a process of this machine, or of another where
    // the share carries locks; or the claim names a process of this machine
    // that still runs.
    kHeld,
    // The claim file names another machine.
    kOtherMachine,
  };

  // The lock, or nothing with `refusal` and `holder` set (what the file that
  // refused names). Creates the lock file when missing; raises EFileError
  // when either file cannot be opened, read or made.
  static std::unique_ptr<ExclusiveFileLock> TryAcquire(const std::string& path,
                                                       const std::string& claim_path,
                                                       LockHolder& holder, Refusal& refusal);
  // Removes the claim while it is still this one's.
  ~ExclusiveFileLock();

  // Whether both names still lead to this holder's files: false once either
  // was deleted or another took its name, when a second holder can take
  // what the name leads to.
  bool StillHeld() const;
  // The name of the first of the two files that is no longer this holder's;
  // empty while StillHeld.
  std::string Lost() const;
  const std::string& path() const { return path_; }
  const std::string& claim_path() const { return claim_path_; }
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

 private:
  ExclusiveFileLock(int fd, std::string path, int claim_fd, std::string claim_path)
      : fd_(fd), path_(std::move(path)), claim_fd_(claim_fd), claim_path_(std::move(claim_path)) {}
  int fd_;
  std::string path_;
  int claim_fd_;
  std::string claim_path_;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_FILE_LOCK_H_
