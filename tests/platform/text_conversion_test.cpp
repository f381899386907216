/*
 * Checks the text and number helpers the platform relies on. They cover Windows-1252 conversion,
 * case-insensitive comparison, replacement and UTF-8 cutting, digit filtering, accent folding,
 * decimal formatting and parsing of doubles and integers, and date formatting and parsing. The
 * last test checks that the regional settings default to the Brazilian separators and can be
 * replaced for a scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/base/accent_folding.h"
#include "platform/base/date_format.h"
#include "platform/base/exception.h"
#include "platform/base/number_format.h"
#include "platform/base/regional_settings.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"
#include "tests/support/scoped_globals.h"

namespace vorn {
namespace {

TEST(Windows1252, BothWays) {
  EXPECT_EQ(Utf8ToWindows1252("ação€"), "a\xE7\xE3o\x80");
  // A character with no Windows-1252 code becomes a single '?', even when it spans four UTF-8
  // bytes.
  EXPECT_EQ(Utf8ToWindows1252("a😀b"), "a?b");
  // An invalid UTF-8 byte becomes '?' as well.
  EXPECT_EQ(Utf8ToWindows1252("Ω\xFF"), "??");
  EXPECT_EQ(Windows1252ToUtf8("a\xE7\xE3o\x80\x99"), "ação€™");
  // The text goes to Windows-1252 and back, so a character with a code survives and one without
  // becomes '?'.
  EXPECT_EQ(PassThroughWindows1252("Žluť"), "Žlu?");
}

TEST(Text, SameTextFoldsLatin1) {
  struct Case {
    const char* a;
    const char* b;
    bool expected;
  };
  // Case folds only between upper and lower forms of the same letter: an accent still differs, and
  // × and ÷ are not a case pair.
  const Case cases[] = {{"abc", "ABC", true}, {"ação", "AÇÃO", true}, {"é", "E", false},
                        {"×", "÷", false},    {"ab", "abc", false},   {"\xFF", "\xFE", false},
                        {"ÿ", "ÿ", true},     {"", "", true}};
  for (const Case& c : cases) EXPECT_EQ(SameText(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(Text, ReplaceAllEveryOccurrenceOnce) {
  struct Case {
    const char* name;
    const char* s;
    const char* from;
    const char* to;
    const char* expected;
  };
  // Matches are found left to right without overlap, and the replacement text is never searched
  // again. So "aaa" becomes six a's, and "aaaa" with "aa" gives two matches. An empty search
  // string leaves the text unchanged, and matching is case-sensitive.
  const Case cases[] = {{"every", "%A%-%A%", "%A%", "x", "x-x"},
                        {"not rescanned", "aaa", "a", "aa", "aaaaaa"},
                        {"overlaps left to right", "aaaa", "aa", "b", "bb"},
                        {"to empty", "a%B%b", "%B%", "", "ab"},
                        {"empty from", "abc", "", "x", "abc"},
                        {"case-sensitive", "%a%", "%A%", "x", "%a%"}};
  for (const Case& c : cases) EXPECT_EQ(ReplaceAll(c.s, c.from, c.to), c.expected) << c.name;
}

TEST(Text, Utf8CutsWithAccents) {
  struct Case {
    const char* input;
    size_t length;
    size_t cut;
    const char* left;
  };
  // Length and cut count code points, not bytes: "😀é" has length 2. A cut past the end returns the
  // whole string.
  const Case cases[] = {
      {"Açaí", 4, 3, "Aça"}, {"ção", 3, 1, "ç"}, {"😀é", 2, 1, "😀"}, {"abc", 3, 5, "abc"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8Length(c.input), c.length) << c.input;
    EXPECT_EQ(Utf8Left(c.input, c.cut), c.left) << c.input;
  }
}

TEST(Text, SomenteDigitos) {
  EXPECT_EQ(SomenteDigitos("12.345.678/0001-95"), "12345678000195");
  // Only ASCII 0 to 9 are kept; superscript and ordinal marks are dropped.
  EXPECT_EQ(SomenteDigitos("Ação 1ª ²"), "1");
  EXPECT_EQ(SomenteDigitos(""), "");
}

TEST(Text, TextoEntreFirstStartAndNextEnd) {
  struct Case {
    const char* name;
    const char* texto;
    const char* expected;
  };
  // The end marker is searched only after the first start, so an earlier "</a>" is skipped. A
  // missing start or end gives an empty string.
  const Case cases[] = {{"first pair", "<a>1</a><a>2</a>", "1"},
                        {"end only after the start", "</a><a>1</a>", "1"},
                        {"empty between", "<a></a>", ""},
                        {"no start", "1</a>", ""},
                        {"no end", "<a>1", ""}};
  for (const Case& c : cases) EXPECT_EQ(TextoEntre(c.texto, "<a>", "</a>"), c.expected) << c.name;
}

TEST(AccentFolding, Table) {
  EXPECT_EQ(FoldAccents("ÀÁÂÃÄÅ ÇÈÉÊË ÌÍÎÏ ÑÒÓÔÕÖØ ÙÚÛÜÝ"), "AAAAAA CEEEE IIII NOOOOOO UUUUY");
  EXPECT_EQ(FoldAccents("àáâãäå çèéêë ìíîï ñòóôõöø ùúûüýÿ"), "aaaaaa ceeee iiii noooooo uuuuyy");
  // Letters with no plain equivalent become one space each: eleven characters give eleven spaces.
  EXPECT_EQ(FoldAccents("ÆæÐðÞþßºª×÷"), "           ");
  // Tab and DEL become spaces, while backspace, CR and LF pass through.
  EXPECT_EQ(FoldAccents("a\bb\tc\r\nd\x7F"), "a\bb c\r\nd ");
}

TEST(FormatDouble, RoundsOnDecimalExpansion) {
  struct Case {
    const char* name;
    double value;
    int decimals;
    const char* expected;
  };
  // Rounding works on the exact decimal expansion of the stored double. 2.675 and 9.995 sit just
  // below their halves and round down, while the exact tie 0.125 rounds away from zero. A negative
  // value that rounds to zero loses its sign, and NaN prints as "NAN".
  const Case cases[] = {
      {"binary_below_half", 2.675, 2, "2.67"},
      {"exact_half", 0.125, 2, "0.13"},
      {"negative_half", -0.125, 2, "-0.13"},
      {"carry", 9.999, 2, "10.00"},
      {"below_half_binary", 9.995, 2, "9.99"},
      {"carry_exact", 0.5, 0, "1"},
      {"zero", 0.0, 2, "0.00"},
      {"negative_to_zero", -0.001, 2, "0.00"},
      {"tiny", 1e-20, 4, "0.0000"},
      {"round_at_first_digit", 0.005, 2, "0.01"},
      {"big", 123456789012.5, 0, "123456789013"},
      {"ten_places", 1.0 / 3.0, 10, "0.3333333333"},
      {"pad", 1.5, 4, "1.5000"},
      {"nan", std::numeric_limits<double>::quiet_NaN(), 2, "NAN"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDouble(c.value, c.decimals), c.expected) << c.name;
  // The third argument sets the decimal separator.
  EXPECT_EQ(FormatDouble(1234.5, 2, ','), "1234,50");
}

TEST(FloatToStrGeneral, ShortestFifteenDigits) {
  struct Case {
    const char* name;
    double value;
    const char* expected;
  };
  // At most fifteen significant digits are printed, so 0.1+0.2 shows as 0,3. Fixed notation holds
  // down to 0.00001 and up to fifteen integer digits; beyond that an exponent is used, as in
  // 1,5E-6 and 1E20.
  const Case cases[] = {
      {"integer", 3, "3"},
      {"half", 2.5, "2,5"},
      {"tenth", 0.1, "0,1"},
      {"sum_not_exact", 0.1 + 0.2, "0,3"},
      {"binary_below_half", 2.675, "2,675"},
      {"negative", -1.125, "-1,125"},
      {"zero", 0.0, "0"},
      {"smallest_fixed", 0.00001, "0,00001"},
      {"tiny", 0.0000015, "1,5E-6"},
      {"fifteen_integer_digits", 123456789012345.0, "123456789012345"},
      {"huge", 1e20, "1E20"},
      {"trailing_zeros_of_integer", 1200, "1200"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStrGeneral(c.value, ','), c.expected) << c.name;
  EXPECT_EQ(FloatToStrGeneral(2.5, '.'), "2.5");
  // The one-argument form gives a comma, which matches the default decimal separator checked
  // below.
  EXPECT_EQ(FloatToStr(0.5), "0,5");
}

TEST(ShortestDecimal, TheNumberAsTyped) {
  struct Case {
    const char* name;
    std::string text;
    const char* expected;
  };
  // These cases give the shortest digits that read back to the same value, never in exponent form.
  // The float overload gives 2.79, while widening to double first exposes the full binary value.
  // Negative zero prints as "0".
  const Case cases[] = {
      {"binary_below", ShortestDecimal(2.795 / 100), "0.02795"},
      {"float_as_typed", ShortestDecimal(2.79f), "2.79"},
      {"float_read_as_double", ShortestDecimal(static_cast<double>(2.79f)), "2.7899999618530273"},
      {"integer", ShortestDecimal(5.0), "5"},
      {"no_exponent_small", ShortestDecimal(0.00001), "0.00001"},
      {"no_exponent_large", ShortestDecimal(1e20), "100000000000000000000"},
      {"negative", ShortestDecimal(-1.125), "-1.125"},
      {"negative_zero", ShortestDecimal(-0.0), "0"},
      {"separator", ShortestDecimal(3.12345, ','), "3,12345"},
      {"nan", ShortestDecimal(std::nan("")), "NAN"},
      {"infinity", ShortestDecimal(-INFINITY), "-INF"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
  // The largest double prints as its 17 significant digits followed by 292 zeros, with no
  // exponent.
  EXPECT_EQ(ShortestDecimal(-1.7976931348623157e308), "-17976931348623157" + std::string(292, '0'));
  // The smallest subnormal prints as 323 zeros after the point followed by its 5.
  EXPECT_EQ(ShortestDecimal(5e-324), "0." + std::string(323, '0') + "5");
}

TEST(NumberParse, DoublesAndIntegers) {
  double d = 0;
  EXPECT_TRUE(TryParseDouble("1,25", d, ','));
  EXPECT_EQ(d, 1.25);
  EXPECT_TRUE(TryParseDouble("-3.5", d));
  EXPECT_EQ(d, -3.5);
  EXPECT_TRUE(TryParseDouble("+2", d));
  EXPECT_EQ(d, 2.0);
  // Parsing is strict: a wrong separator for the default '.', surrounding blanks, "inf" and a
  // value that overflows to infinity are all refused.
  for (const char* bad : {"", "1.2.3", "1,2", " 1", "1 ", "abc", "inf", "+-1", "1e999"})
    EXPECT_FALSE(TryParseDouble(bad, d)) << bad;
  EXPECT_THROW(ParseDouble("x"), EConvertError);

  struct Case {
    const char* text;
    bool ok;
    int64_t value;
  };
  // A hex prefix is accepted in either case. Values beyond INT64_MAX, in decimal or hex, are
  // refused rather than wrapped.
  const Case cases[] = {{"42", true, 42},
                        {"-7", true, -7},
                        {"+7", true, 7},
                        {"0x1F", true, 31},
                        {"0XfF", true, 255},
                        {"0x", false, 0},
                        {"1.5", false, 0},
                        {"", false, 0},
                        {" 1", false, 0},
                        {"99999999999999999999", false, 0},
                        {"0x7FFFFFFFFFFFFFFF", true, INT64_MAX},
                        {"0x8000000000000000", false, 0}};
  for (const Case& c : cases) {
    int64_t v = -1;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
    // StrToIntDef returns the default -9 in every case the Try form refuses.
    EXPECT_EQ(StrToIntDef(c.text, -9), c.ok ? c.value : -9) << c.text;
  }
  EXPECT_THROW(StrToInt("z"), EConvertError);
}

TEST(DateFormat, FormatAndParse) {
  TDateTime dt = TDateTime::EncodeDateTime(2024, 3, 5, 7, 8, 9, 45);
  struct Case {
    const char* pattern;
    const char* text;
  };
  // mm is the month and nn the minutes, zzz gives three-digit milliseconds, and single d and m are
  // unpadded.
  const Case cases[] = {{"yyyy-mm-dd", "2024-03-05"},
                        {"yyyy-mm-ddThh:nn:ss", "2024-03-05T07:08:09"},
                        {"dd/mm/yyyy hh:nn:ss", "05/03/2024 07:08:09"},
                        {"yyyymmddhhnnss", "20240305070809"},
                        {"hh:nn:ss.zzz", "07:08:09.045"},
                        {"d/m/yy", "5/3/24"}};
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, dt), c.text) << c.pattern;

  TDateTime out;
  // The pattern carries no milliseconds, so the result compares equal to the time encoded without
  // them.
  ASSERT_TRUE(TryParseDateTime("2024-03-05T07:08:09", "yyyy-mm-ddThh:nn:ss", out));
  EXPECT_EQ(out, TDateTime::EncodeDateTime(2024, 3, 5, 7, 8, 9));
  // A pattern with only time fields yields a pure time value, with no date part.
  ASSERT_TRUE(TryParseDateTime("07:08:09", "hh:nn:ss", out));
  EXPECT_EQ(out, TDateTime::EncodeTime(7, 8, 9));
  // An impossible day, a field short of its digits and trailing text are each refused.
  for (const char* bad : {"2024-02-30", "2024-3-05", "2024-03-05x", "2024-03-0", "abcd-03-05"})
    EXPECT_FALSE(TryParseDateTime(bad, "yyyy-mm-dd", out)) << bad;
}

TEST(RegionalSettings, InjectableWithBrazilianDefaults) {
  TDateTime dt = TDateTime::EncodeDateTime(2024, 3, 5, 7, 8, 9);
  // The defaults are a comma for decimals and the dd/mm/yyyy date form.
  EXPECT_EQ(CurrentRegionalSettings().decimal_separator, ',');
  EXPECT_EQ(DateTimeToStr(dt), "05/03/2024 07:08:09");
  RegionalSettings other;
  other.date_separator = '-';
  other.decimal_separator = '.';
  {
    // The guard installs other for this block only.
    testing::ScopedRegionalSettings guarda(other);
    EXPECT_EQ(DateToStr(dt), "05-03-2024");
  }
  // Once the guard is gone, the default separator is back.
  EXPECT_EQ(DateToStr(dt), "05/03/2024");
}

}  // namespace
}  // namespace vorn
