/*
 * Implements a list of text lines indexed from zero, with name=value access where a line's name is
 * the text before its first '='. Names and whole lines compare without regard to case. Text puts
 * CRLF after every line, and SetText splits on CR, LF or CRLF. Files are read through
 * DecodeTextFile and written either as the text stands or converted to Windows-1252.
 */
#include "platform/base/string_list.h"

#include "platform/base/exception.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"

namespace vorn {

void TStringList::CheckIndex(int index, bool allow_end) const {
  // The end index is allowed only where allow_end is set: with Count 3, index 3 passes for Insert
  // and raises for Strings, SetStrings and Delete.
  if (index < 0 || index > Count() || (index == Count() && !allow_end))
    throw Exception("Índice de lista fora dos limites (" + std::to_string(index) + ")");
}

const std::string& TStringList::Strings(int index) const {
  CheckIndex(index);
  return lines_[static_cast<size_t>(index)];
}

void TStringList::SetStrings(int index, std::string line) {
  CheckIndex(index);
  lines_[static_cast<size_t>(index)] = std::move(line);
}

int TStringList::Add(std::string line) {
  lines_.push_back(std::move(line));
  return Count() - 1;
}

void TStringList::Insert(int index, std::string line) {
  CheckIndex(index, true);
  lines_.insert(lines_.begin() + index, std::move(line));
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  lines_.erase(lines_.begin() + index);
}

int TStringList::IndexOf(std::string_view line) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(lines_[static_cast<size_t>(i)], line)) return i;
  return -1;
}

std::string TStringList::Names(int index) const {
  const std::string& line = Strings(index);
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int index) const {
  const std::string& line = Strings(index);
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

int TStringList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& line = lines_[static_cast<size_t>(i)];
    size_t eq = line.find('=');
    if (eq != std::string::npos && SameText(std::string_view(line).substr(0, eq), name)) return i;
  }
  return -1;
}

std::string TStringList::Values(std::string_view name) const {
  int i = IndexOfName(name);
  // A missing name and a line with an empty value both give an empty string, so the two cannot be
  // told apart here.
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValues(std::string_view name, std::string_view value) {
  int i = IndexOfName(name);
  // An empty value removes the first line with that name rather than storing "name="; any later
  // line with the same name stays.
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string line = std::string(name) + "=" + std::string(value);
  if (i >= 0)
    lines_[static_cast<size_t>(i)] = std::move(line);
  else
    lines_.push_back(std::move(line));
}

std::string TStringList::Text() const {
  std::string r;
  for (const std::string& line : lines_) {
    r += line;
    r += "\r\n";
  }
  return r;
}

void TStringList::SetText(std::string_view text) {
  lines_.clear();
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines_.emplace_back(text.substr(start, i - start));
    // CR followed by LF ends one line, while a lone CR or LF also ends one: "a\r\r\nb" gives "a",
    // an empty line, and "b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Text after the last line break becomes a final line, so text ending in a break adds no empty
  // line.
  if (start < text.size()) lines_.emplace_back(text.substr(start));
}

void TStringList::LoadFromFile(const std::string& path) {
  SetText(DecodeTextFile(ReadFileBytes(path)));
}

void TStringList::SaveToFile(const std::string& path, bool windows1252) const {
  WriteFileBytes(path, windows1252 ? Utf8ToWindows1252(Text()) : Text());
}

}  // namespace vorn
