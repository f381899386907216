/*
 * Keeps an in-memory table made of field definitions, posted rows and at most one row being
 * filled. Append starts that row with one empty cell per field. The Set methods write into it
 * through Editing, which checks the field's name and type, and Post moves the row to the end of
 * the table.
 */
#include "platform/dataset/client_dataset.h"

#include "platform/base/files.h"
#include "platform/base/windows1252.h"

namespace vorn {

void ClientDataset::AddField(std::string_view name, FieldType type, size_t size) {
  // A pending row counts too, so every row always has exactly one cell per field.
  if (!rows_.empty() || editing_)
    throw EDatasetError("Não é possível definir campos com registros na tabela.");
  if (FindField(name))
    throw EDatasetError("Campo \"" + std::string(name) + "\" definido mais de uma vez.");
  // Only String fields keep a size; other types store 0, since only SetString cuts to it.
  fields_.push_back({std::string(name), type, type == FieldType::String ? size : 0});
}

std::optional<size_t> ClientDataset::FindField(std::string_view name) const {
  // SameText matches "Nome" and "NOME" as the same field, so AddField refuses either as a
  // duplicate of the other.
  for (size_t i = 0; i < fields_.size(); ++i)
    if (SameText(fields_[i].name, name)) return i;
  return std::nullopt;
}

size_t ClientDataset::FieldIndex(std::string_view name) const {
  if (auto index = FindField(name)) return *index;
  throw EDatasetError("Campo \"" + std::string(name) + "\" não encontrado.");
}

void ClientDataset::EmptyDataSet() {
  rows_.clear();
  editing_.reset();
}

// emplace drops any row already being filled without posting it.
void ClientDataset::Append() { editing_.emplace(fields_.size()); }

void ClientDataset::Post() {
  if (!editing_) throw EDatasetError("Nenhum registro em edição.");
  rows_.push_back(std::move(*editing_));
  editing_.reset();
}

FieldValue& ClientDataset::Editing(std::string_view field, FieldType type) {
  // The name is checked before the pending row, so an unknown field raises that error even when no
  // row is being filled.
  size_t index = FieldIndex(field);
  if (!editing_) throw EDatasetError("Nenhum registro em edição.");
  if (fields_[index].type != type)
    throw EDatasetError("Tipo de valor incompatível com o campo \"" + fields_[index].name + "\".");
  return (*editing_)[index];
}

void ClientDataset::SetString(std::string_view field, std::string_view text) {
  FieldValue& cell = Editing(field, FieldType::String);
  std::string utf8 = IsValidUtf8(text) ? std::string(text) : Windows1252ToUtf8(text);
  // Utf8Left cuts by code points, so a field of size 3 keeps "Jos" of "José".
  cell = Utf8Left(utf8, fields_[FieldIndex(field)].size);
}

void ClientDataset::SetCurrency(std::string_view field, Currency value) {
  Editing(field, FieldType::Currency) = value;
}

void ClientDataset::SetInteger(std::string_view field, int64_t value) {
  Editing(field, FieldType::Integer) = value;
}

void ClientDataset::SetBlob(std::string_view field, std::string_view bytes) {
  Editing(field, FieldType::Blob) = std::string(bytes);
}

const FieldValue& ClientDataset::Value(size_t row, std::string_view field) const {
  size_t index = FieldIndex(field);
  if (row >= rows_.size())
    throw EDatasetError("Registro " + std::to_string(row) + " fora da tabela.");
  return rows_[row][index];
}

}  // namespace vorn
