/*
 * Table tests of the shared rules the readers use: clamped Copy and Pos that count code points,
 * completing a town code, stripping a leading tag from a street, reading dates in a given field
 * order, checked currency arithmetic, and looking up a town name from a code text. Each table
 * pairs an input with its expected result. Bad dates and overflowing currency raise EConvertError,
 * while bad town codes give zeros or an empty name instead.
 */
#include "nfse/readers/pnfs_nfse_r_regras.h"

#include <gtest/gtest.h>

#include "platform/base/exception.h"

namespace vorn {
namespace {

TEST(CopyPos, ClampedAndCountingCodePoints) {
  struct Case {
    const char* name;
    const char* s;
    int index;
    int count;
    const char* expected;
  };
  // Copy is 1-based and clamps instead of failing. A start below 1 begins at the first character,
  // so -4 with count 2 gives "ab". A start past the end gives "", and so does a negative count.
  const Case cases[] = {
      {"inside", "abcdef", 2, 3, "bcd"},    {"past_end", "abc", 3, 10, "c"},
      {"start_past_end", "abc", 9, 2, ""},  {"index_below_one", "abc", -4, 2, "ab"},
      {"negative_count", "abc", 1, -1, ""}, {"accents_are_one", "ÁçãX", 2, 2, "çã"},
  };
  for (const Case& c : cases) EXPECT_EQ(Copy(c.s, c.index, c.count), c.expected) << c.name;
  // Pos returns a 1-based position in code points: X is the fourth character even though the
  // accented letters before it take more than one byte each. 0 means not found, and an empty
  // needle also gives 0.
  EXPECT_EQ(Pos("X", "ÁçãX"), 4u);
  EXPECT_EQ(Pos("Y", "ÁçãX"), 0u);
  EXPECT_EQ(Pos("", "abc"), 0u);
}

TEST(CompletarCodigoMunicipio, Table) {
  struct Case {
    const char* name;
    const char* input;
    const char* expected;
  };
  // Codes of seven or more characters are kept. Otherwise the code keeps its first two characters
  // and reads the rest as a number, zero-padded to five digits. "355030" becomes "35" + "05030",
  // "35" becomes "35" + "00000", "3" becomes "300000", and "" becomes "00000". A rest that is not
  // a number counts as zero, as "35AB" shows.
  const Case cases[] = {
      {"seven_kept", "3550308", "3550308"},
      {"longer_kept", "35503089", "35503089"},
      {"six", "355030", "3505030"},
      {"two", "35", "3500000"},
      {"empty", "", "00000"},
      {"letters_give_zero", "35AB", "3500000"},
      {"one_char", "3", "300000"},
  };
  for (const Case& c : cases) EXPECT_EQ(CompletarCodigoMunicipio(c.input), c.expected) << c.name;
}

TEST(RepararLogradouro, Table) {
  const std::string longo(200, 'r');
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // Only a leading "<Endereco>" in that exact case is removed, and the remainder is cut to 125
  // characters. A lower-case tag leaves the text untouched.
  const Case cases[] = {
      {"plain_street", "Rua A", "Rua A"},
      {"inner_tag", "<Endereco>Rua A", "Rua A"},
      {"inner_tag_long_cut_to_125", "<Endereco>" + longo, std::string(125, 'r')},
      {"only_tag", "<Endereco>", ""},
      {"other_case_kept", "<endereco>Rua", "<endereco>Rua"},
  };
  for (const Case& c : cases) EXPECT_EQ(RepararLogradouro(c.input), c.expected) << c.name;
}

TEST(LerDataPorOrdem, Table) {
  struct Case {
    const char* name;
    const char* input;
    OrdemData ordem;
    TDateTime expected;
  };
  // Empty and "0" give the zero date. The order argument decides which field is the day and which
  // the month, and both "/" and "-" separate fields. A time with seconds may follow, and AM/PM is
  // honoured, so 12 AM is midnight and 2 PM is 14.
  const Case cases[] = {
      {"empty", "", OrdemData::kDiaMesAno, TDateTime()},
      {"zero", "0", OrdemData::kDiaMesAno, TDateTime()},
      {"dmy", "05/03/2024", OrdemData::kDiaMesAno, TDateTime::EncodeDate(2024, 3, 5)},
      {"dmy_time", "05-03-2024 14:07:09", OrdemData::kDiaMesAno,
       TDateTime::EncodeDateTime(2024, 3, 5, 14, 7, 9)},
      {"mdy_pm", "3/1/2019 2:05:00 PM", OrdemData::kMesDiaAno,
       TDateTime::EncodeDateTime(2019, 3, 1, 14, 5, 0)},
      {"mdy_midnight_am", "3/1/2019 12:00:00 AM", OrdemData::kMesDiaAno,
       TDateTime::EncodeDate(2019, 3, 1)},
      {"ymd", "2019-03-01", OrdemData::kAnoMesDia, TDateTime::EncodeDate(2019, 3, 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(LerDataPorOrdem(c.input, c.ordem), c.expected) << c.name;

  // Each of these raises EConvertError: a year alone, February 31, letters, hour 25, an unknown
  // meridiem, an hour without minutes, and a day field too large for a number.
  const char* ruins[] = {
      "2024",          "31/02/2024",     "aa/bb/cccc", "05/03/2024 25:00", "1/1/2020 1:00 XM",
      "05/03/2024 10", "99999999999/1/1"};
  for (const char* r : ruins)
    EXPECT_THROW(LerDataPorOrdem(r, OrdemData::kDiaMesAno), EConvertError) << r;
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

TEST(MoedaVerificada, Table) {
  auto c = [](double v) { return Currency::FromDouble(v); };
  EXPECT_EQ(MultiplicarMoeda(c(1.5), c(10)), c(15));
  EXPECT_EQ(MultiplicarMoeda(c(2), c(10.5)), c(21));
  // One raw unit is 0.0001. Raw 5 times raw 5000 is 0.0005 times 0.5 = 0.00025, which rounds away
  // from zero to raw 3, and to raw -3 when negative.
  EXPECT_EQ(MultiplicarMoeda(Currency::FromRaw(5), Currency::FromRaw(5000)), Currency::FromRaw(3));
  EXPECT_EQ(MultiplicarMoeda(Currency::FromRaw(-5), Currency::FromRaw(5000)),
            Currency::FromRaw(-3));
  EXPECT_EQ(SubtrairMoeda(c(10), c(2.5)), c(7.5));
  EXPECT_EQ(SomarMoeda(c(10), c(2.5)), c(12.5));
  const Currency maximo = Currency::FromRaw(INT64_MAX);
  // Sums, differences and products that leave the 64-bit raw range throw EConvertError instead of
  // wrapping around.
  EXPECT_THROW(SomarMoeda(maximo, c(1)), EConvertError);
  EXPECT_THROW(SubtrairMoeda(-maximo, c(1)), EConvertError);
  EXPECT_THROW(MultiplicarMoeda(maximo, c(2)), EConvertError);
  // A rate in percent, rounded once: 0.0333 of 1.50 is 0.0004995 before
  // rounding, so cutting the rate first would lose the last place.
  EXPECT_EQ(PercentualDe(c(100), c(2)), c(2));
  EXPECT_EQ(PercentualDe(c(1.5), c(0.0333)), Currency::FromRaw(5));
  EXPECT_EQ(PercentualDe(c(-1.5), c(0.0333)), Currency::FromRaw(-5));
  EXPECT_EQ(PercentualDe(c(50), c(3)), c(1.5));
  // 200 percent of the largest value overflows, so the percentage path is checked as well.
  EXPECT_THROW(PercentualDe(maximo, c(200)), EConvertError);
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

TEST(NomeMunicipioDoTexto, Table) {
  struct Case {
    const char* name;
    const char* codigo;
    const char* expected;
  };
  // A known code gives "name/UF". An unknown code, a letter O in place of a zero, an empty text,
  // or a code too long to parse as a number all give "" and do not throw.
  const Case cases[] = {
      {"known", "3550308", "Sao Paulo/SP"},
      {"completed_unknown", "3500000", ""},
      {"letters", "35503O8", ""},
      {"empty", "", ""},
      {"too_long_for_a_number", "35503080000", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NomeMunicipioDoTexto(c.codigo), c.expected) << c.name;
}

}  // namespace
}  // namespace vorn
