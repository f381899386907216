#ifndef VORN_PLATFORM_BASE_INI_FILE_H_
#define VORN_PLATFORM_BASE_INI_FILE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/string_list.h"

namespace vorn {

// INI text: "[Section]" headers (anything after "]" ignored), "key=value"
// lines (key and value trimmed; the value is what follows the first "="),
// and comment lines beginning with ";". Section and key names compare
// without regard to case; order is kept, and comments and other lines are
// kept where they stand when the text is written back. A repeated section
// continues the first; of a repeated key the first counts.
//
// Typed values: an integer is written in decimal and read from decimal or
// "0x"/"0X" hexadecimal text; any other text, a value outside the int
// range or a missing key gives the default. A Boolean is written "1"/"0"
// and read as an integer, true when not 0.
//
// Files are read as UTF-8 (a byte-order mark dropped) or, when not valid
// UTF-8, as Windows-1252; they are written as UTF-8 with CR LF line ends.
class TCustomIniFile {
 public:
  virtual ~TCustomIniFile() = default;
  TCustomIniFile(const TCustomIniFile&) = delete;
  TCustomIniFile& operator=(const TCustomIniFile&) = delete;

  const std::string& FileName() const { return file_name_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  int ReadInteger(std::string_view section, std::string_view key, int fallback) const;
  void WriteInteger(std::string_view section, std::string_view key, int64_t value);
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;
  void WriteBool(std::string_view section, std::string_view key, bool value);

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // Section names, and the keys of one section, in file order.
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(std::string_view section) const;
  // The section's "key=value" lines.
  TStringList ReadSectionValues(std::string_view section) const;

  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

  // The whole content as INI text, and its replacement by another.
  std::string Text() const;
  void SetText(std::string_view text);
  void Clear() { SetText(""); }

  // Writes the content to FileName (EFileError on failure).
  void UpdateFile();

 protected:
  TCustomIniFile(std::string file_name, bool owner_only);
  // Reads FileName when the file exists (EFileError when it cannot be read).
  void LoadFile() const;
  // Runs before every read and after every change.
  virtual void BeforeRead() const {}
  virtual void AfterChange() {}

 private:
  struct Line {
    bool is_key = false;
    std::string key;    // is_key
    std::string value;  // is_key
    std::string raw;    // comment, blank or other line, kept as it stands
  };
  struct Section {
    std::string name;
    std::vector<Line> lines;
  };

  void Parse(std::string_view text) const;
  std::string Serialize() const;
  // Appends a section and indexes its name.
  void AddSection(std::string name) const;
  void RebuildIndex() const;
  const Section* FindSection(std::string_view name) const;
  Section* FindSection(std::string_view name);
  static const Line* FindKey(const Section& s, std::string_view key);

  std::string file_name_;
  bool owner_only_;
  // Mutable because the file-backed form refreshes from disk on reads.
  mutable std::vector<std::string> head_;  // lines before the first section
  mutable std::vector<Section> sections_;
  // Section positions by case-folded name, so that finding a section does not
  // compare it with every other (a country's municipalities are thousands of
  // sections). Names that fold alike are confirmed with SameText.
  mutable std::unordered_multimap<std::string, size_t> index_;
};

// An INI held in memory: loaded from its file (if any) at creation, written
// only by UpdateFile; also fed from text with SetText.
class TMemIniFile : public TCustomIniFile {
 public:
  explicit TMemIniFile(std::string file_name = "");
};

// An INI file on disk: every read sees the file as it is now, and every
// change is written through to the file at once. `owner_only` makes a new
// file readable by its owner only (for files that hold secrets).
class TIniFile : public TCustomIniFile {
 public:
  explicit TIniFile(std::string file_name, bool owner_only = false);

 protected:
  void BeforeRead() const override;
  void AfterChange() override;

 private:
  // Reads the file again only when it is not the one last read or written,
  // so that many reads of an unchanged file read it once.
  void Refresh() const;

  // The file's identity, size and times when last read or written (all zero
  // for a missing file); nothing when unknown.
  mutable std::optional<std::array<int64_t, 7>> stamp_;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_INI_FILE_H_
