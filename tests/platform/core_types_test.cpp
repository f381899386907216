/*
 * Checks the base value types through their public calls. Currency is a fixed-point amount whose
 * raw integer counts ten-thousandths, and it is formatted, parsed and built from doubles.
 * TDateTime is encoded and decoded with its day zero at 1899-12-30. The tests also cover the
 * replaceable random source behind Random and the UTF-8, Base64 and hex text helpers. Most tests
 * run a table of cases and tag each failure with its case name.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/currency.h"
#include "platform/base/datetime.h"
#include "platform/base/exception.h"
#include "platform/base/text.h"

namespace vorn {
namespace {

TEST(Currency, FormatRoundsHalfAwayFromZero) {
  struct Case {
    const char* name;
    int64_t raw;
    int decimals;
    const char* expected;
  };
  // Raw values are in ten-thousandths. 26750 is 2.6750, which rounds half away from zero to 2.68.
  // 99995 is 9.9995 and carries to 10.00. -1 is -0.0001 and prints without a sign. Decimals below
  // zero act as 0, and decimals above four act as 4.
  const Case cases[] = {
      {"half_up", 26750, 2, "2.68"},
      {"negative_half", -26750, 2, "-2.68"},
      {"whole", 10000, 0, "1"},
      {"four", 12345, 4, "1.2345"},
      {"zero_neg", -1, 2, "0.00"},
      {"carry", 99995, 2, "10.00"},
      {"four_negative", -12345, 4, "-1.2345"},
      {"smallest", INT64_MIN, 4, "-922337203685477.5808"},
      {"largest", INT64_MAX, 4, "922337203685477.5807"},
      {"negative_decimals_as_none", 15000, -1, "2"},
      {"nine_decimals_as_four", 12345, 9, "1.2345"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Currency::FromRaw(c.raw).Format(c.decimals), c.expected) << c.name;
}

TEST(Currency, ParseAndDouble) {
  // Parsing scales to ten-thousandths, so "-12.5" becomes -125000. A fifth decimal, non-numeric
  // text or anything past INT64_MAX raw throws.
  EXPECT_EQ(Currency::Parse("-12.5").Raw(), -125000);
  EXPECT_EQ(Currency::Parse("3,25", ',').Raw(), 32500);
  EXPECT_THROW(Currency::Parse("1.23456"), EConvertError);
  EXPECT_THROW(Currency::Parse("abc"), EConvertError);
  EXPECT_EQ(Currency::Parse("0.99").Raw(), 9900);
  EXPECT_EQ(Currency::Parse("922337203685477.5807").Raw(), INT64_MAX);
  EXPECT_THROW(Currency::Parse("922337203685477.5808"), EConvertError);
  EXPECT_THROW(Currency::Parse("922337203685478"), EConvertError);
  EXPECT_EQ(Currency::FromDouble(0.1 + 0.2).Raw(), 3000);
  EXPECT_THROW(Currency::FromDouble(1.0 / 0.0), EConvertError);
}

// A double becomes money as it reads in decimal, not as its binary value
// lies; what was right before stays so.
TEST(Currency, FromDoubleRoundsTheDecimalAsWritten) {
  struct Case {
    const char* name;
    double value;
    int64_t raw;
  };
  // 2.795 / 100 reads as 0.02795 and rounds half away to 0.0280, raw 280, even where the binary
  // quotient lies just below the tie. A float widened to double still reads as 2.79.
  const Case cases[] = {
      {"binary_below_a_tie", 2.795 / 100, 280},
      {"another_binary_below_a_tie", 2.675 / 100, 268},
      {"tie_of_units", 1.00005, 10001},
      {"negative_tie", -0.00005, -1},
      {"below_tie", 0.000049, 0},
      {"negative_below_tie", -0.000049, 0},
      {"sum_not_exact", 0.1 + 0.2, 3000},
      {"float_read_as_double", static_cast<double>(2.79f), 27900},
      {"float_fraction", static_cast<double>(2.79f) / 100, 279},
      {"four_decimals", 1234.5678, 12345678},
      {"cents_of_a_trillion", 999999999999.99, 9999999999999900},
      {"carry", 9.99995, 100000},
      {"largest", 922337203685477.5, 9223372036854775000},
      {"zero", 0.0, 0},
      {"negative_zero", -0.0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Currency::FromDouble(c.value).Raw(), c.raw) << c.name;
  // Magnitudes of 1e15 and above exceed the raw range and throw, as do NaN and infinity.
  for (double bad : {1e15, -1e15, 1e300, double{NAN}, double{-INFINITY}})
    EXPECT_THROW(Currency::FromDouble(bad), EConvertError) << bad;
}

// A sign or a separator alone is no amount; a refused text leaves the
// target as it was.
TEST(Currency, TryParseRefusesTextsWithoutDigits) {
  struct Case {
    const char* name;
    const char* text;
    char separator;
  };
  const Case cases[] = {
      {"empty", "", '.'},        {"minus_alone", "-", '.'},      {"plus_alone", "+", '.'},
      {"point_alone", ".", '.'}, {"minus_and_point", "-.", '.'}, {"comma_alone", ",", ','},
  };
  for (const Case& c : cases) {
    // Seeding out with 123 shows that a refused parse leaves the target unwritten.
    Currency out = Currency::FromRaw(123);
    EXPECT_FALSE(Currency::TryParse(c.text, out, c.separator)) << c.name;
    EXPECT_EQ(out.Raw(), 123) << c.name;
  }
}

TEST(DateTime, EncodeDecodeRoundTrip) {
  TDateTime d = TDateTime::EncodeDateTime(2024, 2, 29, 13, 45, 7, 250);
  int y, m, dd, h, mi, s, ms;
  d.DecodeDate(y, m, dd);
  d.DecodeTime(h, mi, s, ms);
  EXPECT_EQ(y, 2024);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(dd, 29);
  EXPECT_EQ(h, 13);
  EXPECT_EQ(mi, 45);
  EXPECT_EQ(s, 7);
  EXPECT_EQ(ms, 250);
  // Day zero is 1899-12-30, so 1900-01-01 is two whole days later, and a date before day zero
  // still decodes its own day.
  EXPECT_EQ(TDateTime::EncodeDate(1899, 12, 30).Ms(), 0);
  EXPECT_EQ(TDateTime::EncodeDate(1900, 1, 1).Ms(), 2 * TDateTime::kMsPerDay);
  EXPECT_EQ(TDateTime::EncodeDate(1899, 12, 29).Day(), 29);
  EXPECT_EQ(TDateTime::EncodeDate(2026, 12, 12).DayOfWeek(), 7);
  // Adding a month to 31 January 2024 clamps to 29 February, the last day of that leap-year month.
  EXPECT_EQ(TDateTime::EncodeDate(2024, 1, 31).AddMonths(1).Day(), 29);
  EXPECT_THROW(TDateTime::EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(TDateTime::EncodeDate(2023, 13, 1), EConvertError);
  EXPECT_THROW(TDateTime::EncodeTime(24, 0, 0), EConvertError);
}

TEST(DateTime, RandomSourceIsReplaceable) {
  struct Fixo : RandomSource {
    // Answers limit - 1, so Random(7) returning 6 proves the replacement is in use.
    int64_t Next(int64_t limit) override { return limit - 1; }
  } fixo;
  for (int i = 0; i < 100; ++i) {
    const int64_t r = Random(10);
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 10);
  }
  // A limit of zero yields 0 instead of failing, and SetRandom(nullptr) puts the default source
  // back.
  EXPECT_EQ(Random(0), 0);
  SetRandom(&fixo);
  EXPECT_EQ(Random(7), 6);
  SetRandom(nullptr);
  EXPECT_EQ(&SystemRandom() == &fixo, false);
}

TEST(Text, Utf8CountsCodePoints) {
  // Lengths, cuts and padding count code points, not bytes, so ç and the emoji are never split.
  EXPECT_EQ(Utf8Length("ação"), 4u);
  EXPECT_EQ(Utf8Left("ação", 2), "aç");
  EXPECT_EQ(Utf8Right("ação", 2), "ão");
  EXPECT_EQ(Utf8PadLeft("é", 3, '0'), "00é");
  EXPECT_EQ(Utf8Substr("a😀b", 1, 1), "😀");
}

TEST(Text, Base64AndHex) {
  EXPECT_EQ(EncodeBase64("foob"), "Zm9vYg==");
  // The CR/LF inside the text is skipped while decoding, and a character outside the alphabet
  // throws.
  EXPECT_EQ(DecodeBase64("Zm9v\r\nYmFy"), "foobar");
  EXPECT_TRUE(IsBase64("Zm9vYg=="));
  // Seven characters leave an incomplete padding group.
  EXPECT_FALSE(IsBase64("Zm9vYg="));
  EXPECT_THROW(DecodeBase64("Zm9v*"), EConvertError);
  // Hex comes out in uppercase but is read in either case, and an odd digit count throws.
  EXPECT_EQ(BytesToHex(std::string("\x01\xAB", 2)), "01AB");
  EXPECT_EQ(HexToBytes("01ab"), std::string("\x01\xAB", 2));
  EXPECT_THROW(HexToBytes("0"), EConvertError);
}

}  // namespace
}  // namespace vorn
