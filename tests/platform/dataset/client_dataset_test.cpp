/*
 * Checks ClientDataset, an in-memory table whose fields are declared before CreateDataSet and
 * whose rows are filled between Append and Post. Each cell comes back as a variant, and misuse is
 * reported as EDatasetError.
 */
#include "platform/dataset/client_dataset.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

ClientDataset MakeTable() {
  ClientDataset t;
  t.AddField("Nome", FieldType::String, 4);
  t.AddField("Valor", FieldType::Currency);
  t.AddField("Quantidade", FieldType::Integer);
  t.AddField("Logo", FieldType::Blob);
  t.CreateDataSet();
  return t;
}

// Returns a marker rather than throwing when the cell holds something other than a string, so a
// failing case still prints.
std::string Text(const ClientDataset& t, size_t row, const char* field) {
  const FieldValue& v = t.Value(row, field);
  return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "<not text>";
}

TEST(ClientDataset, StringsAreCutAtTheSizeInCodePoints) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // Nome holds four code points, so "Açãoz" keeps "Ação" without cutting inside ç. Bytes that are
  // not UTF-8 are read as Windows-1252 and stored converted.
  const Case cases[] = {
      {"short", "ab", "ab"},
      {"exact", "abcd", "abcd"},
      {"cedilla_kept_whole", "Açãoz", "Ação"},
      {"cut_after_multibyte", "çççççç", "çççç"},
      {"windows1252_read_as_such", "a\xe7\xe3o!", "ação"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    ClientDataset t = MakeTable();
    t.Append();
    // Field names match regardless of case, here and in Value.
    t.SetString("nome", c.input);
    t.Post();
    EXPECT_EQ(Text(t, 0, "Nome"), c.expected) << c.name;
  }
}

TEST(ClientDataset, RowsAppendPostAndEmpty) {
  ClientDataset t = MakeTable();
  t.Append();
  t.SetCurrency("Valor", Currency::FromRaw(12345600));
  t.SetInteger("Quantidade", 7);
  t.SetBlob("Logo", std::string("\0\x89PNG", 5));
  t.Post();
  t.Append();  // a row left empty
  t.Post();
  ASSERT_EQ(t.RecordCount(), 2u);
  EXPECT_EQ(std::get<Currency>(t.Value(0, "Valor")).Raw(), 12345600);
  EXPECT_EQ(std::get<int64_t>(t.Value(0, "QUANTIDADE")), 7);
  EXPECT_EQ(std::get<std::string>(t.Value(0, "Logo")).size(), 5u);
  // A field never set in a posted row holds std::monostate.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(t.Value(1, "Nome")));
  t.EmptyDataSet();
  EXPECT_EQ(t.RecordCount(), 0u);
  // After EmptyDataSet no row 0 exists, so reading it throws.
  EXPECT_THROW(t.Value(0, "Nome"), EDatasetError);
}

TEST(ClientDataset, MisuseRaises) {
  ClientDataset t = MakeTable();
  try {
    t.FieldIndex("Inexistente");
    FAIL() << "no exception";
  } catch (const EDatasetError& e) {
    EXPECT_NE(std::string(e.what()).find("\"Inexistente\""), std::string::npos) << e.what();
  }
  // Setting a value needs a row opened by Append, and posting twice throws because no row is then
  // open.
  EXPECT_THROW(t.SetString("Nome", "x"), EDatasetError);  // no row appended
  t.Append();
  EXPECT_THROW(t.SetString("Valor", "1"), EDatasetError);  // wrong type
  EXPECT_THROW(t.SetInteger("Outro", 1), EDatasetError);
  t.Post();
  EXPECT_THROW(t.Post(), EDatasetError);
  // Fields cannot be added once the table has rows.
  EXPECT_THROW(t.AddField("Novo", FieldType::Integer), EDatasetError);  // rows present
}

}  // namespace
}  // namespace vorn
