/*
 * Tests AliquotaNaForma and IssDaAliquota, both driven by tables of cases. AliquotaNaForma takes a
 * percentage as text and returns it in a layout's form, as a percent or a fraction with a given
 * number of places, or throws an Exception whose message gives the reason. IssDaAliquota
 * multiplies a base by a rate in such a form and gives the ISS to the cent.
 */
#include "nfse/model/aliquota_iss.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/base/exception.h"

namespace vorn {
namespace {

// As the cases show, a fraction is the percent over 100, so "5" becomes 0.0500, while casas is the
// number of places the layout can carry.
constexpr FormaAliquota kPercentual{.fracao = false, .casas = 4};
constexpr FormaAliquota kFracao{.fracao = true, .casas = 4};
constexpr FormaAliquota kPercentualDuasCasas{.fracao = false, .casas = 2};

// Each case expects either a rate or an error message, with the other field empty. The try branch
// checks that no error was expected and the catch branch checks that no rate was.
TEST(AliquotaNaForma, StatesTheRateOrNamesWhyNot) {
  struct Case {
    const char* name;
    const char* percentual;
    FormaAliquota forma;
    const char* aliquota;  // empty when refused
    const char* erro;
  };
  // Trailing zeros need no places: "2.7900" as a fraction is 0.0279 and fits four places. "2.795"
  // needs 0.02795 as a fraction, five places, so it is refused.
  const Case cases[] = {
      {"whole_percent", "5", kPercentual, "5.0000", ""},
      {"whole_as_fraction", "5", kFracao, "0.0500", ""},
      {"two_places_as_fraction", "2.79", kFracao, "0.0279", ""},
      {"trailing_zeros_count_nothing", "2.7900", kFracao, "0.0279", ""},
      {"four_places_percent", "2.795", kPercentual, "2.7950", ""},
      {"hundred", "100", kPercentual, "100.0000", ""},
      {"hundred_as_fraction", "100", kFracao, "1.0000", ""},
      {"ten_as_fraction", "10", kFracao, "0.1000", ""},
      {"zero", "0", kPercentual, "0.0000", ""},
      {"signed", "+2.5", kPercentualDuasCasas, "2.5000", ""},
      {"fraction_needs_five_places", "2.795", kFracao, "",
       "Alíquota de ISS de 2,795% não cabe no RPS, cujo layout a informa como fração (0,02795) "
       "com 4 casas decimais"},
      {"percent_needs_five_places", "3.12345", kPercentual, "",
       "Alíquota de ISS de 3,12345% não cabe no RPS, cujo layout a informa com 4 casas decimais"},
      {"layout_of_two_places", "2.555", kPercentualDuasCasas, "",
       "Alíquota de ISS de 2,555% não cabe no RPS, cujo layout a informa com 2 casas decimais"},
      {"tiny", "0.000000000000000000001", kPercentual, "",
       "Alíquota de ISS de 0,000000000000000000001% não cabe no RPS, cujo layout a informa com 4 "
       "casas decimais"},
      {"above_a_hundred", "100.0001", kPercentual, "",
       "Alíquota de ISS de 100,0001% passa de 100%"},
      {"far_above", "100000000000000000000000", kFracao, "",
       "Alíquota de ISS de 100000000000000000000000% passa de 100%"},
      {"negative", "-1", kPercentual, "", "Alíquota de ISS de -1% é negativa"},
      {"not_a_number", "NAN", kPercentual, "", "Alíquota de ISS 'NAN' não é um número"},
      {"point_alone", ".", kPercentual, "", "Alíquota de ISS '.' não é um número"},
      {"two_points", "1.2.3", kPercentual, "", "Alíquota de ISS '1.2.3' não é um número"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Format(4) always prints four places, whatever casas is, so the two-place case "+2.5" reads
      // "2.5000".
      EXPECT_EQ(AliquotaNaForma(c.percentual, c.forma).Format(4), c.aliquota);
      EXPECT_STREQ(c.erro, "");
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.erro);
      EXPECT_STREQ(c.aliquota, "");
    }
  }
}

// The ISS is always the base at the rate stated, whatever its size.
TEST(IssDaAliquota, BaseTimesTheStatedRateToTheCent) {
  struct Case {
    const char* name;
    const char* base;
    const char* aliquota;
    FormaAliquota forma;
    const char* iss;
  };
  // Worked cases: 1000 at 3.1235% is 31.235, rounded up to 31.24. 1000.01 at 0.0001% is about
  // 0.001, giving 0.00. -100.01 at 5% is -5.0005, giving -5.00. For "largest_money", 100% of
  // 922337203685477.5807 keeps only the cents, giving ...5800.
  const Case cases[] = {
      {"percent", "1000.00", "5", kPercentual, "50.0000"},
      {"fraction", "1000.00", "0.0279", kFracao, "27.9000"},
      {"fraction_of_2795_would_be", "1000.00", "0.028", kFracao, "28.0000"},
      {"third_decimal_five_rounds_up", "1000.00", "3.1235", kPercentual, "31.2400"},
      {"third_decimal_below_five_cuts", "123.45", "2", kPercentual, "2.4700"},
      {"cut", "1000.01", "0.0001", kPercentual, "0.0000"},
      {"huge_fraction", "999999999999.99", "0.0279", kFracao, "27900000000.0000"},
      {"huge_percent", "999999999999.99", "5", kPercentual, "50000000000.0000"},
      {"huge_whole", "999999999999.99", "100", kPercentual, "999999999999.9900"},
      {"largest_money", "922337203685477.5807", "100", kPercentual, "922337203685477.5800"},
      {"negative_is_cut", "-100.01", "5", kPercentual, "-5.0000"},
      {"no_rate", "1000.00", "0", kPercentual, "0.0000"},
  };
  // The case name is printed only when the comparison fails.
  for (const Case& c : cases)
    EXPECT_EQ(
        IssDaAliquota(Currency::Parse(c.base), Currency::Parse(c.aliquota), c.forma).Format(4),
        c.iss)
        << c.name;
}

}  // namespace
}  // namespace vorn
