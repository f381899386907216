#ifndef VORN_PLATFORM_BASE_RUN_HOLDER_H_
#define VORN_PLATFORM_BASE_RUN_HOLDER_H_

// How a folder's lock file and use file are judged: by what they hold (a
// lock held, a run named), never by who owns them. Root beside a service's
// user, two service users, and another machine through a share that writes
// as another user are all the program. Who owns a file tells only whether
// the program trusts it as its own record. How the files are written is
// file_lock.h's.

#include <string>

#include "platform/base/trust.h"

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

// What the run a use file names may be.
enum class RunNamed {
  // Nothing that could be running: no holder in the program's form, a
  // process of this boot that is gone, a boot of this machine that is over.
  kNone,
  kThisProcess,
  // A process of this machine, seen from here, that still runs.
  kRunningHere,
  // Another machine: nothing here can tell whether it still runs.
  kOtherMachine,
  // A process of this boot in another pid namespace (another container of
  // this machine, or this one before a restart): it cannot be seen from
  // here, and may still run.
  kOtherContainer,
};

// What `text`, a use file's, names; `why` says why, for kNone, in the
// system's words ("indica um processo ... que já terminou").
RunNamed JudgeRunNamed(const std::string& text, LockHolder& holder, std::string& why);

// Whether a run so named keeps the folder from another.
inline bool MayBeRunning(RunNamed run) { return run != RunNamed::kNone; }

// Whether a lock file or use file so owned, in `folder`, may be the
// program's own record: made by root, the program's user, or the user the
// program's own files get on that file system (asked there when it is
// not known yet). Write for group or others alone does not make it
// another's: a share may show every file so.
bool ProgramsOwnRecord(const std::string& folder, FileOwner owner);

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_RUN_HOLDER_H_
