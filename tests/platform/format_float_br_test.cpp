/*
 * Checks FormatFloatBr's Brazilian output, with dots grouping thousands and a comma before the
 * decimals, for doubles, Currency values and 64-bit integers, and that values with no digits
 * throw.
 */
#include "platform/base/format_float_br.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/exception.h"

namespace vorn {
namespace {

TEST(FormatFloatBr, MasksAndRounding) {
  struct Case {
    const char* name;
    double value;
    const char* mask;
    const char* as_double;
    const char* as_currency;
  };
  // Each row is formatted twice, as a double and as a Currency; the two expected strings differ
  // only in half_by_type, where 2.675 gives 2,67 as a double and 2,68 as a Currency.
  const Case cases[] = {
      {"grouping", 1234.5, ",0.00", "1.234,50", "1.234,50"},
      {"four_decimals", 0.1234, ",0.0000", "0,1234", "0,1234"},
      {"long_mask", 1234567.891, "###,###,##0.00", "1.234.567,89", "1.234.567,89"},
      {"no_negative_zero", -0.001, "0.00", "0,00", "0,00"},
      {"half_by_type", 2.675, "0.00", "2,67", "2,68"},
      {"half_to_integer", 0.5, "0", "1", "1"},
      {"negative_grouped", -1234567.5, ",0.00", "-1.234.567,50", "-1.234.567,50"},
      {"optional_decimals", 1.5, "0.##", "1,5", "1,5"},
      {"optional_all_zero", 3, "0.##", "3", "3"},
      {"optional_integer", 0.25, "#.00", ",25", ",25"},
      {"literals", 9.9, "R$ ,0.00", "R$ 9,90", "R$ 9,90"},
      {"six_decimals", 1.5, "0.000000", "1,500000", "1,500000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFloatBr(c.value, c.mask), c.as_double) << c.name;
    EXPECT_EQ(FormatFloatBr(Currency::FromDouble(c.value), c.mask), c.as_currency) << c.name;
  }
}

TEST(FormatFloatBr, IntegersAndBadValues) {
  EXPECT_EQ(FormatFloatBr(int64_t{-1234567}, ",0"), "-1.234.567");
  EXPECT_EQ(FormatFloatBr(int64_t{5}, "000.0"), "005,0");
  // INT64_MIN has no positive int64 counterpart, yet all of its digits still come out grouped.
  EXPECT_EQ(FormatFloatBr(INT64_MIN, ",0"), "-9.223.372.036.854.775.808");
  // NaN and infinity both throw EConvertError rather than yielding text.
  EXPECT_THROW(FormatFloatBr(std::nan(""), "0.00"), EConvertError);
  EXPECT_THROW(FormatFloatBr(INFINITY, "0.00"), EConvertError);
}

}  // namespace
}  // namespace vorn
