#ifndef VORN_PLATFORM_BASE_TRUST_H_
#define VORN_PLATFORM_BASE_TRUST_H_

// Whom the program takes a file or a link to be made by. Root and the
// program's own user are trusted everywhere; on a file system that maps
// users (a share mounted with uid=, NFS's root_squash), so is the user the
// program's own new files get there. That user is known only from a file
// this process made exclusively and holds open, never from what stands at
// a name after a folder is made or found made, never from a link: anyone
// who may write the folder holding a name can put their own there.

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace vorn {

// Who owns a file and how it may be written, as told by the file opened.
struct FileOwner {
  unsigned uid = 0;
  unsigned mode = 0;  // st_mode
  unsigned long long device = 0;
};

// Whether a link or file of that owner on that file system was made by
// root, the program's user, or the user its own files get there.
bool MadeByProgramOrRoot(const FileOwner& owner);

// MadeByProgramOrRoot for a file in `folder`: where the user the program's
// own files get on that file system is not known yet, a probe there
// (ProbeOwnFiles) asks it first.
bool MadeByProgramOrRootIn(const std::string& folder, const FileOwner& owner);

// Whether a file so owned can only have been written by the program's user
// or root: MadeByProgramOrRoot, and neither group nor others may write it.
bool WrittenByProgramOnly(const FileOwner& owner);

// Learns from the file open at `fd`, which this process has just made with
// O_CREAT | O_EXCL and never through a link, who the program's own files
// belong to on that file system. The one way that user is learned.
// `st` is what the open file is: false when it cannot be told.
bool OwnFileMade(int fd, struct stat& st);
void OwnFileMade(int fd);

// What the program's own new files get in `folder`: told by an empty file
// made exclusively there with mode 0600 (the owner only), held open, read
// and removed, its owner learned as OwnFileMade does. `made` holds its
// owner and the mode the file system shows for it: a mount that shows
// group or others' write there whatever the mode given lets others write
// the program's records. False with the system's reason in `why` when no
// file can be made there.
bool ProbeOwnFiles(const std::string& folder, FileOwner& made, std::string& why);

// Whether `name` is one ProbeOwnFiles gives its file: one that outlives the
// look only when the look was cut (a kill, a power loss).
bool IsOwnerProbeName(std::string_view name);

// Whether `made`, a file given mode 0600 by the program, shows write for
// group or others: the file system shows every file so.
bool OthersMayWriteOwnFiles(const FileOwner& made);

// Whether a file so owned is the program's own by its owner, and shows
// write for group or others only because ProbeOwnFiles found that the
// file system shows the program's own files so: the mount, not another
// user, lets others write it.
bool OpenedByTheMount(const FileOwner& owner);

// The name of the user the program runs as (its number where the system
// has none).
std::string ProgramUserName();

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_TRUST_H_
