#ifndef VORN_PLATFORM_BASE_PATH_WALK_H_
#define VORN_PLATFORM_BASE_PATH_WALK_H_

// How the file operations reach what a path names: one folder at a time,
// each opened relative to the one before, so that what stands at a name
// when the operation acts is what the walk checked. A symbolic link is
// followed only when root or the program's user made it (trust.h). Internal to the
// platform's file helpers.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace vorn::walk {

// A folder opened (O_PATH) and the name of the path's last part in it.
class Place {
 public:
  Place() = default;
  Place(Place&& other) noexcept;
  Place& operator=(Place&& other) noexcept;
  ~Place();
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  explicit operator bool() const { return folder_ >= 0; }
  int folder() const { return folder_; }
  // Empty when the path names the root or the working folder itself.
  const std::string& name() const { return name_; }
  // The name for the *at calls: "." for the folder itself.
  const char* at() const { return name_.empty() ? "." : name_.c_str(); }
  // The path as walked, for messages.
  const std::string& shown() const { return shown_; }
  // When not reached: the system's error (ELOOP for another's link), and why.
  int error() const { return error_; }
  bool foreign() const { return foreign_; }
  const std::string& why() const { return why_; }
  // Reached, and the walk saw that the last part is a folder (it opened
  // it, or the step kept it): no further look at it is needed.
  bool known_folder() const { return known_folder_; }
  void KnowFolder() { known_folder_ = true; }
  // Reached, and the walk looked at the last part (no folder) as it went:
  // what it is, as an fstatat of it would tell.
  const struct stat* known_entry() const { return known_entry_ ? &entry_ : nullptr; }
  void KnowEntry(const struct stat& st) {
    entry_ = st;
    known_entry_ = true;
  }
  void Fail(int error, std::string why, bool foreign = false);
  // Reached: the folder `folder` (owned from now on) and the last part's
  // name in it, the path shown as `shown`.
  void Hold(int folder, std::string name, std::string shown);
  void Show(std::string shown) { shown_ = std::move(shown); }

 private:
  int folder_ = -1;
  std::string name_, shown_;
  int error_ = 0;
  bool foreign_ = false;
  bool known_folder_ = false;
  bool known_entry_ = false;
  struct stat entry_ {};
  std::string why_;
};

// The folder holding the last part of `path`; with `follow_last`, a last
// part that is a link followed (when trusted) to what it leads to. With
// `make`, the missing folders on the way are made, each made durable by a
// sync of the folder holding it. Within a WalkStep, the folders and trusted
// links the step already walked are taken from it, not looked up again.
Place Locate(const std::string& path, bool follow_last, bool make = false);

// Opens the folder `path` (O_PATH | O_DIRECTORY), or -1 with `place`'s error
// and why set. Within a WalkStep, one the step keeps.
int OpenFolder(const std::string& path, Place& place);

// The entry shown as `shown` (a Place's) and all beneath it removed or
// moved by the program: the step keeps none of them.
void Forget(const std::string& shown);

// The plain calls on a path, walked; its last part is never followed (an
// open follows nothing with O_NOFOLLOW or O_EXCL). As the system's: -1 with
// errno (ELOOP for another's link on the way), else what they give.
int Open(const std::string& path, int flags, mode_t mode = 0);
int Lstat(const std::string& path, struct stat& st);
int Unlink(const std::string& path);
int Link(const std::string& from, const std::string& to);

// A real descriptor of the folder `folder` (an O_PATH one), to list or sync.
int Reopen(int folder);

// A real descriptor of the folder `path`, to sync it: within a WalkStep the
// one the step opened for that, else -1 with `place`'s error and why set.
int OpenFolderToSync(const std::string& path, Place& place);

// The thread's WalkStep (files.h): StartStep starts one when none is under
// way, true when it did (`held`: one that spans waits, its folders let go
// when a mount comes or goes); EndStep ends it, closing all it kept. StepMark is
// how much it keeps now (0 without one), and ReleaseSince closes and drops
// all it took after that mark, keeping what it held before.
bool StartStep(bool held = false);
void EndStep();
size_t StepMark();
void ReleaseSince(size_t mark);

// Within a held step, lets go of all it holds, as a mount come or gone
// does: a failure is judged, and what follows walks, as in a step of its
// own.
void LetGo();

// Within a WalkStep, whether the step already found `key` so (a recorded
// folder there as recorded): asked once per step. Outside one, never.
bool StepFound(const std::string& key);
void StepFinds(const std::string& key);

// The name of the user `uid`, or its number when the system has none.
std::string UserName(uid_t uid);

// Whether a link of `st` may be followed: made by root, the program's user,
// or the user its own files get on that file system (see trust.h).
bool Trusted(const struct stat& st);

// Syncs the folder open at `fd` (any kind of descriptor): 0, or the
// system's error. A file system that does not sync folders counts as
// synced, said once.
int SyncOpenFolder(int fd, const std::string& shown);

}  // namespace vorn::walk

#endif  // VORN_PLATFORM_BASE_PATH_WALK_H_
