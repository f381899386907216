#include "platform/base/path_walk.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/trust.h"

namespace vorn {
namespace walk {

namespace {

// As many links as the system follows on one path.
constexpr int kMostLinks = 40;

// Never destroyed: a write at the process's exit still asks them.
std::mutex& Mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::function<void(const std::string&)>& SyncNotice() {
  static auto* notice = new std::function<void(const std::string&)>;
  return *notice;
}

std::set<dev_t>& WithoutFolderSync() {
  static auto* devices = new std::set<dev_t>;
  return *devices;
}

void CloseIf(int fd) {
  if (fd >= 0) ::close(fd);
}

std::string Joined(const std::string& shown, const std::string& part) {
  if (shown.empty()) return part;
  return shown.back() == '/' ? shown + part : shown + "/" + part;
}

// The entry `part` of the folder `fd` itself, a link not followed. Asked
// as a folder first: only so does the system mount what an automounter
// keeps at that name, as a path's lookup would. `is_folder` tells that it
// opened so, which needs no further look on a share.
int OpenPart(int fd, const std::string& part, bool& is_folder, bool no_folder = false) {
  is_folder = false;
  if (no_folder) return ::openat(fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  const int folder = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  is_folder = folder >= 0;
  if (folder >= 0 || (errno != ENOTDIR && errno != ELOOP)) return folder;
  return ::openat(fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

// Whether the folder open at `fd` is the root of a mount (or cannot be
// told), asking the kernel alone.
bool MountRoot(int fd) {
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, 0, &sx) != 0 ||
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0)
    return true;
  return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

}  // namespace

Place::Place(Place&& other) noexcept { *this = std::move(other); }

Place& Place::operator=(Place&& other) noexcept {
  if (this != &other) {
    CloseIf(folder_);
    folder_ = std::exchange(other.folder_, -1);
    name_ = std::move(other.name_);
    shown_ = std::move(other.shown_);
    error_ = other.error_;
    foreign_ = other.foreign_;
    known_folder_ = other.known_folder_;
    known_entry_ = other.known_entry_;
    entry_ = other.entry_;
    why_ = std::move(other.why_);
  }
  return *this;
}

Place::~Place() { CloseIf(folder_); }

void Place::Hold(int folder, std::string name, std::string shown) {
  CloseIf(std::exchange(folder_, folder));
  name_ = std::move(name);
  shown_ = std::move(shown);
}

void Place::Fail(int error, std::string why, bool foreign) {
  CloseIf(std::exchange(folder_, -1));
  known_folder_ = known_entry_ = false;
  error_ = error;
  why_ = std::move(why);
  foreign_ = foreign;
}

std::string UserName(uid_t uid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
    return found->pw_name;
  return std::to_string(uid);
}

bool Trusted(const struct stat& st) {
  return MadeByProgramOrRoot({st.st_uid, st.st_mode, static_cast<unsigned long long>(st.st_dev)});
}

int Reopen(int folder) { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

int SyncOpenFolder(int fd, const std::string& shown) {
  if (::fsync(fd) == 0) return 0;
  const int error = errno;
  // Some FUSE and network file systems answer so for a folder: there is
  // nothing more the program can do there.
  if (error != EINVAL && error != EBADF && error != ENOTSUP && error != EOPNOTSUPP) return error;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    std::function<void(const std::string&)> notice;
    {
      const std::lock_guard<std::mutex> lock(Mutex());
      if (WithoutFolderSync().insert(st.st_dev).second) notice = SyncNotice();
    }
    if (notice)
      notice("A pasta " + shown +
             " fica num sistema de arquivos que não confirma a gravação das pastas (" +
             std::strerror(error) + "): nele essa confirmação fica de fora");
  }
  return 0;
}

namespace {

// What one step keeps, by the lexical path the walk reached it by: a folder
// opened (O_PATH) and what it was then, or a trusted link and where it
// leads.
struct Kept {
  int fd = -1;  // -1 for a link
  struct stat st {};
  std::string target;
};

class StepFolders {
 public:
  // A held step watches the mount table (/proc/self/mountinfo, which the
  // kernel marks on every mount and unmount): a share taken away or
  // mounted again while it waits drops all it holds.
  explicit StepFolders(bool held)
      : mounts_(held ? ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC) : -1), held_(held) {}
  StepFolders(const StepFolders&) = delete;
  StepFolders& operator=(const StepFolders&) = delete;
  ~StepFolders() {
    ForgetAll();
    CloseIf(mounts_);
  }
  // For a held step: when a mount came or went since the last look, all it
  // holds is let go, and the walks after it start again from "/". The
  // kernel alone is asked, never a share. A table that cannot be watched
  // lets go at every look.
  void Refresh() {
    if (!held_) return;
    pollfd p{mounts_, POLLPRI, 0};
    if (mounts_ >= 0 && ::poll(&p, 1, 0) == 0) return;
    ForgetAll();
  }
  // How much the step keeps now, and all it kept since: what a part of the
  // step opened is closed at its end, what the step held before it stays.
  size_t Mark() const { return added_.size(); }
  void ReleaseSince(size_t mark) {
    for (size_t i = mark; i < added_.size(); ++i) {
      const std::string& path = added_[i];
      if (const auto it = kept_.find(path); it != kept_.end()) {
        CloseIf(it->second.fd);
        kept_.erase(it);
      }
      if (const auto it = to_sync_.find(path); it != to_sync_.end()) {
        CloseIf(it->second);
        to_sync_.erase(it);
      }
      no_folders_.erase(path);
    }
    added_.resize(std::min(mark, added_.size()));
  }
  // A real descriptor of the kept folder `path`, for syncs only (a listing
  // would share its position): -1 when the step has none.
  int ToSync(const std::string& path) const {
    const auto it = to_sync_.find(path);
    return it == to_sync_.end() ? -1 : ::fcntl(it->second, F_DUPFD_CLOEXEC, 0);
  }
  void KeepToSync(const std::string& path, int fd) {
    if (path.empty() || to_sync_.count(path)) return;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    to_sync_[path] = copy;
    added_.push_back(path);
  }
  const Kept* Find(const std::string& path) const {
    const auto it = kept_.find(path);
    return it == kept_.end() ? nullptr : &it->second;
  }
  // Keeps a copy of `fd`: the walk goes on with its own.
  void KeepFolder(const std::string& path, int fd, const struct stat& st) {
    if (path.empty() || kept_.count(path)) return;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    kept_[path] = Kept{copy, st, {}};
    added_.push_back(path);
  }
  void KeepLink(const std::string& path, const std::string& target) {
    if (path.empty() || kept_.count(path)) return;
    kept_[path] = Kept{-1, {}, target};
    added_.push_back(path);
  }
  // Entries the step found to be no folder: looked at again without asking
  // for one first.
  bool NoFolder(const std::string& path) const { return no_folders_.count(path) != 0; }
  void KeepNoFolder(const std::string& path) {
    if (no_folders_.insert(path).second) added_.push_back(path);
  }
  bool Found(const std::string& key) const { return found_.count(key) != 0; }
  void Finds(const std::string& key) { found_.insert(key); }
  void LetGo() {
    if (held_) ForgetAll();
  }
  void ForgetAll() {
    for (auto& [path, kept] : kept_) CloseIf(kept.fd);
    for (auto& [path, fd] : to_sync_) CloseIf(fd);
    kept_.clear();
    to_sync_.clear();
    found_.clear();
    no_folders_.clear();
  }
  // The path and all beneath it: removed or moved by the program itself.
  // What the step found is looked at again too.
  void Forget(const std::string& path) {
    found_.clear();
    const std::string inside = path == "/" ? path : path + "/";
    const auto under = [&](const std::string& p) { return p == path || p.starts_with(inside); };
    std::erase_if(no_folders_, under);
    std::erase_if(to_sync_, [&](const auto& e) {
      if (under(e.first)) CloseIf(e.second);
      return under(e.first);
    });
    std::erase_if(kept_, [&](const auto& e) {
      if (under(e.first)) CloseIf(e.second.fd);
      return under(e.first);
    });
  }

 private:
  std::map<std::string, Kept> kept_;
  std::map<std::string, int> to_sync_;
  std::set<std::string> found_;
  std::set<std::string> no_folders_;
  // The paths above, in the order the step took them.
  std::vector<std::string> added_;
  const int mounts_;
  const bool held_;
};

thread_local StepFolders* step_folders = nullptr;

// A real descriptor of the folder open at `fd` (an O_PATH one) and walked as
// `shown`, to sync it: within a step, the one the step opened for that.
int ReopenToSync(int fd, const std::string& shown) {
  if (step_folders != nullptr)
    if (const int kept = step_folders->ToSync(shown); kept >= 0) return kept;
  const int real = Reopen(fd);
  if (real >= 0 && step_folders != nullptr) step_folders->KeepToSync(shown, real);
  return real;
}

// The parts of `text`, without empty ones and ".".
std::deque<std::string> PartsOf(const std::string& text) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

// A walk under way: the folder reached so far, its path as shown, and the
// parts still to go.
struct Walk {
  int fd = -1;
  std::string shown;
  std::deque<std::string> parts;
  int links = 0;
  bool absolute = false;

  Walk() = default;
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  ~Walk() { CloseIf(fd); }

  // From "/" (or the working folder); false with errno when it cannot be
  // opened.
  bool StartAt(bool root) {
    CloseIf(std::exchange(fd, ::open(root ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC)));
    shown = root ? "/" : "";
    return fd >= 0;
  }
  // Ends the walk at the folder reached: `place` holds it, with the last
  // part's `name`, shown as `at`.
  Place& Reached(Place& place, std::string name, std::string at) {
    place.Hold(std::exchange(fd, -1), std::move(name), std::move(at));
    return place;
  }
};

// Fails `place` with `error` for the part shown as `at`.
Place& Failed(Place& place, int error, std::string why, const std::string& at,
              bool foreign = false) {
  place.Fail(error, std::move(why), foreign);
  place.Show(at);
  return place;
}

// Makes the missing folder `part` of `walk`'s folder, durable by a sync of
// the folder holding it; one made meanwhile by another counts as there.
// 0, or the error with `why`.
int MakePart(const Walk& walk, const std::string& part, std::string& why) {
  if (::mkdirat(walk.fd, part.c_str(), 0777) != 0) {
    if (errno == EEXIST) return 0;
    why = std::strerror(errno);
    return errno;
  }
  // A new folder is there after a power loss only once the folder holding
  // it is synced: what is saved in it is named elsewhere.
  const int holder = ReopenToSync(walk.fd, walk.shown);
  const int error = holder < 0 ? errno : SyncOpenFolder(holder, walk.shown);
  CloseIf(holder);
  if (error != 0)
    why = "a gravação na pasta " + (walk.shown.empty() ? "." : walk.shown) +
          " não pôde ser confirmada (" + std::strerror(error) + ")";
  return error;
}

// Opens the part `part` of `walk`'s folder as `next` with what it is in
// `st`, from the step's kept folders when it holds it (a link kept gives
// no `next`, its target in `target`). -1 with errno when it is not there
// or cannot be looked at.
int LookAt(const Walk& walk, const std::string& part, bool make, struct stat& st,
           std::string& target, std::string& why, bool& made_failed) {
  const std::string here = Joined(walk.shown, part);
  if (step_folders != nullptr && part != "..") {
    if (const Kept* kept = step_folders->Find(here)) {
      if (kept->fd < 0) {
        target = kept->target;
        st = {};
        st.st_mode = S_IFLNK;
        return -1;
      }
      st = kept->st;
      return ::fcntl(kept->fd, F_DUPFD_CLOEXEC, 0);
    }
  }
  bool is_folder = false;
  const bool no_folder = step_folders != nullptr && step_folders->NoFolder(here);
  int next = OpenPart(walk.fd, part, is_folder, no_folder);
  if (next < 0 && errno == ENOENT && make) {
    if (const int error = MakePart(walk, part, why); error != 0) {
      made_failed = true;
      errno = error;
      return -1;
    }
    // Whatever stands there now is judged as any entry: anyone who may
    // write this folder can have put their own in the new one's place.
    next = OpenPart(walk.fd, part, is_folder);
  }
  if (next < 0) return -1;
  if (is_folder) {
    st = {};
    st.st_mode = S_IFDIR;
    return next;
  }
  if (::fstat(next, &st) != 0) {
    const int error = errno;
    ::close(next);
    errno = error;
    return -1;
  }
  if (step_folders != nullptr && !S_ISDIR(st.st_mode)) step_folders->KeepNoFolder(here);
  return next;
}

// Reads the trusted link open at `link` into `target`: 0, or the error.
int ReadLink(int link, std::string& target) {
  char text[PATH_MAX];
  const ssize_t n = ::readlinkat(link, "", text, sizeof text);
  if (n < 0) return errno;
  if (static_cast<size_t>(n) >= sizeof text) return ELOOP;
  target.assign(text, static_cast<size_t>(n));
  return 0;
}

// Goes on from the link `here` to `target`: its parts before the rest, from
// "/" when it is absolute. 0, or the error.
int Follow(Walk& walk, const std::string& target) {
  if (++walk.links > kMostLinks) return ELOOP;
  if (!target.empty() && target.front() == '/' && !walk.StartAt(true)) return errno;
  std::deque<std::string> parts = PartsOf(target);
  walk.parts.insert(walk.parts.begin(), parts.begin(), parts.end());
  return 0;
}

// Into the folder `next` (the part `part`) of `walk`.
void Descend(Walk& walk, int next, const std::string& part, const struct stat& st) {
  const std::string here = part == ".." ? walk.shown : Joined(walk.shown, part);
  if (step_folders != nullptr && part != "..") step_folders->KeepFolder(here, next, st);
  ::close(std::exchange(walk.fd, next));
  walk.shown = part == ".." ? ExtractFileDir(walk.shown) : here;
  if (walk.shown.empty() && walk.absolute) walk.shown = "/";
}

}  // namespace

Place Locate(const std::string& path, bool follow_last, bool make) {
  if (step_folders != nullptr) step_folders->Refresh();
  Place place;
  if (path.empty()) return std::move(Failed(place, ENOENT, std::strerror(ENOENT), ""));
  Walk walk;
  walk.parts = PartsOf(path);
  walk.absolute = path.front() == '/';
  if (!walk.StartAt(walk.absolute))
    return std::move(Failed(place, errno, std::strerror(errno), ""));
  while (!walk.parts.empty()) {
    std::string part = std::move(walk.parts.front());
    walk.parts.pop_front();
    const bool last = walk.parts.empty();
    const std::string here = part == ".." ? walk.shown : Joined(walk.shown, part);
    if (last && !follow_last && part != "..")
      return std::move(walk.Reached(place, part, Joined(walk.shown, part)));
    struct stat st {};
    std::string target, why;
    bool made_failed = false;
    const int next = LookAt(walk, part, make, st, target, why, made_failed);
    const int looked = errno;
    if (made_failed) return std::move(Failed(place, looked, why, Joined(walk.shown, part)));
    if (next < 0 && !S_ISLNK(st.st_mode)) {
      // Nothing there yet: the operation makes it, or says it is not.
      if (last && looked == ENOENT) return std::move(walk.Reached(place, part, here));
      return std::move(Failed(place, looked, std::strerror(looked), Joined(walk.shown, part)));
    }
    if (S_ISLNK(st.st_mode)) {
      if (next >= 0) {
        if (!Trusted(st)) {
          ::close(next);
          return std::move(Failed(place, ELOOP,
                                  "a ligação simbólica " + here + " é de outro usuário (" +
                                      UserName(st.st_uid) + ") e não é seguida",
                                  here, true));
        }
        const int error = ReadLink(next, target);
        ::close(next);
        if (error != 0) return std::move(Failed(place, error, std::strerror(error), here));
        if (step_folders != nullptr) step_folders->KeepLink(here, target);
      }
      if (const int error = Follow(walk, target); error != 0)
        return std::move(Failed(place, error, std::strerror(error), here));
      // A link to "." or "/": what it leads to is the folder itself.
      if (walk.parts.empty()) return std::move(walk.Reached(place, "", walk.shown));
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      ::close(next);
      if (last) {
        walk.Reached(place, part, here).KnowEntry(st);
        return place;
      }
      return std::move(Failed(place, ENOTDIR, std::strerror(ENOTDIR), here));
    }
    if (last && part != "..") {
      // The folder itself, named in the one holding it: an operation on it
      // (a removal, a rename) acts there.
      if (step_folders != nullptr) step_folders->KeepFolder(here, next, st);
      // Reaching a mount's root asks its file system nothing: a share that
      // does not answer is seen only by a look at the folder itself.
      const bool root = MountRoot(next);
      ::close(next);
      walk.Reached(place, part, here);
      if (!root) place.KnowFolder();
      return place;
    }
    Descend(walk, next, part, st);
  }
  // The path names the root, the working folder, or ends in "..".
  return std::move(walk.Reached(place, "", walk.shown));
}

int OpenFolder(const std::string& path, Place& place) {
  place = Locate(path, true);
  if (!place) return -1;
  if (step_folders != nullptr && !place.name().empty())
    if (const Kept* kept = step_folders->Find(place.shown()); kept != nullptr && kept->fd >= 0)
      return ::fcntl(kept->fd, F_DUPFD_CLOEXEC, 0);
  const int fd =
      ::openat(place.folder(), place.at(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) place.Fail(errno, std::strerror(errno));
  return fd;
}

int OpenFolderToSync(const std::string& path, Place& place) {
  const int opened = OpenFolder(path, place);
  if (opened < 0) return -1;
  const int fd = ReopenToSync(opened, place.shown());
  const int error = errno;
  ::close(opened);
  errno = error;
  return fd;
}

namespace {

// Whether `place` was reached; else false with its error in errno.
bool Reach(const Place& place) {
  if (place) return true;
  errno = place.error();
  return false;
}

}  // namespace

int Open(const std::string& path, int flags, mode_t mode) {
  const Place place = Locate(path, false);
  return Reach(place) ? ::openat(place.folder(), place.at(), flags, mode) : -1;
}

int Lstat(const std::string& path, struct stat& st) {
  const Place place = Locate(path, false);
  return Reach(place) ? ::fstatat(place.folder(), place.at(), &st, AT_SYMLINK_NOFOLLOW) : -1;
}

int Unlink(const std::string& path) {
  const Place place = Locate(path, false);
  return Reach(place) ? ::unlinkat(place.folder(), place.at(), 0) : -1;
}

int Link(const std::string& from, const std::string& to) {
  const Place a = Locate(from, false), b = Locate(to, false);
  if (!Reach(a) || !Reach(b)) return -1;
  return ::linkat(a.folder(), a.at(), b.folder(), b.at(), 0);
}

void Forget(const std::string& shown) {
  if (step_folders != nullptr) step_folders->Forget(shown);
}

void LetGo() {
  if (step_folders != nullptr) step_folders->LetGo();
}

bool StepFound(const std::string& key) {
  if (step_folders == nullptr) return false;
  step_folders->Refresh();
  return step_folders->Found(key);
}

void StepFinds(const std::string& key) {
  if (step_folders != nullptr) step_folders->Finds(key);
}

bool StartStep(bool held) {
  if (step_folders != nullptr) return false;
  step_folders = new StepFolders(held);
  return true;
}

void EndStep() { delete std::exchange(step_folders, nullptr); }

size_t StepMark() { return step_folders != nullptr ? step_folders->Mark() : 0; }

void ReleaseSince(size_t mark) {
  if (step_folders != nullptr) step_folders->ReleaseSince(mark);
}

}  // namespace walk

void SetFolderSyncNotice(std::function<void(const std::string& message)> notice) {
  const std::lock_guard<std::mutex> lock(walk::Mutex());
  walk::SyncNotice() = std::move(notice);
}

}  // namespace vorn
