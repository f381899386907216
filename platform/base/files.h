#ifndef VORN_PLATFORM_BASE_FILES_H_
#define VORN_PLATFORM_BASE_FILES_H_

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/exception.h"
#include "platform/base/recorded_folder.h"
#include "platform/base/text.h"
#include "platform/base/trust.h"

namespace vorn {

// A file or folder that cannot be read, written or created. ErrorNumber is
// the system's error (errno) where the failure gave one, else 0.
// LeftBehind names the temporary file of a write that failed and could not
// be removed either (a share gone in the middle of it), else is empty.
class EFileError : public Exception {
 public:
  using Exception::Exception;
  EFileError(const std::string& message, int error_number, std::string left_behind = {})
      : Exception(message), error_number_(error_number), left_behind_(std::move(left_behind)) {}
  const char* ClassName() const override { return "EFileError"; }
  int ErrorNumber() const { return error_number_; }
  const std::string& LeftBehind() const { return left_behind_; }

 private:
  int error_number_ = 0;
  std::string left_behind_;
};

// A file WriteFileBytes could not put in place of the one at its path for
// want of permission (another owner's file in a folder with the sticky bit,
// an attribute, an access list): the file there stays as it was.
class EFileNotReplaced : public EFileError {
 public:
  using EFileError::EFileError;
  const char* ClassName() const override { return "EFileNotReplaced"; }
};

// A path that is no regular file itself where only one may be read: a link
// of any kind where links are not followed, a folder, a FIFO, a device.
class EFileNotRegular : public EFileError {
 public:
  using EFileError::EFileError;
  const char* ClassName() const override { return "EFileNotRegular"; }
};

// A symbolic link on a path that a user other than root or the program's
// own made (in a folder others may write, anyone can put one): no operation
// follows it, whatever it leads to. ErrorNumber() is ELOOP; the message
// names the link and its owner.
class EForeignLink : public EFileError {
 public:
  using EFileError::EFileError;
  const char* ClassName() const override { return "EForeignLink"; }
};

// What a file error says after the path its message starts with ("Não foi
// possível ... \"path\": <this>"): the reason, another user's link named
// there, for a message that names the file its own way.
std::string FileErrorReason(const EFileError& error);

// Every operation here that names a path walks it one folder at a time and
// follows a symbolic link on the way only when root or the program's user
// made it (an administrator's): another's fails as EForeignLink would say,
// and the operation itself never goes through it (no check and then a use
// of the path). Bool and error-number answers give ELOOP for it.
// Empty when `path` crosses no such link; else why (the link, its owner).
// A part of the path that is not there ends the look.
std::string ForeignLinkOnPath(const std::string& path);
// Who owns a file, and whether only the program could have written it, is
// told by trust.h.

// One step of the program's work on files (one save, one pass's look at
// its folders, one claim's move), from its making to the end of the scope
// that holds it, on the thread that made it.
// What it keeps: each folder its walks opened (an O_PATH descriptor, and
// one more for a folder synced), each trusted link they read and each
// entry they found to be no folder, by the path walked. The walks within
// it take them from there, so a share is asked once per folder rather
// than from "/" at every call.
// For how long: until it ends, when all of it is closed: the next step
// finds a share mounted again, or a folder moved, as a path would. A step
// spans no wait (a web service, a database), so that a remount meanwhile
// is seen.
// What it costs: one or two descriptors for each folder it reached, held
// to its end. A step that looks at folders by the thousand (the folders of
// gone runs) looks at each in a part of its own (kPart): else it would
// hold as many, and once the process's limit is reached (EMFILE) every
// listing, read and open after fails.
// Nesting: a step made while another lives on the thread joins it, keeping
// nothing of its own and closing nothing at its end (a helper's, such as
// ForceDirectories's, within a save's). A part, made with kPart, takes
// what the step around it keeps and closes at its end what was opened
// within it, the step's own staying open; with no step around it, it is
// a step of its own.
class WalkStep {
 public:
  enum Part { kPart };
  WalkStep();
  explicit WalkStep(Part);
  ~WalkStep();
  WalkStep(const WalkStep&) = delete;
  WalkStep& operator=(const WalkStep&) = delete;

 private:
  bool outermost_ = false;
  bool part_ = false;
  size_t mark_ = 0;
};

// How a listing or a read takes a symbolic link: as what it leads to, or as
// the link itself, which is no regular file.
enum class Links { kFollowed, kNotFollowed };

bool FileExists(const std::string& path);       // a regular file
bool DirectoryExists(const std::string& path);  // a folder
// What the entry at `path` is itself, a link not followed: kNone when there
// is none or it cannot be told, kOther for a FIFO, a socket or a device.
enum class EntryKind { kNone, kRegular, kFolder, kLink, kOther };
EntryKind EntryKindOf(const std::string& path);
// Whether the system's error `error` says only that the file system does
// not answer for now (a share away: EIO, EHOSTDOWN, ENOTCONN, ETIMEDOUT,
// ESTALE...), nothing about permission, room or existence.
bool IsUnreachableError(int error);
// Whether the folder `path`, or else the nearest of its parents that is
// there, does not answer when opened (IsUnreachableError), with the system's
// reason in `why` when so. A refusal (EACCES) or a file there answers.
bool IsUnreachable(const std::string& path, std::string& why);
// Why a failed file operation on `folder` (a write, a folder made) waits for
// the file system rather than failing for good: the system's words when the
// failure itself (an EFileError's number) or the folder (IsUnreachable) says
// that it does not answer, or NotAsRecorded's when the folder lies in a
// RecordedFolder that is not there as it was; empty when it refuses
// (permission, room, a file system made read only, a name that is not
// there).
std::string WhyUnreachable(const std::exception& failure, const std::string& folder);

// Creates the folder and every missing parent, each made durable (the
// folder holding it synced); true when it exists after and every folder
// made is confirmed. Nothing is synced when nothing was missing.
bool ForceDirectories(const std::string& path);
// The same, with the reason in `why` when it is not there after, or a folder
// made could not be confirmed.
bool ForceDirectories(const std::string& path, std::string& why);
// The same, with the system's error number in `error` too (ENOMEDIUM for a
// recorded folder not there as it was): a failure is judged by it, never by
// a later look at a folder that may be back by then.
bool ForceDirectories(const std::string& path, std::string& why, int& error);

// Names (not paths) of the regular files of `folder` whose names match
// `mask` ("*" any run, "?" one character, letters compared without regard
// to case), sorted by name. A missing folder gives an empty list, and so
// does one that cannot be listed: where that matters, use the form below.
std::vector<std::string> ListFiles(const std::string& folder, std::string_view mask,
                                   Links links = Links::kFollowed);
// Names of the entries of `folder` matching `mask` that are not regular
// files (folders, FIFOs, sockets, devices, dangling links; with kNotFollowed
// every link), sorted by name.
std::vector<std::string> ListNonRegular(const std::string& folder, std::string_view mask,
                                        Links links = Links::kFollowed);
// The same, a failure told from an empty folder: false, with the system's
// reason in `why`, when `folder` could not be listed whole (no descriptor
// left, a share that does not answer, a refusal); `names` is then no
// listing. A missing folder lists empty.
bool ListFiles(const std::string& folder, std::string_view mask, Links links,
               std::vector<std::string>& names, std::string& why);
bool ListNonRegular(const std::string& folder, std::string_view mask, Links links,
                    std::vector<std::string>& names, std::string& why);
// Both of the above from one listing (on a share, half the calls): the
// regular files in `files`, the rest in `others`.
bool ListFilesAndNonRegular(const std::string& folder, std::string_view mask, Links links,
                            std::vector<std::string>& files, std::vector<std::string>& others,
                            std::string& why);
// The "*"/"?" mask test used by ListFiles.
bool MatchesMask(std::string_view name, std::string_view mask);

// Reads open only a regular file, never blocking (a FIFO, a device or a
// socket raises EFileNotRegular).
// The whole file as bytes; raises EFileError when it cannot be read.
Bytes ReadFileBytes(const std::string& path);
// At most the first `limit` bytes of the file, for a file that may be of any
// size; the memory taken is by what the file holds, not by `limit`. Raises
// EFileError when it cannot be read.
Bytes ReadFileStart(const std::string& path, size_t limit);
// The same, with who owns the file read, told by the file opened.
Bytes ReadFileStart(const std::string& path, size_t limit, FileOwner& owner);
// ReadFileStart for a path anyone may have made anything: only a regular
// file is opened (with kNotFollowed, never through a link), so that a FIFO
// never blocks the reader and a device is never read. Raises EFileNotRegular
// for anything else, and EFileError with the system's reason when it cannot
// be opened or read.
Bytes ReadRegularFileStart(const std::string& path, size_t limit, Links links);
// The same, with who owns the file read, told by the file opened.
Bytes ReadRegularFileStart(const std::string& path, size_t limit, Links links, FileOwner& owner);
// The permissions WriteFileBytes gives the file it writes. "As the system
// gives" is what a file made with mode 0666 gets: less the umask, or as the
// folder's default access list says.
// Never set-id, and never taken from a file another user made or from
// where a link leads.
enum class FileMode {
  kKeep,       // an existing file's permission bits (another user's with no
               // write for group or others); a new one as the system gives
  kOwnerOnly,  // 0600 whatever it was before: files that hold secrets
  kAsNew,      // as the system gives, in place of an existing file too
  kOwn,        // the program's own records: 0644 less the umask, whatever
               // was there (never writable by group or others)
};
// Replaces the file's content with `data`. The data goes to a temporary file
// in the same folder that then takes the file's place, so a failure never
// leaves a half-written file. The file's permissions afterwards are as
// `mode` says.
// Raises EFileError on failure, with the system's error; EFileNotReplaced
// when a file at `path` could not be replaced for want of permission.
void WriteFileBytes(const std::string& path, std::string_view data,
                    FileMode mode = FileMode::kKeep);
// WriteFileBytes of the parts one after the other, never joined in memory.
void WriteFileParts(const std::string& path, std::initializer_list<std::string_view> parts,
                    FileMode mode = FileMode::kKeep);
// An attribute that keeps a file from being replaced or removed, by root
// too, until it is taken off.
enum class LockingAttribute {
  kNone,        // neither, or it cannot be read
  kImmutable,   // chattr +i
  kAppendOnly,  // chattr +a
};
// The one the file at `path` has (not following a link).
LockingAttribute LockingAttributeOf(const std::string& path);
// True when the file is gone afterwards.
bool DeleteFile(const std::string& path);
// Removes the file (or link) at `path`: 0 when it is gone after, else the
// system's error (errno), which tells a file system that does not answer
// from one that refuses.
int DeleteFileError(const std::string& path);
// Moves `from` to `to`, never over an existing `to`. Empty on success, else
// the system's reason. A rename that never replaces where the file system
// has one; elsewhere (NFS, some FUSE file systems) a hard link at `to`, which
// never replaces either, then `from` removed. Cut between the two (a kill, a
// power loss), the file has both names: see HasOtherNames. Should `from`
// be gone meanwhile (another removed or moved it), the move is done when `to`
// still leads to the file, told by its identity and never by its link count,
// which a share may serve stale; when `from` cannot be removed otherwise, `to`
// goes again, unless it now leads to another file.
std::string MoveFileNoReplace(const std::string& from, const std::string& to);
enum class MoveFailure {
  kNone,
  kCrossDevice,   // another mount: no rename or link gets there
  kUnsupported,   // the file system has neither a no-replace rename nor links
  kNotPermitted,  // refused for want of permission (an attribute, an access list)
  kOther,
};
// The same, telling why it failed.
std::string MoveFileNoReplace(const std::string& from, const std::string& to, MoveFailure& failure);
// Moves `from` to `to`, a name in a folder where only this process makes
// names (a run's own folder), never over an existing `to`. A rename that
// never replaces where the file system has one; elsewhere (NFS, some FUSE
// file systems) a plain rename once `to` is seen free, which no one else can
// take meanwhile. No link is made: a file of another user moves where a link
// to it is refused, and a cut leaves it with one name. Fails as
// MoveFileNoReplace does, never for want of links.
std::string MoveFileIntoOwnFolder(const std::string& from, const std::string& to,
                                  MoveFailure& failure);
std::string MoveFileIntoOwnFolder(const std::string& from, const std::string& to);
// The calls a move is made of; the system's when a member is empty. Tests
// put in others to act as a file system that lacks one.
struct MoveCalls {
  std::function<int(const char*from, const char*to)> rename_no_replace, link;
};
void SetMoveCalls(MoveCalls calls);
// True when `path` is a file that has another name too (a hard link).
bool HasOtherNames(const std::string& path);
// One state of a file: the file itself (device and inode), its size and its
// times. Two reads that give equal ones saw the file unchanged in between.
struct FileIdentity {
  unsigned long long device = 0, inode = 0;
  long long size = 0, modified_ns = 0, changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of the file at `path` (not following a link); false when it
// cannot be read.
bool FileIdentityOf(const std::string& path, FileIdentity& identity);
// True when both names lead to one and the same file.
bool SameFile(const std::string& a, const std::string& b);
// The file system `path` lies on (its device number); false when it cannot
// be read.
bool FileSystemOf(const std::string& path, unsigned long long& device);
// The kind of the file system `path` lies on as the system names it ("ext4",
// "nfs4", "fuse.sshfs"); empty when it cannot be told.
std::string FileSystemTypeOf(const std::string& path);
// The name of the user who owns `path` (not following a link), or its number
// when the system has no name for it; empty when it cannot be read.
std::string FileOwnerName(const std::string& path);
// Who owns the entry at `path` itself (a link last not followed), for one
// that cannot be opened (another's file of mode 0600, a folder); false
// when it cannot be told.
bool FileOwnerOf(const std::string& path, FileOwner& owner);
// Of the folder at `path` (a link last not followed): whether only its
// owner and its group may write it, the group may, others may not, and no
// access list names anyone else (its group's bits would show the list's
// mask). Then `group_name` is the group's name (its number where the
// system has none) and `member` whether this process is in that group.
// False otherwise, or when it cannot be told.
bool FolderWritableByItsGroupAlone(const std::string& path, std::string& group_name, bool& member);
// Whether `name` is one WriteFileBytes gives its temporary file: one that
// outlives its writer only when the writer was killed.
bool IsTemporaryFileName(std::string_view name);
// Whether this process may add and remove entries of `folder` (its
// permissions, a read-only mount).
bool CanChangeFolder(const std::string& folder);
// The same, with the system's reason in `why` when it may not.
bool CanChangeFolder(const std::string& folder, std::string& why);
// Whether this process may list `folder` and open its entries, with the
// system's reason in `why` when it may not.
bool CanReadFolder(const std::string& folder, std::string& why);
// Whether this process may open the file at `path` for reading, or for
// reading and writing with `write`, with the system's reason in `why` when it
// may not.
bool CanOpenFile(const std::string& path, bool write, std::string& why);
// Whether this process may move another owner's file out of `folder`, one
// it may change: not out of a folder with the sticky bit that is not its
// own, unless it holds CAP_FOWNER (root does). True when the folder cannot
// be read: CanChangeFolder tells of that.
bool CanMoveOthersFiles(const std::string& folder);
// Names of the sub-folders of `folder` (no links), sorted. A missing folder
// gives an empty list, and so does one that cannot be listed.
std::vector<std::string> ListFolders(const std::string& folder);
// The same, a failure told from an empty folder as ListFiles tells it.
bool ListFolders(const std::string& folder, std::vector<std::string>& names, std::string& why);
// The same, with the regular files (links not followed) in `files`, from
// the one listing.
bool ListFolders(const std::string& folder, std::vector<std::string>& names,
                 std::vector<std::string>& files, std::string& why);
// The same, with every other entry (links, FIFOs, sockets, devices) in
// `others`.
bool ListFolders(const std::string& folder, std::vector<std::string>& names,
                 std::vector<std::string>& files, std::vector<std::string>& others,
                 std::string& why);
// Removes `folder` when it is empty; false otherwise.
bool RemoveEmptyFolder(const std::string& folder);
// Moves the folder at `folder` (never followed) aside in the folder that
// holds it, to `prefix`, "-" and a random part (AsideNamePart), a new name
// each time, so that nothing can stand there beforehand, trying another
// while something does; the moved folder is synced there where it may be
// opened. Syncing the holding folder is the caller's. Empty with
// `moved_to` set, or the system's reason with `error` its errno.
std::string MoveAsideUnderFreshName(const std::string& folder, const std::string& prefix,
                                    std::string& moved_to, int& error);
// The random part of the next name MoveAsideUnderFreshName tries: 32 hex
// digits (128 bits) from the kernel's random source, so that no name given
// before, by this run or another, tells the next. Empty when the source
// fails, with the reason in `why` and `error` its errno.
std::string AsideNamePart(std::string& why, int& error);
// Where tests take the random part from instead (an empty function restores
// the kernel's source).
using AsideNameSource = std::function<std::string(std::string& why, int& error)>;
void SetAsideNameSource(AsideNameSource source);
// Makes the entries of `folder` (files created, renamed or removed there)
// durable. False when the folder cannot be synced. A file system that does
// not sync folders (EINVAL, EBADF, ENOTSUP for a folder, as some FUSE and
// network file systems answer) is no failure: the sync is left out there,
// and the notice below says so once per file system.
bool SyncFolder(const std::string& folder);
// The same, with the system's error (errno) when the folder cannot be
// synced, 0 when it was.
int SyncFolderError(const std::string& folder);
// Where the program says that a file system does not sync folders; empty
// says nothing.
void SetFolderSyncNotice(std::function<void(const std::string& message)> notice);

// The running program's file (from /proc/self/exe) and its folder.
std::string ProgramFileName();
std::string ProgramFolder();
// Makes ProgramFileName (and so ProgramFolder) answer `path` from now on, for
// a program started on a folder other than its own; empty restores the
// running file. Call before anything reads them.
void SetProgramFileName(std::string path);

// Joins with exactly one "/" between the parts ("a/" + "b" gives "a/b");
// an empty part gives the other unchanged.
std::string PathJoin(std::string_view folder, std::string_view name);
// `path` with a "/" at its end; an empty path stays empty (no folder is not
// the root).
std::string IncludeTrailingSlash(std::string_view path);
// `path` without the "/" at its end; the root stays "/".
std::string ExcludeTrailingSlash(std::string_view path);
// Narrows an existing file to owner read and write; best effort, since a
// file the user cannot change still works.
void NarrowToOwner(const std::string& path);
std::string ExtractFileName(std::string_view path);  // after the last "/"
std::string ExtractFileDir(std::string_view path);   // before the last "/"
// Replaces the extension of the file name (dot included) by `ext`.
std::string ChangeFileExt(std::string_view path, std::string_view ext);

// Text files: a UTF-8 byte-order mark is dropped; text that is not valid
// UTF-8 is taken as Windows-1252, the code page of older files.
std::string DecodeTextFile(std::string_view bytes);
// The bytes after a UTF-8 byte-order mark, or all of them.
std::string_view WithoutUtf8Bom(std::string_view bytes);
bool IsValidUtf8(std::string_view bytes);

// FileIdentityOf with a link last followed, when it may be, with kFollowed:
// 0, or the system's error (ELOOP for another's link on the way).
int FileIdentityError(const std::string& path, FileIdentity& identity, Links links);
// Whether this process may do `access` (access(2)'s bits) on what `path`
// names, never opened: 0, or the system's error with its reason in `why`
// (ELOOP and the walk's words for another's link).
int AccessError(const std::string& path, int access, std::string& why);
// The folder `path` as the system names it, every link on the way resolved
// (those the walk follows); empty when it cannot be reached so.
std::string RealFolderPath(const std::string& path);

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_FILES_H_
