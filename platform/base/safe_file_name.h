#ifndef VORN_PLATFORM_BASE_SAFE_FILE_NAME_H_
#define VORN_PLATFORM_BASE_SAFE_FILE_NAME_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/exception.h"

namespace vorn {

// A file name from outside that cannot be made safe.
class EUnsafeFileName : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EUnsafeFileName"; }
};

// The bytes a file name from outside keeps as they are: [0-9A-Za-z._-].
bool IsSafeFileNameChar(char c);

// Every file name taken from outside (a trigger, a database value, a
// web-service answer) passes here before it touches the disk: characters
// other than [0-9A-Za-z._-] become "_" (one per byte), and an empty result,
// "." and ".." are refused with EUnsafeFileName.
std::string SanitizeFileName(std::string_view name);

// `folder` joined with the sanitised `name`; a symbolic link in that place
// must lead directly inside `folder` (both resolved), else EUnsafeFileName.
// The folder's own path is not resolved: what works on the path follows
// only the links it may (see files.h).
std::string SafePathInFolder(const std::string& folder, std::string_view name);

// `path` made absolute and normal as written, its links never read: for a
// path on a folder that does not answer (a share away), where they cannot
// be. Without a trailing separator.
std::filesystem::path AbsoluteAsWritten(const std::string& path, std::error_code& ec);

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_SAFE_FILE_NAME_H_
