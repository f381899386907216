#include "platform/base/files.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <dirent.h>
#include <grp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include "platform/base/datetime.h"
#include "platform/base/path_walk.h"
#include "platform/base/scope_guard.h"
#include "platform/base/windows1252.h"

namespace vorn {
namespace fs = std::filesystem;

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool Match(std::string_view n, std::string_view m) {
  // Iterative glob with one backtrack point for the last "*".
  size_t i = 0, j = 0, star = std::string_view::npos, mark = 0;
  while (i < n.size()) {
    if (j < m.size() && (m[j] == '?' || LowerAscii(m[j]) == LowerAscii(n[i]))) {
      ++i;
      ++j;
    } else if (j < m.size() && m[j] == '*') {
      star = j++;
      mark = i;
    } else if (star != std::string_view::npos) {
      j = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (j < m.size() && m[j] == '*') ++j;
  return j == m.size();
}

std::string ErrnoText() { return std::strerror(errno); }

// WriteFileBytes' temporary files: this prefix and 16 hex digits.
constexpr char kTemporaryPrefix[] = ".tmp";
constexpr size_t kTemporaryDigits = 16;

}  // namespace

bool IsTemporaryFileName(std::string_view name) {
  const std::string_view prefix = kTemporaryPrefix;
  if (name.size() != prefix.size() + kTemporaryDigits || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

namespace {

// What stands at `place`'s name: what the walk saw of it as it went, or a
// look at it; false when nothing can be told.
bool StatAt(const walk::Place& place, struct stat& st) {
  if (const struct stat* known = place.known_entry()) {
    st = *known;
    return true;
  }
  return ::fstatat(place.folder(), place.at(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// What stands at `path` (a link on the way followed only when trusted; the
// last one too with `follow`); false when nothing can be told.
// With `kind_only`, only st_mode's type is asked: a folder the walk opened
// needs no further look (a call on a share).
bool StatOf(const std::string& path, bool follow, struct stat& st, bool kind_only = false) {
  const walk::Place place = walk::Locate(path, follow);
  if (!place) return false;
  if (kind_only && place.known_folder()) {
    st = {};
    st.st_mode = S_IFDIR;
    return true;
  }
  return StatAt(place, st);
}

// The error of a place not reached, for an EFileError.
[[noreturn]] void ThrowNotReached(const walk::Place& place, const std::string& message) {
  const std::string text = message + ": " + place.why();
  if (place.foreign()) throw EForeignLink(text, place.error());
  throw EFileError(text, place.error());
}

}  // namespace

std::string ForeignLinkOnPath(const std::string& path) {
  const walk::Place place = walk::Locate(path, true);
  return place.foreign() ? place.why() : std::string();
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return StatOf(path, true, st, true) && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return StatOf(path, true, st, true) && S_ISDIR(st.st_mode);
}

EntryKind EntryKindOf(const std::string& path) {
  struct stat st {};
  if (!StatOf(path, false, st)) return EntryKind::kNone;
  if (S_ISREG(st.st_mode)) return EntryKind::kRegular;
  if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
  if (S_ISLNK(st.st_mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

bool IsUnreachableError(int error) {
  switch (error) {
    case EIO:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENOTCONN:
    case ETIMEDOUT:
    case ESTALE:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case ECOMM:
    case ENOLINK:
    case ENOMEDIUM:
    case EREMOTEIO:
      return true;
    default:
      return false;
  }
}

bool IsUnreachable(const std::string& path, std::string& why) {
  // A folder not made yet tells nothing: its parent on the share does.
  // Opened, never only looked up: a share's client answers a lookup from
  // what it last saw of the folder, even once the server is gone.
  for (std::string p = ExcludeTrailingSlash(path); !p.empty();) {
    const walk::Place place = walk::Locate(p, true);
    const int fd = place ? ::openat(place.folder(), place.at(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                         : -1;
    if (fd >= 0) {
      ::close(fd);
      return false;
    }
    const int error = place ? errno : place.error();
    if (IsUnreachableError(error)) {
      why = std::strerror(error);
      return true;
    }
    if (error != ENOENT || p == "/") return false;
    std::string parent = ExtractFileDir(p);
    p = parent.empty() && p.front() == '/' ? "/" : parent;
  }
  return false;
}

std::string WhyUnreachable(const std::exception& failure, const std::string& folder) {
  // Folders a trigger holds are looked at afresh: the failure may be theirs.
  walk::LetGo();
  if (std::string away = NotAsRecorded(folder); !away.empty()) return away;
  const auto* file = dynamic_cast<const EFileError*>(&failure);
  // A recorded folder away when it failed may be back by now.
  if (file != nullptr && file->ErrorNumber() == ENOMEDIUM)
    return "a pasta " + ExcludeTrailingSlash(folder) +
           " não estava montada como no início desta execução";
  if (file != nullptr && IsUnreachableError(file->ErrorNumber()))
    return std::strerror(file->ErrorNumber());
  std::string why;
  if (IsUnreachable(folder, why)) return why;
  return {};
}

namespace {

// Folders that hold a folder ForceDirectories made and could not sync,
// with the folder made: a later failure names it.
std::mutex& PendingMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::vector<std::string>& PendingFolders() {
  static auto* folders = new std::vector<std::string>;
  return *folders;
}

std::map<std::string, std::string>& PendingMade() {
  static auto* made = new std::map<std::string, std::string>;
  return *made;
}

void RememberPendingFolder(const std::string& folder, const std::string& made) {
  const std::lock_guard<std::mutex> lock(PendingMutex());
  if (std::find(PendingFolders().begin(), PendingFolders().end(), folder) == PendingFolders().end())
    PendingFolders().push_back(folder);
  PendingMade().emplace(folder, made);
}

bool SyncPendingFolders(const std::string& path, std::string& why, int& error) {
  std::vector<std::string> pending;
  {
    const std::lock_guard<std::mutex> lock(PendingMutex());
    pending = PendingFolders();
  }
  for (const std::string& folder : pending) {
    const std::string inside = IncludeTrailingSlash(folder);
    if (path != folder && !IncludeTrailingSlash(path).starts_with(inside)) continue;
    if ((error = SyncFolderError(folder)) != 0) {
      std::string made;
      {
        const std::lock_guard<std::mutex> lock(PendingMutex());
        made = PendingMade()[folder];
      }
      why = (made.empty() ? std::string() : "a pasta " + made + " foi criada, mas ") +
            "a gravação na pasta " + folder + " não pôde ser confirmada (" + std::strerror(error) +
            ")";
      return false;
    }
    const std::lock_guard<std::mutex> lock(PendingMutex());
    std::erase(PendingFolders(), folder);
    PendingMade().erase(folder);
  }
  return true;
}

}  // namespace

bool ForceDirectories(const std::string& path) {
  std::string why;
  return ForceDirectories(path, why);
}

bool ForceDirectories(const std::string& path, std::string& why) {
  int error = 0;
  return ForceDirectories(path, why, error);
}

bool ForceDirectories(const std::string& path, std::string& why, int& error) {
  error = 0;
  if (path.empty()) return false;
  // Nested within the caller's step, when there is one (a save's): it
  // joins it.
  const WalkStep step;
  if (std::string away = NotAsRecorded(path); !away.empty()) {
    why = std::move(away);
    // Told by its number too: the folder may be back when it is judged.
    error = ENOMEDIUM;
    return false;
  }
  // A folder made by an earlier call whose entry could not be synced then:
  // synced before anything made in it is named.
  if (!SyncPendingFolders(path, why, error)) return false;
  walk::Place place = walk::Locate(path, true, true);
  struct stat st {};
  if (place && place.known_folder()) return true;
  if (place && ::fstatat(place.folder(), place.at(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    place.Fail(errno, std::strerror(errno));
  } else if (place && !S_ISDIR(st.st_mode)) {
    place.Fail(ENOTDIR, "o caminho não leva a uma pasta");
  }
  if (!place) {
    why = place.why();
    error = place.error();
    // Made, but its entry not yet durable: the next call syncs it first.
    if (why.starts_with("a gravação na pasta"))
      RememberPendingFolder(ExtractFileDir(place.shown()), place.shown());
    return false;
  }
  return true;
}

bool MatchesMask(std::string_view name, std::string_view mask) { return Match(name, mask); }

WalkStep::WalkStep() : outermost_(walk::StartStep()) {}

WalkStep::WalkStep(Part) : outermost_(walk::StartStep()) {
  part_ = !outermost_;
  mark_ = walk::StepMark();
}

WalkStep::~WalkStep() {
  if (outermost_)
    walk::EndStep();
  else if (part_)
    walk::ReleaseSince(mark_);
}

namespace {

// Calls `each` with the name of every entry of `folder` and what it is
// itself (a link not followed), the folder reached as any path is. 0, or
// the system's error, with why in `why`, when the folder could not be
// listed whole (a missing folder lists empty).
template <typename Each>
int ForEachEntry(const std::string& folder, Each each, std::string& why) {
  walk::Place place;
  const int opened = walk::OpenFolder(folder, place);
  if (opened < 0) {
    if (place.error() == ENOENT) return 0;
    why = place.why().empty() ? std::strerror(place.error()) : place.why();
    return place.error() != 0 ? place.error() : EIO;
  }
  const auto failed = [&why](int error) {
    why = std::strerror(error);
    return error;
  };
  const int fd = walk::Reopen(opened);
  const int reopened = errno;
  ::close(opened);
  if (fd < 0) return failed(reopened);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return failed(error);
  }
  const ScopeGuard closed([dir] { ::closedir(dir); });
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) return errno == 0 ? 0 : failed(errno);
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The kind the listing gives, where it gives one: a file that does not
    // answer for now is still listed as what it is.
    struct stat st {};
    switch (entry->d_type) {
      case DT_REG:
        st.st_mode = S_IFREG;
        break;
      case DT_DIR:
        st.st_mode = S_IFDIR;
        break;
      case DT_FIFO:
        st.st_mode = S_IFIFO;
        break;
      case DT_SOCK:
        st.st_mode = S_IFSOCK;
        break;
      case DT_CHR:
        st.st_mode = S_IFCHR;
        break;
      case DT_BLK:
        st.st_mode = S_IFBLK;
        break;
      default:
        // A link's owner tells whether it may be followed. One gone since
        // listed is no entry; one that cannot be looked at leaves the
        // listing incomplete.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          if (errno == ENOENT) continue;
          return failed(errno);
        }
    }
    each(std::string(name), st);
  }
}

// The names of `folder` that match `mask`, regular files in `regular` and
// the rest in `others` (either may be null), from one listing.
bool ListByKind(const std::string& folder, std::string_view mask, Links links,
                std::vector<std::string>* regular, std::vector<std::string>* others,
                std::string& why) {
  if (regular != nullptr) regular->clear();
  if (others != nullptr) others->clear();
  const int error = ForEachEntry(
      folder,
      [&](std::string name, const struct stat& st) {
        if (!Match(name, mask)) return;
        bool is_regular = S_ISREG(st.st_mode);
        std::vector<std::string>* names = is_regular ? regular : others;
        // A link counts as what it leads to only when it may be followed.
        if (S_ISLNK(st.st_mode) && links == Links::kFollowed) {
          struct stat to {};
          is_regular =
              walk::Trusted(st) && StatOf(PathJoin(folder, name), true, to) && S_ISREG(to.st_mode);
          names = is_regular ? regular : others;
        }
        if (names != nullptr) names->push_back(std::move(name));
      },
      why);
  for (std::vector<std::string>* names : {regular, others}) {
    if (names == nullptr) continue;
    if (error != 0) names->clear();
    std::sort(names->begin(), names->end());
  }
  return error == 0;
}

bool ListByKind(const std::string& folder, std::string_view mask, bool regular, Links links,
                std::vector<std::string>& names, std::string& why) {
  return ListByKind(folder, mask, links, regular ? &names : nullptr, regular ? nullptr : &names,
                    why);
}

}  // namespace

std::vector<std::string> ListFiles(const std::string& folder, std::string_view mask, Links links) {
  std::vector<std::string> names;
  std::string why;
  ListByKind(folder, mask, true, links, names, why);
  return names;
}

std::vector<std::string> ListNonRegular(const std::string& folder, std::string_view mask,
                                        Links links) {
  std::vector<std::string> names;
  std::string why;
  ListByKind(folder, mask, false, links, names, why);
  return names;
}

bool ListFiles(const std::string& folder, std::string_view mask, Links links,
               std::vector<std::string>& names, std::string& why) {
  return ListByKind(folder, mask, true, links, names, why);
}

bool ListNonRegular(const std::string& folder, std::string_view mask, Links links,
                    std::vector<std::string>& names, std::string& why) {
  return ListByKind(folder, mask, false, links, names, why);
}

bool ListFilesAndNonRegular(const std::string& folder, std::string_view mask, Links links,
                            std::vector<std::string>& files, std::vector<std::string>& others,
                            std::string& why) {
  return ListByKind(folder, mask, links, &files, &others, why);
}

namespace {

// Opens the regular file at `path` to read, never blocking and never
// opening anything else (told before the open, since opening a device may
// act on it, and after, since another may stand there by then). A link
// last is followed, when it may be, with kFollowed.
int OpenRegularToRead(const std::string& path, Links links, struct stat& st,
                      bool folder_not_regular) {
  const bool follow = links == Links::kFollowed;
  const walk::Place place = walk::Locate(path, follow);
  if (!place) ThrowNotReached(place, "Não foi possível abrir o arquivo \"" + path + "\"");
  const auto not_regular = [&] {
    return EFileNotRegular("O arquivo \"" + path + "\" não é um arquivo comum", EINVAL);
  };
  if (!StatAt(place, st))
    throw EFileError("Não foi possível abrir o arquivo \"" + path + "\": " + ErrnoText(), errno);
  if (S_ISDIR(st.st_mode) && !folder_not_regular)
    throw EFileError("Não foi possível abrir o arquivo \"" + path + "\": " + std::strerror(EISDIR),
                     EISDIR);
  if (!S_ISREG(st.st_mode)) throw not_regular();
  const int fd = ::openat(place.folder(), place.at(),
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ELOOP) throw not_regular();
    throw EFileError("Não foi possível abrir o arquivo \"" + path + "\": " + ErrnoText(), errno);
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw not_regular();
  }
  return fd;
}

}  // namespace

Bytes ReadFileBytes(const std::string& path) {
  return ReadFileStart(path, std::numeric_limits<size_t>::max());
}

namespace {

// At most `limit` bytes through `read` (a count of bytes, 0 at the end), in
// a buffer made by what the file holds (`size`) and grown should it hold
// more, never past `limit`: a large limit costs nothing by itself.
template <typename Read>
Bytes ReadUpTo(long long size, size_t limit, Read read) {
  constexpr size_t kChunk = size_t{64} << 10;
  // One byte more than it holds, for the read that finds its end.
  const size_t holds = size > 0 ? static_cast<size_t>(size) : 0;
  Bytes data(std::min(limit, holds < limit ? holds + 1 : limit), '\0');
  size_t done = 0;
  while (done < limit) {
    if (done == data.size()) {
      // Made anew rather than resized, whose doubling could pass the limit.
      Bytes larger;
      larger.reserve(std::min(limit, done + std::max(kChunk, done)));
      larger.append(data, 0, done);
      larger.resize(larger.capacity() < limit ? larger.capacity() : limit, '\0');
      data.swap(larger);
    }
    const size_t n = read(data.data() + done, data.size() - done);
    if (n == 0) break;
    done += n;
  }
  data.resize(done);
  return data;
}

}  // namespace

namespace {

Bytes ReadOpened(const std::string& path, int fd, const struct stat& st, size_t limit) {
  const ScopeGuard closed([fd] { ::close(fd); });
  return ReadUpTo(st.st_size, limit, [&](char* to, size_t n) {
    for (;;) {
      const ssize_t got = ::read(fd, to, n);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EINTR)
        throw EFileError("Erro ao ler o arquivo \"" + path + "\": " + ErrnoText(), errno);
    }
  });
}

}  // namespace

Bytes ReadFileStart(const std::string& path, size_t limit) {
  FileOwner owner;
  return ReadFileStart(path, limit, owner);
}

Bytes ReadFileStart(const std::string& path, size_t limit, FileOwner& owner) {
  struct stat st {};
  const int fd = OpenRegularToRead(path, Links::kFollowed, st, false);
  owner = {st.st_uid, st.st_mode, static_cast<unsigned long long>(st.st_dev)};
  return ReadOpened(path, fd, st, limit);
}

void WriteFileBytes(const std::string& path, std::string_view data, FileMode mode) {
  WriteFileParts(path, {data}, mode);
}

void WriteFileParts(const std::string& path, std::initializer_list<std::string_view> parts,
                    FileMode mode) {
  // The recorded folder's check and the write on folders walked once;
  // nested within the caller's step, when there is one, it joins it.
  const WalkStep step;
  if (const std::string away = NotAsRecorded(path); !away.empty())
    throw EFileError("Não foi possível gravar o arquivo \"" + path + "\": " + away, ENOMEDIUM);
  // Permissions set on the temporary file once made, when they are not the
  // ones the system gives it; made 0600 then, so that it is never more open
  // than the file it takes the place of.
  // The folder is reached once, never through another's link, and the
  // file is made and put in place there: a link at its name is replaced,
  // never followed.
  const walk::Place place = walk::Locate(path, false);
  if (!place) ThrowNotReached(place, "Não foi possível gravar o arquivo \"" + path + "\"");
  if (place.name().empty())
    throw EFileError("Não foi possível gravar o arquivo \"" + path + "\": " + std::strerror(EISDIR),
                     EISDIR);
  const int folder = place.folder();
  const char* name = place.at();
  std::optional<mode_t> set;
  struct stat st {};
  if (mode == FileMode::kOwnerOnly)
    set = 0600;
  else if (mode == FileMode::kKeep && ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode))
    // Never set-id; and another user's file gives no write to group or
    // others, nor is it opened wider than it was.
    set = st.st_mode & (st.st_uid == ::geteuid() ? 0777 : 0755);
  // Made with it, so the umask narrows it as it does a new file.
  const mode_t made = set ? 0600 : mode == FileMode::kOwn ? 0644 : 0666;

  std::string dir = ExtractFileDir(path);
  // A short name of its own: the file's name may already be near the limit.
  std::random_device rd;
  char sufixo[24];
  std::snprintf(sufixo, sizeof sufixo, "%s%08x%08x", kTemporaryPrefix, rd(), rd());
  std::string tmp = PathJoin(dir.empty() ? "." : dir, sufixo);
  int fd = ::openat(folder, sufixo, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, made);
  if (fd < 0) {
    const int why = errno;
    throw EFileError("Não foi possível gravar o arquivo \"" + path + "\": " + std::strerror(why),
                     why);
  }
  int error = 0;
  // Made here, exclusively, and held open: it tells whom the program's own
  // files belong to on this file system.
  struct stat made_st {};
  const bool seen = OwnFileMade(fd, made_st);
  for (const std::string_view data : parts) {
    size_t done = 0;
    while (error == 0 && done < data.size()) {
      ssize_t n = ::write(fd, data.data() + done, data.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      done += static_cast<size_t>(n);
    }
  }
  // Not asked again where the file has them already (a call on a share).
  if (error == 0 && set && !(seen && (made_st.st_mode & 07777) == *set) && ::fchmod(fd, *set) != 0)
    error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  bool refused = false;
  if (error == 0 && ::renameat(folder, sufixo, folder, name) != 0) {
    error = errno;
    // The folder took the temporary file, so the file there is what refuses.
    refused = (error == EPERM || error == EACCES) &&
              ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  }
  if (error != 0) {
    // A share gone in the middle of the write keeps the partial file: the
    // caller may remove it once the share answers.
    std::string left_behind;
    if (::unlinkat(folder, sufixo, 0) != 0 && errno != ENOENT) left_behind = tmp;
    const std::string message =
        "Não foi possível gravar o arquivo \"" + path + "\": " + std::strerror(error);
    if (refused) throw EFileNotReplaced(message, error, left_behind);
    throw EFileError(message, error, left_behind);
  }
}

LockingAttribute LockingAttributeOf(const std::string& path) {
  const walk::Place place = walk::Locate(path, false);
  // statx tells without opening the file, which another user's may not be.
  struct statx sx {};
  if (!place || ::statx(place.folder(), place.at(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &sx) != 0)
    return LockingAttribute::kNone;
  unsigned long long attributes = 0;
  if ((sx.stx_attributes_mask & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0) {
    attributes = sx.stx_attributes;
  } else if (S_ISREG(sx.stx_mode)) {
    // A file system that tells its attributes only to an open file; never
    // a device's, whose driver would take the request as its own.
    const int fd =
        ::openat(place.folder(), place.at(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      if (flags & FS_IMMUTABLE_FL) attributes |= STATX_ATTR_IMMUTABLE;
      if (flags & FS_APPEND_FL) attributes |= STATX_ATTR_APPEND;
    }
    if (fd >= 0) ::close(fd);
  }
  if (attributes & STATX_ATTR_IMMUTABLE) return LockingAttribute::kImmutable;
  if (attributes & STATX_ATTR_APPEND) return LockingAttribute::kAppendOnly;
  return LockingAttribute::kNone;
}

bool DeleteFile(const std::string& path) {
  const walk::Place place = walk::Locate(path, false);
  if (!place) return place.error() == ENOENT;
  walk::Forget(place.shown());
  if (::unlinkat(place.folder(), place.at(), 0) != 0 && errno == EISDIR)
    ::unlinkat(place.folder(), place.at(), AT_REMOVEDIR);
  struct stat st {};
  return ::fstatat(place.folder(), place.at(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

int DeleteFileError(const std::string& path) {
  const walk::Place place = walk::Locate(path, false);
  if (!place) return place.error() == ENOENT ? 0 : place.error();
  if (::unlinkat(place.folder(), place.at(), 0) == 0 || errno == ENOENT) return 0;
  return errno;
}

namespace {

MoveCalls& Calls() {
  static MoveCalls calls;
  return calls;
}

// A name reached as the walk reaches it: its folder and its name there.
struct At {
  const walk::Place& place;
  const std::string& path;  // as the caller named it, for the test calls
};

int RenameNoReplace(const At& from, const At& to) {
  if (Calls().rename_no_replace)
    return Calls().rename_no_replace(from.path.c_str(), to.path.c_str());
  return ::renameat2(from.place.folder(), from.place.at(), to.place.folder(), to.place.at(),
                     RENAME_NOREPLACE);
}

int Link(const At& from, const At& to) {
  if (Calls().link) return Calls().link(from.path.c_str(), to.path.c_str());
  return ::linkat(from.place.folder(), from.place.at(), to.place.folder(), to.place.at(), 0);
}

int Unlink(const At& at) { return ::unlinkat(at.place.folder(), at.place.at(), 0); }

bool LstatAt(const At& at, struct stat& st) {
  return ::fstatat(at.place.folder(), at.place.at(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether the name names the file `st` describes.
bool IsFile(const At& at, const struct stat& st) {
  struct stat now {};
  return LstatAt(at, now) && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
}

// Whether the name is gone or names another file than `st` describes.
bool NotFile(const At& at, const struct stat& st) {
  struct stat now {};
  if (!LstatAt(at, now)) return errno == ENOENT;
  return now.st_dev != st.st_dev || now.st_ino != st.st_ino;
}

// Both ends of a move reached, or the reason they are not, with `error`.
bool Reached(const walk::Place& from, const walk::Place& to, std::string& why, int& error) {
  for (const walk::Place* place : {&from, &to}) {
    if (*place && !place->name().empty()) continue;
    error = *place ? EISDIR : place->error();
    why = *place ? std::strerror(EISDIR) : place->why();
    return false;
  }
  return true;
}

// What both moves begin with: each end reached, and no longer kept by the
// step. Empty, or why not with `error`.
std::string ReachEnds(const std::string& from_path, const std::string& to_path, walk::Place& from,
                      walk::Place& to, int& error) {
  from = walk::Locate(from_path, false);
  to = walk::Locate(to_path, false);
  std::string why;
  if (!Reached(from, to, why, error)) return why;
  walk::Forget(from.shown());
  walk::Forget(to.shown());
  return {};
}

}  // namespace

void SetMoveCalls(MoveCalls calls) { Calls() = std::move(calls); }

std::string MoveFileNoReplace(const std::string& from, const std::string& to) {
  MoveFailure failure = MoveFailure::kNone;
  return MoveFileNoReplace(from, to, failure);
}

std::string MoveFileIntoOwnFolder(const std::string& from, const std::string& to) {
  MoveFailure failure = MoveFailure::kNone;
  return MoveFileIntoOwnFolder(from, to, failure);
}

std::string MoveFileNoReplace(const std::string& from_path, const std::string& to_path,
                              MoveFailure& failure) {
  failure = MoveFailure::kNone;
  walk::Place from_place, to_place;
  int error = 0;
  if (std::string why = ReachEnds(from_path, to_path, from_place, to_place, error); !why.empty()) {
    failure = error == EXDEV ? MoveFailure::kCrossDevice : MoveFailure::kOther;
    return why;
  }
  const At from{from_place, from_path}, to{to_place, to_path};
  if (RenameNoReplace(from, to) == 0) return {};
  if (errno != EINVAL) {
    failure = errno == EXDEV ? MoveFailure::kCrossDevice : MoveFailure::kOther;
    return ErrnoText();
  }
  // The file itself, whatever becomes of its names.
  struct stat file {};
  const bool known = LstatAt(from, file);
  // No such rename here (NFS): a link never replaces either.
  if (Link(from, to) != 0) {
    failure = errno == EXDEV ? MoveFailure::kCrossDevice
              : errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL
                  ? MoveFailure::kUnsupported
                  : MoveFailure::kOther;
    return ErrnoText();
  }
  if (Unlink(from) == 0) return {};
  const int unlink_errno = errno;
  // Taken away by another meanwhile: the new name is what is left of it
  // here. Told by the file's identity, since a share may serve a stale link
  // count (bindfs, for about a second) and both names would go.
  if (unlink_errno == ENOENT && known && IsFile(to, file) && NotFile(from, file)) return {};
  // Never left with two names; a new name that now leads to another's file
  // is theirs.
  if (!known || IsFile(to, file)) Unlink(to);
  failure = MoveFailure::kOther;
  return std::strerror(unlink_errno);
}

std::string MoveFileIntoOwnFolder(const std::string& from_path, const std::string& to_path,
                                  MoveFailure& failure) {
  failure = MoveFailure::kNone;
  walk::Place from_place, to_place;
  int error = 0;
  if (std::string why = ReachEnds(from_path, to_path, from_place, to_place, error); !why.empty()) {
    failure = MoveFailure::kOther;
    return why;
  }
  const At from{from_place, from_path}, to{to_place, to_path};
  if (RenameNoReplace(from, to) == 0) return {};
  if (errno == EINVAL) {
    // No such rename here (NFS): no one else makes a name in this folder, so
    // a name seen free stays free for the plain rename.
    struct stat st {};
    if (LstatAt(to, st))
      errno = EEXIST;
    else if (errno == ENOENT && ::renameat(from_place.folder(), from_place.at(), to_place.folder(),
                                           to_place.at()) == 0)
      return {};
  }
  failure = errno == EXDEV                      ? MoveFailure::kCrossDevice
            : errno == EPERM || errno == EACCES ? MoveFailure::kNotPermitted
                                                : MoveFailure::kOther;
  return ErrnoText();
}

bool FileIdentityOf(const std::string& path, FileIdentity& identity) {
  struct stat st {};
  if (!StatOf(path, false, st)) return false;
  const auto ns = [](const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
  };
  identity.device = st.st_dev;
  identity.inode = st.st_ino;
  identity.size = st.st_size;
  identity.modified_ns = ns(st.st_mtim);
  identity.changed_ns = ns(st.st_ctim);
  return true;
}

Bytes ReadRegularFileStart(const std::string& path, size_t limit, Links links) {
  FileOwner owner;
  return ReadRegularFileStart(path, limit, links, owner);
}

Bytes ReadRegularFileStart(const std::string& path, size_t limit, Links links, FileOwner& owner) {
  struct stat st {};
  const int fd = OpenRegularToRead(path, links, st, true);
  owner = {st.st_uid, st.st_mode, static_cast<unsigned long long>(st.st_dev)};
  return ReadOpened(path, fd, st, limit);
}

bool HasOtherNames(const std::string& path) {
  struct stat st {};
  return StatOf(path, false, st) && S_ISREG(st.st_mode) && st.st_nlink > 1;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return StatOf(a, false, sa) && StatOf(b, false, sb) && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool FileSystemOf(const std::string& path, unsigned long long& device) {
  struct stat st {};
  if (!StatOf(path, true, st)) return false;
  device = static_cast<unsigned long long>(st.st_dev);
  return true;
}

std::string FileSystemTypeOf(const std::string& path) {
  struct stat st {};
  if (!StatOf(path, true, st)) return {};
  // A line of mountinfo: "id parent major:minor root point options ... -
  // type source options".
  const std::string device =
      " " + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)) + " ";
  // The kernel's own file: no link of anyone's stands in /proc.
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find(device);
    const size_t dash = line.find(" - ");
    if (at == std::string::npos || dash == std::string::npos || at > dash) continue;
    const size_t start = dash + 3;
    return line.substr(start, line.find(' ', start) - start);
  }
  return {};
}

bool ListFolders(const std::string& folder, std::vector<std::string>& names, std::string& why) {
  std::vector<std::string> files;
  return ListFolders(folder, names, files, why);
}

bool ListFolders(const std::string& folder, std::vector<std::string>& names,
                 std::vector<std::string>& files, std::string& why) {
  std::vector<std::string> others;
  return ListFolders(folder, names, files, others, why);
}

bool ListFolders(const std::string& folder, std::vector<std::string>& names,
                 std::vector<std::string>& files, std::vector<std::string>& others,
                 std::string& why) {
  names.clear();
  files.clear();
  others.clear();
  const int error = ForEachEntry(
      folder,
      [&](std::string name, const struct stat& st) {
        if (S_ISDIR(st.st_mode))
          names.push_back(std::move(name));
        else if (S_ISREG(st.st_mode))
          files.push_back(std::move(name));
        else
          others.push_back(std::move(name));
      },
      why);
  for (std::vector<std::string>* list : {&names, &files, &others}) {
    if (error != 0) list->clear();
    std::sort(list->begin(), list->end());
  }
  return error == 0;
}

std::vector<std::string> ListFolders(const std::string& folder) {
  std::vector<std::string> names;
  std::string why;
  ListFolders(folder, names, why);
  return names;
}

std::string FileOwnerName(const std::string& path) {
  struct stat st {};
  if (!StatOf(path, false, st)) return {};
  return walk::UserName(st.st_uid);
}

bool FileOwnerOf(const std::string& path, FileOwner& owner) {
  struct stat st {};
  if (!StatOf(path, false, st)) return false;
  owner = {st.st_uid, st.st_mode, static_cast<unsigned long long>(st.st_dev)};
  return true;
}

bool FolderWritableByItsGroupAlone(const std::string& path, std::string& group_name, bool& member) {
  const walk::Place place = walk::Locate(path, false);
  if (!place) return false;
  // The mode, the group and the access list of one folder, opened.
  const int fd =
      ::openat(place.folder(), place.at(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const ScopeGuard close_fd([fd] { ::close(fd); });
  struct stat st {};
  if (::fstat(fd, &st) != 0 || (st.st_mode & S_IWGRP) == 0 || (st.st_mode & S_IWOTH) != 0)
    return false;
  // Any list beyond the mode may give write to others: unknown.
  if (::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0 ||
      (errno != ENODATA && errno != ENOTSUP))
    return false;
  struct group entry {};
  struct group* found = nullptr;
  char buffer[4096];
  group_name =
      ::getgrgid_r(st.st_gid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr
          ? found->gr_name
          : std::to_string(st.st_gid);
  member = ::getegid() == st.st_gid;
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(count > 0 ? count : 0);
  if (count > 0 && ::getgroups(count, groups.data()) == count)
    member = member || std::find(groups.begin(), groups.end(), st.st_gid) != groups.end();
  return true;
}

bool CanChangeFolder(const std::string& folder) {
  std::string why;
  return CanChangeFolder(folder, why);
}

namespace {

// Whether this process may do `access` (access(2)'s bits) on the folder,
// with the system's reason in `why` when it may not.
bool MayAccessFolder(const std::string& folder, int access, std::string& why) {
  const walk::Place place = walk::Locate(folder, true);
  if (!place) {
    why = place.why();
    return false;
  }
  if (::faccessat(place.folder(), place.at(), access, AT_EACCESS) == 0) return true;
  why = ErrnoText();
  return false;
}

}  // namespace

bool CanChangeFolder(const std::string& folder, std::string& why) {
  return MayAccessFolder(folder, W_OK | X_OK, why);
}

bool CanReadFolder(const std::string& folder, std::string& why) {
  return MayAccessFolder(folder, R_OK | X_OK, why);
}

bool CanOpenFile(const std::string& path, bool write, std::string& why) {
  const walk::Place place = walk::Locate(path, true);
  if (!place) {
    why = place.why();
    return false;
  }
  // Opened for real: access lists and mounts count as much as the bits.
  const int fd = ::openat(place.folder(), place.at(),
                          (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    why = ErrnoText();
    return false;
  }
  ::close(fd);
  return true;
}

namespace {

// Of the calling thread: capabilities are per thread.
bool HoldsFowner() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  return ::syscall(SYS_capget, &header, data) == 0 && (data[0].effective & (1u << CAP_FOWNER)) != 0;
}

}  // namespace

bool CanMoveOthersFiles(const std::string& folder) {
  struct stat st {};
  if (!StatOf(folder, true, st) || (st.st_mode & S_ISVTX) == 0) return true;
  return st.st_uid == ::geteuid() || HoldsFowner();
}

bool RemoveEmptyFolder(const std::string& folder) {
  const walk::Place place = walk::Locate(folder, false);
  if (!place || place.name().empty()) return false;
  walk::Forget(place.shown());
  return ::unlinkat(place.folder(), place.at(), AT_REMOVEDIR) == 0;
}

bool SyncFolder(const std::string& folder) { return SyncFolderError(folder) == 0; }

int SyncFolderError(const std::string& folder) {
  walk::Place place;
  const int fd = walk::OpenFolderToSync(folder, place);
  if (fd < 0) return place ? errno : place.error();
  const int error = walk::SyncOpenFolder(fd, ExcludeTrailingSlash(folder));
  ::close(fd);
  return error;
}

namespace {
std::string& ProgramFileOverride() {
  static std::string path;
  return path;
}
}  // namespace

void SetProgramFileName(std::string path) { ProgramFileOverride() = std::move(path); }

std::string ProgramFileName() {
  if (!ProgramFileOverride().empty()) return ProgramFileOverride();
  std::error_code ec;
  // The kernel's own link to the running file, in /proc.
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string ProgramFolder() { return ExtractFileDir(ProgramFileName()); }

std::string ExcludeTrailingSlash(std::string_view path) {
  std::string r(path);
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

std::string PathJoin(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (name.empty()) return std::string(folder);
  std::string r = ExcludeTrailingSlash(folder);
  if (r != "/") r += '/';
  size_t start = name.find_first_not_of('/');
  if (start != std::string_view::npos) r.append(name.substr(start));
  return r;
}

void NarrowToOwner(const std::string& path) {
  const walk::Place place = walk::Locate(path, true);
  if (!place) return;
  struct stat st {};
  if (!StatAt(place, st)) return;
  // Already so, it is not asked again: each ask is a call on a share.
  if (S_ISLNK(st.st_mode) || (st.st_mode & 07777) == (S_IRUSR | S_IWUSR)) return;
  ::fchmodat(place.folder(), place.at(), S_IRUSR | S_IWUSR, 0);
}

std::string IncludeTrailingSlash(std::string_view path) {
  std::string r(path);
  if (!r.empty() && r.back() != '/') r += '/';
  return r;
}

std::string ExtractFileName(std::string_view path) {
  size_t p = path.rfind('/');
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string ExtractFileDir(std::string_view path) {
  size_t p = path.rfind('/');
  if (p == std::string_view::npos) return "";
  return std::string(p == 0 ? path.substr(0, 1) : path.substr(0, p));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return std::string(path) + std::string(ext);
  return std::string(path.substr(0, dot)) + std::string(ext);
}

bool IsValidUtf8(std::string_view b) {
  size_t i = 0;
  while (i < b.size()) {
    unsigned char c = static_cast<unsigned char>(b[i]);
    size_t n = c < 0x80             ? 1
               : (c & 0xE0) == 0xC0 ? 2
               : (c & 0xF0) == 0xE0 ? 3
               : (c & 0xF8) == 0xF0 ? 4
                                    : 0;
    if (n == 0 || i + n > b.size() || (n == 2 && c < 0xC2)) return false;
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      unsigned char cc = static_cast<unsigned char>(b[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

std::string_view WithoutUtf8Bom(std::string_view bytes) {
  return bytes.substr(0, 3) == "\xEF\xBB\xBF" ? bytes.substr(3) : bytes;
}

std::string DecodeTextFile(std::string_view bytes) {
  if (const std::string_view text = WithoutUtf8Bom(bytes); text.size() != bytes.size())
    return std::string(text);
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Windows1252ToUtf8(bytes);
}

int FileIdentityError(const std::string& path, FileIdentity& identity, Links links) {
  const walk::Place place = walk::Locate(path, links == Links::kFollowed);
  if (!place) return place.error();
  struct stat st {};
  if (!StatAt(place, st)) return errno;
  const auto ns = [](const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
  };
  identity = {st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
  return 0;
}

int AccessError(const std::string& path, int access, std::string& why) {
  const walk::Place place = walk::Locate(path, true);
  if (!place) {
    why = place.why();
    return place.error();
  }
  if (::faccessat(place.folder(), place.at(), access, AT_EACCESS) == 0) return 0;
  const int error = errno;
  why = std::strerror(error);
  return error;
}

std::string RealFolderPath(const std::string& path) {
  walk::Place place;
  const int fd = walk::OpenFolder(path, place);
  if (fd < 0) return {};
  // The kernel's name of the folder opened: /proc is its own.
  std::error_code ec;
  const fs::path real = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  ::close(fd);
  return ec ? std::string() : real.string();
}

std::string FileErrorReason(const EFileError& error) {
  const std::string text = error.what();
  const size_t after = text.find("\": ");
  return after == std::string::npos ? text : text.substr(after + 3);
}

namespace {

AsideNameSource& TestAsideNameSource() {
  static AsideNameSource source;
  return source;
}

// `size` bytes from the kernel's random source into `out`; the errno when
// it fails.
int KernelRandomBytes(unsigned char* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::getrandom(out + done, size - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

std::string AsideNamePart(std::string& why, int& error) {
  if (const AsideNameSource& source = TestAsideNameSource()) return source(why, error);
  unsigned char bytes[16];
  if (const int e = KernelRandomBytes(bytes, sizeof bytes); e != 0) {
    error = e;
    why = std::string("não foi possível obter do sistema números aleatórios para o novo nome (") +
          std::strerror(e) + ")";
    return {};
  }
  return LowerCase(
      BytesToHex(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes)));
}

void SetAsideNameSource(AsideNameSource source) { TestAsideNameSource() = std::move(source); }

std::string MoveAsideUnderFreshName(const std::string& folder, const std::string& prefix,
                                    std::string& moved_to, int& error) {
  // Names tried before the move is taken for failed.
  constexpr int kNames = 8;
  const walk::Place place = walk::Locate(folder, false);
  if (!place) {
    error = place.error();
    return place.why();
  }
  std::string name;
  error = EEXIST;
  for (int i = 0; i < kNames && (error == EEXIST || error == ENOTEMPTY); ++i) {
    std::string why;
    int failed = 0;
    const std::string part = AsideNamePart(why, failed);
    // Never a name others could foretell in its place.
    if (part.empty()) {
      error = failed != 0 ? failed : EIO;
      return why.empty() ? std::strerror(error) : why;
    }
    name = prefix + "-" + part;
    int r = ::renameat2(place.folder(), place.at(), place.folder(), name.c_str(), RENAME_NOREPLACE);
    // A share that cannot keep from replacing: the name is new all the same.
    if (r != 0 && (errno == EINVAL || errno == ENOSYS))
      r = ::renameat(place.folder(), place.at(), place.folder(), name.c_str());
    error = r == 0 ? 0 : errno;
  }
  if (error != 0) return std::strerror(error);
  walk::Forget(place.shown());
  // Another user's folder may not open for the program: the holding
  // folder's entries then tell where it is.
  if (const int fd =
          ::openat(place.folder(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  moved_to = PathJoin(ExtractFileDir(folder), name);
  return {};
}

}  // namespace vorn
