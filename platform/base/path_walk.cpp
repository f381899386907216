#include "platform/base/path_walk.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <utility>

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
// keeps at that name, as a path's lookup would.
int OpenPart(int fd, const std::string& part) {
  const int folder = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder >= 0 || (errno != ENOTDIR && errno != ELOOP)) return folder;
  return ::openat(fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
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
    why_ = std::move(other.why_);
  }
  return *this;
}

Place::~Place() { CloseIf(folder_); }

void Place::Fail(int error, std::string why, bool foreign) {
  CloseIf(std::exchange(folder_, -1));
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

Place Locate(const std::string& path, bool follow_last, bool make) {
  Place place;
  if (path.empty()) {
    place.Fail(ENOENT, std::strerror(ENOENT));
    return place;
  }
  std::deque<std::string> parts;
  const auto add = [&parts](const std::string& text, bool front) {
    std::deque<std::string> found;
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('/', start);
      if (end == std::string::npos) end = text.size();
      std::string part = text.substr(start, end - start);
      if (!part.empty() && part != ".") found.push_back(std::move(part));
      start = end + 1;
    }
    if (front)
      parts.insert(parts.begin(), found.begin(), found.end());
    else
      parts = std::move(found);
  };
  add(path, false);
  const bool absolute = path.front() == '/';
  int fd = ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::string shown = absolute ? "/" : "";
  if (fd < 0) {
    place.Fail(errno, std::strerror(errno));
    return place;
  }
  int links = 0;
  while (!parts.empty()) {
    std::string part = std::move(parts.front());
    parts.pop_front();
    const bool last = parts.empty();
    if (last && !follow_last && part != "..") {
      place.folder_ = fd;
      place.name_ = std::move(part);
      place.shown_ = Joined(shown, place.name_);
      return place;
    }
    int next = OpenPart(fd, part);
    if (next < 0 && errno == ENOENT && make) {
      if (::mkdirat(fd, part.c_str(), 0777) == 0) {
        // A new folder is there after a power loss only once the folder
        // holding it is synced: what is saved in it is named elsewhere.
        const int holder = Reopen(fd);
        const int error = holder < 0 ? errno : SyncOpenFolder(holder, shown);
        CloseIf(holder);
        if (error != 0) {
          ::close(fd);
          place.Fail(error, "a gravação na pasta " + (shown.empty() ? "." : shown) +
                                " não pôde ser confirmada (" + std::strerror(error) + ")");
          place.shown_ = Joined(shown, part);
          return place;
        }
      } else if (errno != EEXIST) {
        const int error = errno;
        ::close(fd);
        place.Fail(error, std::strerror(error));
        place.shown_ = Joined(shown, part);
        return place;
      }
      // Whatever stands there now is judged as any entry: anyone who may
      // write this folder can have put their own in the new one's place.
      next = OpenPart(fd, part);
    }
    struct stat st {};
    if (next < 0 || ::fstat(next, &st) != 0) {
      const int error = errno;
      CloseIf(next);
      if (last && error == ENOENT) {
        // Nothing there yet: the operation makes it, or says it is not.
        place.folder_ = fd;
        place.name_ = std::move(part);
        place.shown_ = Joined(shown, place.name_);
        return place;
      }
      ::close(fd);
      place.Fail(error, std::strerror(error));
      place.shown_ = Joined(shown, part);
      return place;
    }
    const std::string here = part == ".." ? shown : Joined(shown, part);
    if (S_ISLNK(st.st_mode)) {
      if (!Trusted(st)) {
        ::close(next);
        ::close(fd);
        place.Fail(ELOOP,
                   "a ligação simbólica " + here + " é de outro usuário (" + UserName(st.st_uid) +
                       ") e não é seguida",
                   true);
        place.shown_ = here;
        return place;
      }
      char target[PATH_MAX];
      const ssize_t n = ::readlinkat(next, "", target, sizeof target);
      ::close(next);
      if (n < 0 || static_cast<size_t>(n) >= sizeof target || ++links > kMostLinks) {
        const int error = n < 0 ? errno : ELOOP;
        ::close(fd);
        place.Fail(error, std::strerror(error));
        place.shown_ = here;
        return place;
      }
      const std::string to(target, static_cast<size_t>(n));
      if (!to.empty() && to.front() == '/') {
        ::close(fd);
        fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        shown = "/";
        if (fd < 0) {
          place.Fail(errno, std::strerror(errno));
          return place;
        }
      }
      add(to, true);
      if (parts.empty()) {
        // A link to "." or "/": what it leads to is the folder itself.
        place.folder_ = fd;
        place.shown_ = shown;
        return place;
      }
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (last) {
        ::close(next);
        place.folder_ = fd;
        place.name_ = std::move(part);
        place.shown_ = here;
        return place;
      }
      ::close(next);
      ::close(fd);
      place.Fail(ENOTDIR, std::strerror(ENOTDIR));
      place.shown_ = here;
      return place;
    }
    if (last && part != "..") {
      // The folder itself, named in the one holding it: an operation on it
      // (a removal, a rename) acts there.
      ::close(next);
      place.folder_ = fd;
      place.name_ = std::move(part);
      place.shown_ = here;
      return place;
    }
    ::close(fd);
    fd = next;
    shown = part == ".." ? ExtractFileDir(shown) : here;
    if (shown.empty() && absolute) shown = "/";
  }
  // The path names the root, the working folder, or ends in "..".
  place.folder_ = fd;
  place.shown_ = shown;
  return place;
}

int OpenFolder(const std::string& path, Place& place) {
  place = Locate(path, true);
  if (!place) return -1;
  const int fd =
      ::openat(place.folder(), place.at(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) place.Fail(errno, std::strerror(errno));
  return fd;
}

}  // namespace walk

void SetFolderSyncNotice(std::function<void(const std::string& message)> notice) {
  const std::lock_guard<std::mutex> lock(walk::Mutex());
  walk::SyncNotice() = std::move(notice);
}

}  // namespace vorn
