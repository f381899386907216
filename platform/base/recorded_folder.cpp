#include "platform/base/recorded_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/base/files.h"
#include "platform/base/path_walk.h"

namespace vorn {

namespace {

// A folder's mount (its id where the kernel tells one, else its device)
// and the folder itself.
struct Where {
  unsigned long long mount = 0, device = 0, inode = 0;
  // The root of its mount, where the kernel tells it: no need to look above.
  bool mount_root = false;
};

bool WhereIs(int fd, Where& where) {
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &sx) != 0) return false;
  where.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  where.inode = sx.stx_ino;
  where.mount = (sx.stx_mask & STATX_MNT_ID) != 0 ? sx.stx_mnt_id : where.device;
  where.mount_root = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                     (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return true;
}

struct Recorded {
  const RecordedFolder* holder;
  // As given and as its links led when recorded, each LexicalPath; the
  // first is the one looked at.
  std::vector<std::string> forms;
  int depth;
  // The folder itself, once `depth` is known.
  Where where;
  std::vector<std::string> kept;
  // Which of `kept` were seen there: one made after the recording (a first
  // start makes "XML") counts once it is.
  std::vector<bool> seen;
  RecordedFolder::Missing missing;
};

// Never destroyed: a write at the process's exit still asks them.
std::mutex& RecordedMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::vector<Recorded>& RecordedFolders() {
  static auto* folders = new std::vector<Recorded>;
  return *folders;
}

std::string NotMounted(const std::string& folder) {
  return "a pasta " + folder + " não está montada como no início desta execução";
}

std::string Emptied(const std::string& folder, const std::string& entry) {
  return "a pasta " + folder +
         " está vazia, como fica um compartilhamento que responde antes do seu volume, e o "
         "programa espera que a pasta " +
         entry + " esteja nela: se a pasta " + folder +
         " foi esvaziada de propósito, crie essa pasta ou reinicie o programa";
}

// Whether the folder could be listed and holds nothing.
bool HoldsNothing(const std::string& folder) {
  walk::Place place;
  const int opened = walk::OpenFolder(folder, place);
  if (opened < 0) return false;
  const int fd = walk::Reopen(opened);
  ::close(opened);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  bool nothing = true;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      nothing = false;
      break;
    }
  }
  if (errno != 0) nothing = false;
  ::closedir(dir);
  return nothing;
}

// 0 when there is an entry at `path`, else the system's error. Another
// user's link on the way is something there: what uses the path refuses
// it, naming it, rather than taking the folder for a share away.
int EntryError(const std::string& path) {
  const walk::Place place = walk::Locate(path, true);
  if (!place) return place.foreign() ? 0 : place.error();
  if (place.known_folder() || place.known_entry() != nullptr) return 0;
  struct stat st {};
  return ::fstatat(place.folder(), place.at(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// Whether a look that failed with `error` says that nothing is there; any
// other failure (a share that does not answer, a call interrupted, a
// refusal) says nothing of where the folder lies.
bool NothingThere(int error) { return error == ENOENT || error == ENOTDIR; }

// PlaceOfFolder, with what the folder itself is in `self`.
int PlaceOf(const std::string& folder, int& depth, Where& self) {
  // Opened, never only looked up: a share's client answers a lookup from
  // what it last saw of the folder, even once the server is gone.
  const walk::Place place = walk::Locate(folder, true);
  if (!place) return place.error();
  int fd = ::openat(place.folder(), place.at(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  Where at;
  int error = WhereIs(fd, self) ? 0 : errno;
  at = self;
  int up = 0;
  // Up by "..", which leaves a mount's root for the folder it is mounted
  // on: where the folder lies now, whatever path led to it.
  while (error == 0 && up < PATH_MAX && !at.mount_root) {
    const int parent = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
      error = errno;
      break;
    }
    ::close(fd);
    fd = parent;
    Where above;
    if (!WhereIs(fd, above)) {
      error = errno;
      break;
    }
    // The root of all, its own parent; or the root of the folder's mount.
    if ((above.device == at.device && above.inode == at.inode) || above.mount != self.mount) break;
    at = above;
    ++up;
  }
  ::close(fd);
  if (error == 0) depth = up;
  return error;
}

}  // namespace

int PlaceOfFolder(const std::string& folder, int& depth) {
  Where self;
  return PlaceOf(folder, depth, self);
}

std::string LexicalPath(const std::string& path) {
  std::string whole = path;
  if (!path.empty() && path.front() != '/') {
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) != nullptr) whole = PathJoin(here, path);
  }
  const bool absolute = !whole.empty() && whole.front() == '/';
  std::vector<std::string_view> parts;
  const std::string_view all = whole;
  for (size_t at = 0; at <= all.size();) {
    const size_t end = std::min(all.find('/', at), all.size());
    const std::string_view part = all.substr(at, end - at);
    if (!part.empty() && part != ".") parts.push_back(part);
    at = end + 1;
  }
  std::string r = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) r.append(i == 0 ? "" : "/").append(parts[i]);
  return r;
}

std::string NotThereAt(const std::string& folder, int depth, const std::vector<std::string>& kept) {
  int now = -1;
  const int error = PlaceOfFolder(folder, now);
  if (error != 0 && !NothingThere(error)) return {};
  if (error != 0 || now != depth) return NotMounted(folder);
  for (const std::string& entry : kept)
    if (NothingThere(EntryError(PathJoin(folder, entry)))) return NotMounted(folder);
  return {};
}

RecordedFolder::RecordedFolder(const std::string& folder, std::vector<std::string> kept,
                               Missing missing) {
  if (folder.empty()) return;
  Recorded r{this, {LexicalPath(folder)}, -1, {}, std::move(kept), {}, missing};
  // A look that failed otherwise (a call interrupted on a slow share) is
  // made again at the next ask.
  if (const int error = PlaceOf(r.forms.front(), r.depth, r.where); NothingThere(error)) return;
  if (const std::string real = RealFolderPath(r.forms.front());
      !real.empty() && r.forms.front() != real)
    r.forms.push_back(real);
  for (const std::string& entry : r.kept)
    r.seen.push_back(EntryError(PathJoin(r.forms.front(), entry)) == 0);
  const std::lock_guard<std::mutex> lock(RecordedMutex());
  RecordedFolders().push_back(std::move(r));
}

RecordedFolder::~RecordedFolder() {
  const std::lock_guard<std::mutex> lock(RecordedMutex());
  std::erase_if(RecordedFolders(), [this](const Recorded& r) { return r.holder == this; });
}

std::string NotAsRecorded(const std::string& path) {
  if (path.empty()) return {};
  const std::string lexical = LexicalPath(path);
  const RecordedFolder* holder = nullptr;
  std::string folder;
  int depth = -1;
  Where where;
  std::vector<std::string> kept, unseen;
  RecordedFolder::Missing missing = RecordedFolder::Missing::kWaited;
  {
    const std::lock_guard<std::mutex> lock(RecordedMutex());
    size_t deepest = 0;
    for (const Recorded& r : RecordedFolders()) {
      for (const std::string& form : r.forms) {
        const bool in = lexical == form || lexical.starts_with(IncludeTrailingSlash(form));
        if (!in || (holder != nullptr && form.size() <= deepest)) continue;
        deepest = form.size();
        holder = r.holder;
        folder = r.forms.front();
        depth = r.depth;
        where = r.where;
        missing = r.missing;
        kept.clear();
        unseen.clear();
        for (size_t i = 0; i < r.kept.size(); ++i) (r.seen[i] ? kept : unseen).push_back(r.kept[i]);
      }
    }
  }
  if (holder == nullptr) return {};
  // One step (a save) looks once: what it does next acts on the folders it
  // opened then.
  const std::string key = "como registrada:" + folder;
  if (walk::StepFound(key)) return {};
  Where now;
  int at = -1;
  const int error = PlaceOf(folder, at, now);
  if (depth < 0) {
    if (error != 0) return {};
    depth = at;
    where = now;
  } else if (error != 0 && !NothingThere(error)) {
    return {};
  } else if (error != 0 || at != depth) {
    return NotMounted(folder);
  }
  for (const std::string& entry : kept) {
    if (!NothingThere(EntryError(PathJoin(folder, entry)))) continue;
    if (missing == RecordedFolder::Missing::kWaited) return NotMounted(folder);
    // The very folder recorded, below its mount's root (a share's root
    // keeps its numbers whatever volume the server shows there): what the
    // run keeps was moved from it. A folder holding other entries is the
    // volume too.
    const bool same = depth > 0 && now.mount == where.mount && now.device == where.device &&
                      now.inode == where.inode;
    if (!same && HoldsNothing(folder)) return Emptied(folder, PathJoin(folder, entry));
    break;
  }
  // The folder as recorded: where it lies, and what the run keeps there
  // from now on, counts.
  std::vector<std::string> now_seen;
  for (const std::string& entry : unseen)
    if (EntryError(PathJoin(folder, entry)) == 0) now_seen.push_back(entry);
  {
    const std::lock_guard<std::mutex> lock(RecordedMutex());
    for (Recorded& r : RecordedFolders()) {
      if (r.holder != holder) continue;
      if (r.depth < 0) {
        r.depth = depth;
        r.where = where;
      }
      for (size_t i = 0; i < r.kept.size(); ++i)
        for (const std::string& entry : now_seen)
          if (r.kept[i] == entry) r.seen[i] = true;
    }
  }
  walk::StepFinds(key);
  return {};
}

}  // namespace vorn
