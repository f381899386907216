/*
 * Tests the Firebird data layer against local test database files. The fixture opens a fresh
 * database, makes table VALORES with one column of each kind, and inserts a full row 1 and a
 * sparse row 2. The tests read these rows back through Query and the Field accessors, and also
 * cover bound parameters, transactions and error text. The charset tests build their own database
 * for each default charset and check that Windows-1252 bytes written by the office's programs read
 * back as UTF-8. In SetUp, Open must come before any Execute.
 */
#include "platform/firebird/firebird.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/regional_settings.h"
#include "platform/base/text.h"
#include "tests/support/firebird_test.h"

namespace vorn::platform::firebird {
namespace {

using vorn::test::CreateTestDatabase;
using vorn::test::TestFolder;
using vorn::test::TestParams;

class FirebirdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // path_ is kept so that FailuresCarryTheServerText can derive a database path that does not
    // exist.
    path_ = CreateTestDatabase(TestFolder(), "camada.fdb");
    db_.Open(TestParams(path_));
    db_.Execute(
        "create table VALORES (ID integer, NOME varchar(30), SIGLA char(4), VAZIO varchar(10), "
        "DINHEIRO numeric(15,2), TAXA double precision, MES smallint, "
        "LEGADO varchar(20) character set none)");
    // Row 1 fills every column: Param() with no value stores NULL in VAZIO, and LEGADO gets raw
    // Windows-1252 bytes. FromRaw counts ten-thousandths, so 1000 reads back as "0,1".
    db_.Execute("insert into VALORES values (?, ?, ?, ?, ?, ?, ?, ?)",
                {int64_t{1}, std::string("Ação é útil"), std::string("AB"), Param(),
                 Currency::FromRaw(1000), 0.05, int64_t{12}, std::string("Cora\xE7\xE3o")});
    // Row 2 sets only ID and DINHEIRO, which gives the sum in NumericSumIsExact a second term
    // (2000 raw, 0,2).
    db_.Execute("insert into VALORES (ID, DINHEIRO) values (?, ?)",
                {int64_t{2}, Currency::FromRaw(2000)});
  }

  std::string path_;
  Connection db_;
};

TEST_F(FirebirdTest, ReadsEachKindOfColumn) {
  auto r = db_.Query("select * from VALORES where ID = ?", {int64_t{1}});
  ASSERT_FALSE(r->Eof());
  struct Case {
    const char* column;
    const char* text;
    bool null;
  };
  // SIGLA is CHAR(4), so "AB" comes back padded to "AB  ", and the lower-case "sigla" checks that
  // lookup ignores case. Numbers print with a decimal comma. NULL VAZIO reads as "".
  const Case cases[] = {
      {"NOME", "Ação é útil", false}, {"sigla", "AB  ", false}, {"VAZIO", "", true},
      {"DINHEIRO", "0,1", false},     {"TAXA", "0,05", false},  {"MES", "12", false},
      {"LEGADO", "Coração", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r->FieldByName(c.column).AsString(), c.text) << c.column;
    EXPECT_EQ(r->FieldByName(c.column).IsNull(), c.null) << c.column;
  }
  // A NULL column reads as zero through the numeric accessors.
  EXPECT_EQ(r->FieldByName("VAZIO").AsInteger(), 0);
  EXPECT_EQ(r->FieldByName("VAZIO").AsCurrency(), Currency());
  EXPECT_EQ(r->FieldByName("DINHEIRO").AsCurrency(), Currency::FromRaw(1000));
  EXPECT_EQ(r->FieldByName("TAXA").AsFloat(), 0.05);
  EXPECT_EQ(r->FieldByName("MES").AsInteger(), 12);
  // The NONE column holds the Windows-1252 bytes as written.
  EXPECT_EQ(db_.Query("select octet_length(LEGADO) as N from VALORES where ID = 1")
                ->FieldByName("N")
                .AsInteger(),
            7);
  // Next moves past the only matching row, so Eof turns true.
  r->Next();
  EXPECT_TRUE(r->Eof());
  EXPECT_EQ(r->FieldByName("NOME").AsString(), "");  // past the end reads as NULL
}

// A stored number as it was typed, whatever its column's type: a FLOAT
// read as a double would show its binary neighbour.
TEST_F(FirebirdTest, DecimalIsTheNumberAsTyped) {
  db_.Execute(
      "create table TAXAS (ID integer, SIMPLES float, DUPLA double precision, "
      "EXATA numeric(9,5), TEXTO varchar(20))");
  // Rows 1, 2 and 4 give each column the same number typed differently. Row 3 holds a NULL FLOAT
  // and a non-numeric text. The TEXTO values use a comma, surrounding spaces, letters and exponent
  // notation.
  db_.Execute("insert into TAXAS values (1, 2.79, 2.795, 3.12345, '2,795')");
  db_.Execute("insert into TAXAS values (2, 5, 5, 5, ' 5.25 ')");
  db_.Execute("insert into TAXAS values (3, null, -0.5, -0.5, 'abc')");
  db_.Execute("insert into TAXAS values (4, 0.1, 0.1, 0.1, '1e3')");
  struct Case {
    int id;
    const char* column;
    const char* expected;  // nullptr: refused
  };
  // AsDecimal gives text with a dot. The comma in '2,795' reads as "2.795", the spaces around 5.25
  // are dropped, a NULL FLOAT gives "0", and 'abc' and '1e3' raise EConvertError.
  const Case cases[] = {
      {1, "SIMPLES", "2.79"}, {1, "DUPLA", "2.795"}, {1, "EXATA", "3.12345"}, {1, "TEXTO", "2.795"},
      {2, "SIMPLES", "5"},    {2, "DUPLA", "5"},     {2, "EXATA", "5"},       {2, "TEXTO", "5.25"},
      {3, "SIMPLES", "0"},    {3, "DUPLA", "-0.5"},  {3, "EXATA", "-0.5"},    {3, "TEXTO", nullptr},
      {4, "SIMPLES", "0.1"},  {4, "EXATA", "0.1"},   {4, "TEXTO", nullptr},
  };
  for (const Case& c : cases) {
    auto r = db_.Query("select * from TAXAS where ID = ?", {int64_t{c.id}});
    const Field f = r->FieldByName(c.column);
    if (c.expected == nullptr)
      EXPECT_THROW(f.AsDecimal(), EConvertError) << c.id << c.column;
    else
      EXPECT_EQ(f.AsDecimal(), c.expected) << c.id << c.column;
  }
  // AsFloat on a FLOAT column gives the single-precision value widened, not 2.79, which is why
  // AsDecimal is needed for the typed number.
  EXPECT_EQ(db_.Query("select SIMPLES from TAXAS where ID = 1")->FieldByName("SIMPLES").AsFloat(),
            static_cast<double>(2.79f));
}

TEST_F(FirebirdTest, NumericSumIsExact) {
  // The sum is 1000 + 2000 = 3000 raw. AsCurrency keeps it exact, and AsFloat must give exactly
  // 0.3.
  auto r = db_.Query("select sum(DINHEIRO) as TOTAL from VALORES");
  EXPECT_EQ(r->FieldByName("total").AsCurrency(), Currency::FromRaw(3000));
  EXPECT_EQ(r->FieldByName("TOTAL").AsFloat(), 0.3);
}

TEST_F(FirebirdTest, LooksUpNamesIgnoringCaseFirstWins) {
  // Both V and "v" match the name "v". The first column wins, so the result is 1, not 2.
  auto r = db_.Query("select 1 as V, 2 as \"v\", 3 as Outro from RDB$DATABASE");
  EXPECT_EQ(r->FieldByName("v").AsInteger(), 1);
  EXPECT_EQ(r->FieldByName("OUTRO").AsInteger(), 3);
  try {
    r->FieldByName("FALTA");
    FAIL() << "no failure";
  } catch (const EFieldNotFound& e) {
    // An unknown name raises EFieldNotFound with a Portuguese message that quotes the name as
    // asked.
    EXPECT_EQ(e.Message(), "Campo 'FALTA' não encontrado");
  }
}

TEST_F(FirebirdTest, BoundTextIsNeverSql) {
  // If the text were spliced into the SQL, the query would match every row. Bound, it is stored
  // and matched as data, so only row 3 is found and "x" matches nothing.
  const std::string hostile = "x' or '1'='1";
  db_.Execute("insert into VALORES (ID, NOME) values (?, ?)", {int64_t{3}, hostile});
  auto r = db_.Query("select ID from VALORES where NOME = ?", {hostile});
  ASSERT_EQ(r->RecordCount(), 1u);
  EXPECT_EQ(r->FieldByName("ID").AsInteger(), 3);
  EXPECT_TRUE(db_.Query("select ID from VALORES where NOME = ?", {std::string("x")})->IsEmpty());
}

TEST_F(FirebirdTest, TransactionCommitsOrRollsBack) {
  {
    // The transaction is never committed. It is rolled back when it leaves scope, so MES stays 12.
    Transaction t = db_.StartTransaction();
    t.Execute("update VALORES set MES = ? where ID = 1", {int64_t{5}});
  }  // rolled back
  EXPECT_EQ(db_.Query("select MES from VALORES where ID = 1")->FieldByName("MES").AsInteger(), 12);
  Transaction t = db_.StartTransaction();
  // A read, update and commit inside one transaction moves MES from 12 to 13.
  int64_t mes = t.Query("select MES from VALORES where ID = 1")->FieldByName("MES").AsInteger();
  t.Execute("update VALORES set MES = ? where ID = 1", {mes + 1});
  t.Commit();
  EXPECT_EQ(db_.Query("select MES from VALORES where ID = 1")->FieldByName("MES").AsInteger(), 13);
}

TEST_F(FirebirdTest, FailuresCarryTheServerText) {
  try {
    db_.Query("select * from NAO_EXISTE");
    FAIL() << "no failure";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find("Table unknown"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("NAO_EXISTE"), std::string::npos) << e.Message();
  }
  Connection other;
  // The password is a marker: the message must name the missing file but never echo the marker.
  ConnectionParams params = TestParams(path_ + ".nao-existe");
  params.password = "segredo-42";
  try {
    other.Open(params);
    FAIL() << "no failure";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find("nao-existe"), std::string::npos) << e.Message();
    EXPECT_EQ(e.Message().find("segredo-42"), std::string::npos) << e.Message();
  }
  // A failed Open leaves the connection closed, and a query on it still raises EDatabaseError.
  EXPECT_FALSE(other.Connected());
  EXPECT_THROW(other.Query("select 1 from RDB$DATABASE"), EDatabaseError);
}

// The office's texts as its programs wrote them, some of whose Windows-1252
// bytes happen to be valid UTF-8 ("É–" is 0xC9 0x96, "É" and a no-break
// space 0xC9 0xA0).
struct OfficeText {
  const char* name;
  const char* text;
  int octets_in_none;  // its length in the code page
};
// octets_in_none counts one byte per character because every character here is in Windows-1252.
// For example, "CAFÉ–BAR" has 8 characters and takes 8 bytes.
const OfficeText kOfficeTexts[] = {
    {"letter and dash that read as one UTF-8 letter", "CAFÉ–BAR", 8},
    {"letter and no-break space that read as one UTF-8 letter", "JOSÉ\u00A0DA SILVA", 13},
    {"plain accents", "Padaria São João Ltda", 21},
    {"no accent", "Honorarios 10/2026", 18},
};

// Each text read through the layer as it was written, whatever the
// database's default charset: a VARCHAR, a CHAR padded to its width and a
// text BLOB; and found by a bound parameter.
TEST(FirebirdCharsets, ReadsEveryTextAsWritten) {
  struct Case {
    const char* charset;
    bool code_page_bytes;  // the office's programs wrote Windows-1252 bytes
  };
  // Only NONE keeps the code page bytes as written, so only there is the stored length checked.
  const Case cases[] = {{"NONE", true}, {"WIN1252", false}, {"UTF8", false}};
  const std::string folder = TestFolder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    const std::string path =
        CreateTestDatabase(folder, std::string(c.charset) + ".fdb", "", c.charset);
    std::string script =
        "create table T (ID integer, V varchar(40), C char(24), B blob sub_type text);\n";
    int id = 0;
    for (const OfficeText& t : kOfficeTexts)
      script += "insert into T values (" + std::to_string(++id) + ", '" + t.text + "', '" + t.text +
                "', '" + t.text + "');\n";
    // The rows are written by the support helper, not through Connection, so the layer under test
    // only reads them.
    vorn::test::RunScriptAsTheOffice(path, c.charset, script);

    Connection db;
    db.Open(TestParams(path));
    id = 0;
    for (const OfficeText& t : kOfficeTexts) {
      SCOPED_TRACE(t.name);
      auto r =
          db.Query("select V, C, B, octet_length(V) as N from T where ID = ?", {int64_t{++id}});
      ASSERT_FALSE(r->Eof());
      const std::string text = t.text;
      EXPECT_EQ(r->FieldByName("V").AsString(), text);
      // CHAR(24) comes back padded with spaces to 24.
      EXPECT_EQ(r->FieldByName("C").AsString(), Utf8PadRight(text, 24));
      EXPECT_EQ(r->FieldByName("B").AsString(), text);
      if (c.code_page_bytes) {
        EXPECT_EQ(r->FieldByName("N").AsInteger(), t.octets_in_none);
      }
      // Finding the row by a bound parameter shows that the layer converts the parameter to the
      // same bytes that are stored.
      EXPECT_EQ(db.Query("select ID from T where V = ?", {text})->FieldByName("ID").AsInteger(),
                id);
    }
  }
}

// What the layer writes into a column of NONE is the code page's bytes, as
// the office's programs write them, and reads back as given; bytes that are
// no UTF-8 are taken as the code page's already.
TEST(FirebirdCharsets, WritesTheCodePageIntoColumnsOfNone) {
  struct Case {
    const char* name;
    std::string given;
    const char* read;
    int octets;
  };
  // "Cora\xE7\xE3o" is not valid UTF-8, so it is stored as given: 7 bytes that read back as
  // "Coração". Ł and ź are not in the code page and become '?', so "Łódź" is stored as 4 bytes.
  const Case cases[] = {
      {"letter and dash", "CAFÉ–BAR", "CAFÉ–BAR", 8},
      {"no-break space", "JOSÉ\u00A0DA SILVA", "JOSÉ\u00A0DA SILVA", 13},
      {"code page bytes", "Cora\xE7\xE3o", "Coração", 7},
      {"letters the code page lacks", "Łódź", "?ód?", 4},
  };
  const std::string path = CreateTestDatabase(TestFolder(), "none.fdb", "", "NONE");
  Connection db;
  db.Open(TestParams(path));
  db.Execute("create table T (ID integer, V varchar(40), B blob sub_type text)");
  int64_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The VARCHAR and the BLOB get the same value, and both must show the same bytes and length.
    db.Execute("insert into T values (?, ?, ?)", {++id, c.given, c.given});
    auto r = db.Query(
        "select V, B, octet_length(V) as N, octet_length(B) as NB from T where ID = ?", {id});
    EXPECT_EQ(r->FieldByName("V").AsString(), c.read);
    EXPECT_EQ(r->FieldByName("B").AsString(), c.read);
    EXPECT_EQ(r->FieldByName("N").AsInteger(), c.octets);
    EXPECT_EQ(r->FieldByName("NB").AsInteger(), c.octets);
  }
}

}  // namespace
}  // namespace vorn::platform::firebird
