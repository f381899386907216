#include "platform/firebird/firebird.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/regional_settings.h"
#include "tests/support/firebird_test.h"

namespace vorn::platform::firebird {
namespace {

using vorn::test::CreateTestDatabase;
using vorn::test::TestFolder;
using vorn::test::TestParams;

class FirebirdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = CreateTestDatabase(TestFolder(), "camada.fdb");
    db_.Open(TestParams(path_));
    db_.Execute(
        "create table VALORES (ID integer, NOME varchar(30), SIGLA char(4), VAZIO varchar(10), "
        "DINHEIRO numeric(15,2), TAXA double precision, MES smallint, "
        "LEGADO varchar(20) character set none)");
    db_.Execute("insert into VALORES values (?, ?, ?, ?, ?, ?, ?, ?)",
                {int64_t{1}, std::string("Ação é útil"), std::string("AB"), Param(),
                 Currency::FromRaw(1000), 0.05, int64_t{12}, std::string("Cora\xE7\xE3o")});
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
  const Case cases[] = {
      {"NOME", "Ação é útil", false}, {"sigla", "AB  ", false}, {"VAZIO", "", true},
      {"DINHEIRO", "0,1", false},     {"TAXA", "0,05", false},  {"MES", "12", false},
      {"LEGADO", "Coração", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r->FieldByName(c.column).AsString(), c.text) << c.column;
    EXPECT_EQ(r->FieldByName(c.column).IsNull(), c.null) << c.column;
  }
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
  db_.Execute("insert into TAXAS values (1, 2.79, 2.795, 3.12345, '2,795')");
  db_.Execute("insert into TAXAS values (2, 5, 5, 5, ' 5.25 ')");
  db_.Execute("insert into TAXAS values (3, null, -0.5, -0.5, 'abc')");
  db_.Execute("insert into TAXAS values (4, 0.1, 0.1, 0.1, '1e3')");
  struct Case {
    int id;
    const char* column;
    const char* expected;  // nullptr: refused
  };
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
  EXPECT_EQ(db_.Query("select SIMPLES from TAXAS where ID = 1")->FieldByName("SIMPLES").AsFloat(),
            static_cast<double>(2.79f));
}

TEST_F(FirebirdTest, NumericSumIsExact) {
  auto r = db_.Query("select sum(DINHEIRO) as TOTAL from VALORES");
  EXPECT_EQ(r->FieldByName("total").AsCurrency(), Currency::FromRaw(3000));
  EXPECT_EQ(r->FieldByName("TOTAL").AsFloat(), 0.3);
}

TEST_F(FirebirdTest, LooksUpNamesIgnoringCaseFirstWins) {
  auto r = db_.Query("select 1 as V, 2 as \"v\", 3 as Outro from RDB$DATABASE");
  EXPECT_EQ(r->FieldByName("v").AsInteger(), 1);
  EXPECT_EQ(r->FieldByName("OUTRO").AsInteger(), 3);
  try {
    r->FieldByName("FALTA");
    FAIL() << "no failure";
  } catch (const EFieldNotFound& e) {
    EXPECT_EQ(e.Message(), "Campo 'FALTA' não encontrado");
  }
}

TEST_F(FirebirdTest, BoundTextIsNeverSql) {
  const std::string hostile = "x' or '1'='1";
  db_.Execute("insert into VALORES (ID, NOME) values (?, ?)", {int64_t{3}, hostile});
  auto r = db_.Query("select ID from VALORES where NOME = ?", {hostile});
  ASSERT_EQ(r->RecordCount(), 1u);
  EXPECT_EQ(r->FieldByName("ID").AsInteger(), 3);
  EXPECT_TRUE(db_.Query("select ID from VALORES where NOME = ?", {std::string("x")})->IsEmpty());
}

TEST_F(FirebirdTest, TransactionCommitsOrRollsBack) {
  {
    Transaction t = db_.StartTransaction();
    t.Execute("update VALORES set MES = ? where ID = 1", {int64_t{5}});
  }  // rolled back
  EXPECT_EQ(db_.Query("select MES from VALORES where ID = 1")->FieldByName("MES").AsInteger(), 12);
  Transaction t = db_.StartTransaction();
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
  ConnectionParams params = TestParams(path_ + ".nao-existe");
  params.password = "segredo-42";
  try {
    other.Open(params);
    FAIL() << "no failure";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find("nao-existe"), std::string::npos) << e.Message();
    EXPECT_EQ(e.Message().find("segredo-42"), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(other.Connected());
  EXPECT_THROW(other.Query("select 1 from RDB$DATABASE"), EDatabaseError);
}

}  // namespace
}  // namespace vorn::platform::firebird
