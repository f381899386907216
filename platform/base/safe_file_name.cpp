#include "platform/base/safe_file_name.h"

#include <filesystem>
#include <system_error>

#include "platform/base/files.h"

namespace vorn {
namespace fs = std::filesystem;

namespace {

// Absolute, symbolic links resolved, no trailing "/".
fs::path Resolved(const std::string& p, std::error_code& ec) {
  if (ec) return {};
  fs::path abs = fs::absolute(p, ec);
  if (ec) return {};
  // Only names to compare: nothing is opened by them, and the operation on
  // the path walks it.
  fs::path r = fs::weakly_canonical(abs, ec);
  if (!r.has_filename() && r.has_parent_path()) r = r.parent_path();
  return r;
}

}  // namespace

fs::path AbsoluteAsWritten(const std::string& path, std::error_code& ec) {
  fs::path r = fs::absolute(path, ec).lexically_normal();
  if (!r.has_filename() && r.has_parent_path()) r = r.parent_path();
  return r;
}

bool IsSafeFileNameChar(const char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
         c == '_' || c == '-';
}

std::string SanitizeFileName(std::string_view name) {
  std::string r;
  r.reserve(name.size());
  for (const char c : name) r += IsSafeFileNameChar(c) ? c : '_';
  if (r.empty() || r == "." || r == "..")
    throw EUnsafeFileName("Nome de arquivo inválido: \"" + std::string(name) + "\"");
  return r;
}

std::string SafePathInFolder(const std::string& folder, std::string_view name) {
  std::string safe = SanitizeFileName(name);
  std::string path = PathJoin(folder, safe);
  // The folder is left as named: an operation on the path walks it, and
  // follows only the links it may. A link in the name's place is the one
  // looked through, to where the folder leads too.
  if (EntryKindOf(path) != EntryKind::kLink) return path;
  std::error_code ec;
  fs::path base = Resolved(folder.empty() ? "." : folder, ec);
  fs::path full = Resolved(path, ec);
  if (ec && IsUnreachableError(ec.value())) {
    ec.clear();
    base = AbsoluteAsWritten(folder.empty() ? "." : folder, ec);
    full = AbsoluteAsWritten(path, ec);
  }
  if (ec || full.parent_path() != base)
    throw EUnsafeFileName("Nome de arquivo fora da pasta permitida: \"" + std::string(name) + "\"");
  return path;
}

}  // namespace vorn
