/*
 * Keeps an INI file in memory as parsed lines: the lines before the first section, then sections
 * holding key lines and raw lines, with a folded-name index into the sections. Every read goes
 * through BeforeRead and every change ends with AfterChange. TIniFile uses these to reread the
 * file when its stamp changes and to write it back at once. Section and key names compare with
 * SameText. The text written back keeps comments, blank lines and other non-key lines as they were
 * read.
 */
#include "platform/base/ini_file.h"

#include <cerrno>
#include <climits>
#include <utility>

#include "platform/base/files.h"
#include "platform/base/number_format.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

// The name with the letters SameText folds folded; names SameText calls equal
// fold to the same key.
std::string FoldedName(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const size_t start = i;
    char32_t c = Utf8Next(name, i);
    // Where Utf8Next yields U+FFFD, the source bytes are copied as they stand, so different
    // undecodable bytes keep different keys.
    if (c == 0xFFFD) {
      key.append(name.substr(start, i - start));
      continue;
    }
    if (c >= 'A' && c <= 'Z') c += 32;
    // Latin-1 capitals À to Þ map to their small letters 32 above; 0xD7 is the multiplication
    // sign, which has no case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) c += 32;
    AppendUtf8(key, c);
  }
  return key;
}

// What tells one state of a file from another: a rewrite replaces the file
// (a new inode) or changes its size or times. Nothing when it cannot be told.
std::optional<std::array<int64_t, 7>> FileStamp(const std::string& path) {
  // Looked at as LoadFile reads it: through the walk, a trusted link last
  // followed.
  FileIdentity id;
  if (const int error = FileIdentityError(path, id, Links::kFollowed); error != 0) {
    // A missing file, or a path through a non-folder, gets a stamp of its own, so it is not reread
    // until it appears. Any other failure gives no stamp, which forces a read.
    if (error == ENOENT || error == ENOTDIR) return std::array<int64_t, 7>{};
    return std::nullopt;
  }
  // Times are split into seconds and nanoseconds: 1500000000 ns becomes 1 and 500000000.
  return std::array<int64_t, 7>{
      static_cast<int64_t>(id.device), static_cast<int64_t>(id.inode), id.size,
      id.modified_ns / 1000000000LL,   id.modified_ns % 1000000000LL,  id.changed_ns / 1000000000LL,
      id.changed_ns % 1000000000LL};
}

}  // namespace

TCustomIniFile::TCustomIniFile(std::string file_name, bool owner_only)
    : file_name_(std::move(file_name)), owner_only_(owner_only) {}

void TCustomIniFile::LoadFile() const {
  // Read at once, with no look first (a call more on a share): what is no
  // regular file there reads as none, as a missing file does.
  Bytes bytes;
  try {
    bytes = ReadFileBytes(file_name_);
  } catch (const EForeignLink&) {
  } catch (const EFileNotRegular&) {
  } catch (const EFileError& e) {
    const int error = e.ErrorNumber();
    // A missing file, a non-folder on the path or a folder reads as an empty file; any other error
    // propagates.
    if (error != ENOENT && error != ENOTDIR && error != EISDIR) throw;
  }
  Parse(bytes.empty() ? std::string() : DecodeTextFile(bytes));
}

void TCustomIniFile::Parse(std::string_view text) const {
  // All state is rebuilt from scratch, so a second parse never mixes with the first.
  head_.clear();
  sections_.clear();
  index_.clear();
  TStringList lines;
  lines.SetText(text);
  Section* current = nullptr;
  for (const std::string& line : lines.Lines()) {
    std::string t = Trim(line);
    // A header's name runs from after '[' to the first ']', or to the end when there is none, and
    // is trimmed. Text after ']' is not kept, since Serialize writes "[name]".
    if (!t.empty() && t[0] == '[') {
      size_t close = t.find(']');
      std::string name = Trim(std::string_view(t).substr(
          1, close == std::string::npos ? std::string::npos : close - 1));
      // A repeated header continues the section already found, so its keys join that one's.
      // current is taken again after AddSection because growing sections_ can move the sections.
      current = const_cast<Section*>(FindSection(name));
      if (!current) {
        AddSection(std::move(name));
        current = &sections_.back();
      }
      continue;
    }
    Line l;
    size_t eq = t.find('=');
    // Only inside a section does a line with '=' that does not start with ';' become a key,
    // trimmed on both sides; every other line is kept raw and untrimmed.
    if (current && !t.empty() && t[0] != ';' && eq != std::string::npos) {
      l.is_key = true;
      l.key = Trim(std::string_view(t).substr(0, eq));
      l.value = Trim(std::string_view(t).substr(eq + 1));
    } else {
      l.raw = line;
    }
    if (current)
      current->lines.push_back(std::move(l));
    else
      head_.push_back(line);
  }
}

void TCustomIniFile::AddSection(std::string name) const {
  // The index entry is made before the push, using the position the new section will take.
  index_.emplace(FoldedName(name), sections_.size());
  sections_.push_back(Section{std::move(name), {}});
}

void TCustomIniFile::RebuildIndex() const {
  index_.clear();
  for (size_t i = 0; i < sections_.size(); ++i) index_.emplace(FoldedName(sections_[i].name), i);
}

// Of names that fold alike the first in file order counts.
const TCustomIniFile::Section* TCustomIniFile::FindSection(std::string_view name) const {
  const Section* found = nullptr;
  auto [begin, end] = index_.equal_range(FoldedName(name));
  for (auto it = begin; it != end; ++it) {
    const Section& s = sections_[it->second];
    // The fold may join names that SameText tells apart, so each candidate is checked. sections_
    // is contiguous, so the lowest address is the earliest in the file.
    if (SameText(s.name, name) && (!found || &s < found)) found = &s;
  }
  return found;
}

TCustomIniFile::Section* TCustomIniFile::FindSection(std::string_view name) {
  return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

const TCustomIniFile::Line* TCustomIniFile::FindKey(const Section& s, std::string_view key) {
  for (const Line& l : s.lines)
    if (l.is_key && SameText(l.key, key)) return &l;
  return nullptr;
}

std::string TCustomIniFile::ReadString(std::string_view section, std::string_view key,
                                       std::string_view fallback) const {
  BeforeRead();
  const Section* s = FindSection(section);
  const Line* l = s ? FindKey(*s, key) : nullptr;
  return l ? l->value : std::string(fallback);
}

void TCustomIniFile::WriteString(std::string_view section, std::string_view key,
                                 std::string_view value) {
  BeforeRead();
  Section* s = FindSection(section);
  if (!s) {
    // A blank line between sections, as editors and people expect.
    if (!sections_.empty()) {
      auto& prev = sections_.back().lines;
      // The previous section gets a blank line only when its last line is not blank already.
      if (prev.empty() || prev.back().is_key || !Trim(prev.back().raw).empty())
        prev.push_back(Line{});
    }
    AddSection(std::string(section));
    s = &sections_.back();
  }
  // Values are kept trimmed, as reading the text back would give them.
  std::string v = Trim(value);
  Line* found = nullptr;
  for (Line& l : s->lines)
    if (!found && l.is_key && SameText(l.key, key)) found = &l;
  if (found) {
    found->value = std::move(v);
  } else {
    // The new key goes before any trailing blank lines: [a=1, ""] becomes [a=1, b=2, ""], which
    // keeps the gap before the next section.
    size_t pos = s->lines.size();
    while (pos > 0 && !s->lines[pos - 1].is_key && Trim(s->lines[pos - 1].raw).empty()) --pos;
    Line l;
    l.is_key = true;
    l.key = std::string(key);
    l.value = std::move(v);
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(pos), std::move(l));
  }
  AfterChange();
}

int TCustomIniFile::ReadInteger(std::string_view section, std::string_view key,
                                int fallback) const {
  std::string text = ReadString(section, key, "");
  int64_t v = 0;
  // A missing or non-numeric value, or one outside int range such as 3000000000, gives the
  // fallback.
  if (!TryStrToInt(text, v) || v < INT_MIN || v > INT_MAX) return fallback;
  return static_cast<int>(v);
}

void TCustomIniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
  WriteString(section, key, std::to_string(value));
}

bool TCustomIniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
  // Any nonzero integer reads true; text that is no integer gives the fallback.
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TCustomIniFile::SectionExists(std::string_view section) const {
  BeforeRead();
  return FindSection(section) != nullptr;
}

bool TCustomIniFile::ValueExists(std::string_view section, std::string_view key) const {
  BeforeRead();
  const Section* s = FindSection(section);
  return s && FindKey(*s, key);
}

std::vector<std::string> TCustomIniFile::ReadSections() const {
  BeforeRead();
  std::vector<std::string> names;
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

std::vector<std::string> TCustomIniFile::ReadSection(std::string_view section) const {
  BeforeRead();
  std::vector<std::string> keys;
  if (const Section* s = FindSection(section))
    for (const Line& l : s->lines)
      if (l.is_key) keys.push_back(l.key);
  return keys;
}

TStringList TCustomIniFile::ReadSectionValues(std::string_view section) const {
  BeforeRead();
  TStringList list;
  if (const Section* s = FindSection(section))
    for (const Line& l : s->lines)
      if (l.is_key) list.Add(l.key + "=" + l.value);
  return list;
}

void TCustomIniFile::EraseSection(std::string_view section) {
  BeforeRead();
  if (const Section* s = FindSection(section)) {
    // Pointer arithmetic gives the section's position; AfterChange runs only when a section was
    // found.
    sections_.erase(sections_.begin() + (s - sections_.data()));
    RebuildIndex();
    AfterChange();
  }
}

void TCustomIniFile::DeleteKey(std::string_view section, std::string_view key) {
  BeforeRead();
  Section* s = FindSection(section);
  if (!s) return;
  // Only the first matching key is removed, and AfterChange runs only when one was.
  for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
    if (it->is_key && SameText(it->key, key)) {
      s->lines.erase(it);
      AfterChange();
      return;
    }
  }
}

std::string TCustomIniFile::Text() const {
  BeforeRead();
  return Serialize();
}

std::string TCustomIniFile::Serialize() const {
  std::string r;
  // Lines end in CRLF; key lines are rewritten as key=value, losing any spacing they had around
  // '='.
  for (const std::string& line : head_) r += line + "\r\n";
  for (const Section& s : sections_) {
    r += "[" + s.name + "]\r\n";
    for (const Line& l : s.lines) r += (l.is_key ? l.key + "=" + l.value : l.raw) + "\r\n";
  }
  return r;
}

void TCustomIniFile::SetText(std::string_view text) {
  Parse(text);
  AfterChange();
}

void TCustomIniFile::UpdateFile() {
  WriteFileBytes(file_name_, Serialize(), owner_only_ ? FileMode::kOwnerOnly : FileMode::kKeep);
}

TMemIniFile::TMemIniFile(std::string file_name) : TCustomIniFile(std::move(file_name), false) {
  if (!FileName().empty()) LoadFile();
}

TIniFile::TIniFile(std::string file_name, bool owner_only)
    : TCustomIniFile(std::move(file_name), owner_only) {
  Refresh();
}

void TIniFile::Refresh() const {
  // Taken before the read: a change while reading shows at the next read.
  std::optional<std::array<int64_t, 7>> now = FileStamp(FileName());
  // An unknown stamp never matches, so the file is read on every call until a stamp can be taken.
  if (now && stamp_ && *now == *stamp_) return;
  // The stamp is cleared first, so a failed read leaves none and the next call reads again.
  stamp_.reset();
  LoadFile();
  stamp_ = now;
}

void TIniFile::BeforeRead() const { Refresh(); }

void TIniFile::AfterChange() {
  // Each change is written at once. The stamp is cleared before the write, so a failed write makes
  // the next read reload, and taken after it, so this object's own write is not reread.
  stamp_.reset();
  UpdateFile();
  stamp_ = FileStamp(FileName());
}

}  // namespace vorn
