#ifndef VORN_PLATFORM_BASE_STRING_LIST_H_
#define VORN_PLATFORM_BASE_STRING_LIST_H_

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// An ordered list of text lines, also read as "name=value" lines: the name
// is the text before the first "=", the value the text after it, and names
// compare without regard to case (Latin-1 letters included). Index errors
// raise vorn::Exception.
class TStringList {
 public:
  TStringList() = default;

  int Count() const { return static_cast<int>(lines_.size()); }
  bool Empty() const { return lines_.empty(); }
  const std::string& Strings(int index) const;
  void SetStrings(int index, std::string line);
  const std::vector<std::string>& Lines() const { return lines_; }

  int Add(std::string line);  // returns the new line's index
  void Insert(int index, std::string line);
  void Delete(int index);
  void Clear() { lines_.clear(); }
  // Index of the first line equal to `line` ignoring case, -1 when none.
  int IndexOf(std::string_view line) const;

  // Name and value of a line; a line without "=" has an empty name.
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;
  // First line whose name is `name`, -1 when none.
  int IndexOfName(std::string_view name) const;
  // Value of the first line named `name`; empty when none.
  std::string Values(std::string_view name) const;
  // Replaces the first line named `name` or appends one; an empty value
  // deletes that line instead.
  void SetValues(std::string_view name, std::string_view value);

  // Every line followed by CR LF.
  std::string Text() const;
  // Replaces the lines by those of `text`, split at CR LF, LF or CR; a final
  // line break does not start another line.
  void SetText(std::string_view text);

  // Whole-file forms of Text and SetText. Loading takes UTF-8 (a byte-order
  // mark dropped) or, for text that is not valid UTF-8, Windows-1252; saving
  // writes UTF-8, or Windows-1252 ("?" for what it cannot hold) for files
  // that peers read in that code page. Failures raise EFileError.
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path, bool windows1252 = false) const;

 private:
  void CheckIndex(int index, bool allow_end = false) const;

  std::vector<std::string> lines_;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_STRING_LIST_H_
