#ifndef VORN_PLATFORM_BASE_RECORDED_FOLDER_H_
#define VORN_PLATFORM_BASE_RECORDED_FOLDER_H_

#include <string>
#include <vector>

namespace vorn {

// Where a folder lies within its mount: how many folders up the root of
// its mount is (0 for the root itself). A share mounted again lies where it
// lay, whatever numbers its new mount gets; a mount point left empty lies
// deeper, in the file system beneath. 0 with `depth` set, else the system's
// error (errno) from opening the folder or a parent.
int PlaceOfFolder(const std::string& folder, int& depth);

// `path` made absolute from the working directory, with no empty or "."
// part and no "/" at its end: one form for "a//b/./c/" and "a/b/c". A ".."
// stays, since a link before it decides where it leads.
std::string LexicalPath(const std::string& path);

// A folder this run uses that may lie on a share (the program's folder, the
// save folder), recorded with where it lay within its mount, while the
// object lives. It is there as recorded while it is a folder at that place
// holding every entry the run keeps there (or, as Missing says, one that
// may be without them): a mount point left empty, a share back empty (an
// answer before its volume), or gone, is not the folder the run used, and
// nothing is made in it or beneath it, on the disk that would hide the
// files once the share is back. ForceDirectories fails and WriteFileBytes
// raises, and WhyUnreachable takes either for a folder that does not
// answer, so that what waits for a share waits for it. A share mounted
// again is the folder back at once, whatever its new device.
class RecordedFolder {
 public:
  // What the folder at its place without one of the entries the run keeps
  // there is.
  enum class Missing {
    // A share that answered before its volume ("XML" of the program's
    // folder, which holds the claims): waited for.
    kWaited,
    // Moved away or never made (a month's folder put in an archive): made
    // again by what needs it, in the very folder recorded or in one holding
    // other entries. An empty folder that may be a share before its volume
    // is waited for, saying what the office may do.
    kMadeAgain,
  };
  // Records nothing for a path that is no folder now. `kept` names entries
  // beneath the folder that the run keeps there. The folder is known as
  // given and as its links lead now: a path in either form lies in it.
  explicit RecordedFolder(const std::string& folder, std::vector<std::string> kept = {},
                          Missing missing = Missing::kWaited);
  ~RecordedFolder();
  RecordedFolder(const RecordedFolder&) = delete;
  RecordedFolder& operator=(const RecordedFolder&) = delete;
};

// Empty while `path` lies in no RecordedFolder, or the deepest one it lies
// in is there as recorded; else why not.
std::string NotAsRecorded(const std::string& path);

// Empty when `folder` is a folder at `depth` (PlaceOfFolder) that holds each
// of `kept`, or cannot be looked at for another reason than its absence (a
// share that does not answer, a refusal: left to the operation); else why
// not, naming `folder`.
std::string NotThereAt(const std::string& folder, int depth,
                       const std::vector<std::string>& kept = {});

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_RECORDED_FOLDER_H_
