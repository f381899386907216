#ifndef VORN_PLATFORM_DATASET_CLIENT_DATASET_H_
#define VORN_PLATFORM_DATASET_CLIENT_DATASET_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/currency.h"
#include "platform/base/exception.h"
#include "platform/base/text.h"

namespace vorn {

// A misuse of an in-memory table: an unknown field, a value of the wrong
// type, a change outside an appended row.
class EDatasetError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EDatasetError"; }
};

enum class FieldType { String, Currency, Integer, Blob };

struct FieldDef {
  std::string name;
  FieldType type = FieldType::String;
  size_t size = 0;  // code points, String only
};

// A cell: empty until set. String and Blob hold their text or bytes.
using FieldValue = std::variant<std::monostate, std::string, Currency, int64_t>;

// An in-memory table: fields are added by code, the table is created empty,
// rows are appended, filled and posted, and the whole is emptied to be
// refilled. Field names compare without regard to case.
class ClientDataset {
 public:
  // Field definitions may change only while the table holds no rows.
  void AddField(std::string_view name, FieldType type, size_t size = 0);
  const std::vector<FieldDef>& Fields() const { return fields_; }
  // Index of the field, or nullopt.
  std::optional<size_t> FindField(std::string_view name) const;
  // As FindField; raises EDatasetError naming the field when unknown.
  size_t FieldIndex(std::string_view name) const;

  // Drops every row (and any row being filled).
  void CreateDataSet() { EmptyDataSet(); }
  void EmptyDataSet();

  // Starts a new row with every field empty; Post adds it to the table.
  void Append();
  void Post();

  // Set a field of the row being filled. A String takes UTF-8 text (text
  // that is not valid UTF-8 is read as Windows-1252) cut to the field's size
  // in code points. A value of another type than the field's raises.
  void SetString(std::string_view field, std::string_view text);
  void SetCurrency(std::string_view field, Currency value);
  void SetInteger(std::string_view field, int64_t value);
  void SetBlob(std::string_view field, std::string_view bytes);

  size_t RecordCount() const { return rows_.size(); }
  // The cell of a posted row; raises on an unknown field or row.
  const FieldValue& Value(size_t row, std::string_view field) const;

 private:
  FieldValue& Editing(std::string_view field, FieldType type);

  std::vector<FieldDef> fields_;
  std::vector<std::vector<FieldValue>> rows_;
  std::optional<std::vector<FieldValue>> editing_;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_DATASET_CLIENT_DATASET_H_
