#ifndef VORN_PLATFORM_BASE_FILE_LOCK_H_
#define VORN_PLATFORM_BASE_FILE_LOCK_H_

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/run_holder.h"

namespace vorn {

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
// A live run is known by what it holds, whoever owns its files
// (run_holder.h): a lock file whose lock is held is never replaced, removed
// or written over, and a claim that names a run that may be running
// refuses the start, as does one the program cannot read, whoever owns it
// (what it names cannot be known), and a lock file it cannot open (its lock
// cannot be asked for). Another user's file that names nothing
// that could be running (a link, a folder, no holder, a holder that is
// gone) is taken away and the program's own put in its place, never
// through a link, and it is told (TakeReplaced); a folder there is moved
// aside under a name of its own each time, never lost.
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
    // The claim file names a process of this boot in another pid namespace
    // (another container of this machine, or this one before a restart),
    // which cannot be seen from here and may still run.
    kOtherContainer,
    // The claim file cannot be read by the program, whoever owns it: what
    // it names cannot be known, and it may be a live run's.
    kUnreadable,
    // The lock file cannot be opened by the program, whoever owns it: its
    // lock cannot be asked for, and a live run may hold it.
    kLockUnreadable,
  };

  // The lock, or nothing with `refusal` and `holder` set (what the file that
  // refused names; the claim, where a lock file that is taken names nobody),
  // and `unreadable` with the claim file's owner and mode for kUnreadable,
  // the lock file's for kLockUnreadable.
  // The lock file a run writes is always its own: a new file, readable by
  // every user whatever the umask (it holds no secret: the folder's own user
  // must be able to ask for its lock after another user's start), its lines
  // written and its lock taken before a rename puts it at the name, in place
  // of the file found there once that one is locked; nothing found at the
  // name (a file of several names, another user's) is ever written into.
  // One the program may only read, or another user's, is locked as it is,
  // and left so (its inode, owner and mode) until TakeOverLock. Raises EFileError when either
  // file cannot be made, nor read for a reason but its permissions, and
  // EFileNotRegular, naming it,
  // for a lock file of root or the program's user that is a link (never
  // followed) or no regular file. Both files are made with the program's
  // own mode (FileMode::kOwn). Another user's file that cannot be replaced
  // (a folder with the sticky bit) raises EFileNotReplaced, naming it and
  // its owner.
  static std::unique_ptr<ExclusiveFileLock> TryAcquire(const std::string& path,
                                                       const std::string& claim_path,
                                                       LockHolder& holder, Refusal& refusal,
                                                       FileOwner* unreadable = nullptr);
  // Removes the claim while it still names this holder.
  ~ExclusiveFileLock();

  // The start is kept: a lock file it found that it may only read, or
  // another user's, gets the program's own in its place (readable by all),
  // locked before the found one is let go, and told by TakeReplaced. Until
  // then a start refused after the lock leaves the file as it found it.
  // Once; nothing to do otherwise. Raises EFileNotReplaced (naming it and
  // its owner) or EFileError when it cannot be replaced: the lock then
  // stays on the file found.
  void TakeOverLock();

  // What a check finds the claim file to say.
  enum class Claim {
    kThisOne,  // it names this holder, however it got there
    // It cannot be told now: the folder or the file does not answer (a
    // share away, a file unreadable for a while), or the file is empty (a
    // writer in the middle of its text). Nothing is lost yet: look again.
    kInDoubt,
    // Gone while its folder answers, naming another holder, or empty for
    // longer than a writer takes: a second holder can take the folder, or
    // has.
    kLost,
  };
  // The claim file as it is now, by what it says: `doubt` gets why it
  // cannot be told when kInDoubt, and lost() what it was found to be when
  // kLost. One the program cannot read, whoever owns it, is a doubt, its owner and mode in
  // unreadable(). A claim file missing while its
  // folder is not where it lay within its mount, or not there as recorded (NotAsRecorded: a share
  // back empty before its volume), is a doubt. While it names this holder, a lock file deleted or
  // replaced (the claim still refuses a second holder; a share mounted again, whose lock went with
  // the old mount) is made again, or the file now at its name taken, locked and naming this holder,
  // with `remade` set; a link or anything but a file there is replaced by a new file, never
  // followed, and so is another user's that the program may not open (told as unreadable, only
  // while the claim names this holder); one that another process holds locked is left to a later
  // call. One small read where
  // nothing is wrong. Another user's claim file that names no run that may be running is no claim:
  // replaced by this holder's, it is kThisOne (kLost when it cannot be replaced, `doubt` naming its
  // owner and the fix). One that names such a run is kLost, whoever owns it.
  Claim Check(bool& remade, std::string& doubt);
  // Another user's file the lock put its own in place of, since the last
  // call: its path, its owner's name, whether it was the claim file, why it
  // named no run (what it was, or what it named) or, with `unreadable`, why
  // the program could not read it (a lock file, replaced while the claim
  // names this holder), and where a folder there was moved aside (empty
  // when it was removed).
  struct Replaced {
    std::string path;
    std::string owner;
    bool claim = false;
    std::string why;
    std::string moved_to;
    bool unreadable = false;
  };
  std::vector<Replaced> TakeReplaced() { return std::exchange(replaced_, {}); }
  // What the claim file was found to be by the last check that found it
  // lost ("não existe mais", "é uma pasta").
  const std::string& lost() const { return lost_; }
  // The claim file's owner and mode, and the system's reason, when the last
  // check found that the program may not read it.
  struct Unreadable {
    FileOwner owner;
    std::string why;
  };
  const std::optional<Unreadable>& unreadable() const { return unreadable_; }
  const std::string& path() const { return path_; }
  const std::string& claim_path() const { return claim_path_; }
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

 private:
  ExclusiveFileLock(int fd, std::string path, std::string claim_path)
      : fd_(fd), path_(std::move(path)), claim_path_(std::move(claim_path)) {}
  // `foreign` set, with kLost, for another user's file at the name that
  // names no run that may be running, `why` saying what it is.
  Claim ReadClaim(std::string& doubt, bool& foreign, std::string& why);
  bool FolderAnswers(std::string& why);
  bool RemakeLock();
  int fd_;
  // The lock file found at the start is to be replaced (TakeOverLock).
  bool found_ = false;
  std::string path_;
  std::string claim_path_;
  // Since when the claim file was found empty, while it stays so.
  std::optional<std::chrono::steady_clock::time_point> empty_since_;
  // Where the claim file's folder lay within its mount when the claim was
  // made (PlaceOfFolder); -1 until known.
  int folder_depth_ = -1;
  std::vector<Replaced> replaced_;
  std::string lost_;
  std::optional<Unreadable> unreadable_;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_FILE_LOCK_H_
