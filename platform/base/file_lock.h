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
  // Its ThisPidNamespace; empty in a file of an earlier version.
  std::string pid_namespace;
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
// removed when the object goes, while it still names this holder. One left
// by a process of this system that is gone (a kill, whatever the host is
// called since) is taken over, and so is one of this machine (its id and
// name) of an earlier boot; one of another machine is never, since nothing
// here can tell whether that machine still runs, nor one of this boot
// whose process cannot be seen from here (another container).
class ExclusiveFileLock {
 public:
  enum class Refusal {
    kNone,
    // The lock is taken: by a process of this machine, or of another where
    // the share carries locks; or the claim names a process of this machine
    // that still runs.
    kHeld,
    // The claim file names another machine, or a process of this boot that
    // cannot be seen from here.
    kOtherMachine,
  };

  // The lock, or nothing with `refusal` and `holder` set (what the file that
  // refused names; the claim, where a lock file that is taken names nobody).
  // Creates the lock file when missing; raises EFileError when either file
  // cannot be opened, read or made.
  static std::unique_ptr<ExclusiveFileLock> TryAcquire(const std::string& path,
                                                       const std::string& claim_path,
                                                       LockHolder& holder, Refusal& refusal);
  // Removes the claim while it still names this holder.
  ~ExclusiveFileLock();

  // The claim file's name once it no longer names this holder (deleted,
  // replaced or rewritten: a second holder can take the folder, or has);
  // empty while it does. While it does, a lock file deleted or replaced
  // (the claim still refuses a second holder) is made again, or the file
  // now at its name taken, locked and naming this holder, with `remade`
  // set; one that another process holds locked is left to a later call.
  // One small read where nothing is wrong.
  std::string Check(bool& remade);
  const std::string& path() const { return path_; }
  const std::string& claim_path() const { return claim_path_; }
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

 private:
  ExclusiveFileLock(int fd, std::string path, int claim_fd, std::string claim_path)
      : fd_(fd), path_(std::move(path)), claim_fd_(claim_fd), claim_path_(std::move(claim_path)) {}
  bool ClaimIsThisOne() const;
  bool RemakeLock();
  int fd_;
  std::string path_;
  int claim_fd_;
  std::string claim_path_;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_FILE_LOCK_H_
