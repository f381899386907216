/*
 * Checks that RoundTo5 to two places gives the same values, signs included, whether the decimal
 * separator is a comma or a period. Each case runs under both separators, with the regional
 * settings for each pass set by ScopedRegionalSettings.
 */
#include "app/round_to5.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/regional_settings.h"
#include "tests/support/scoped_globals.h"

namespace vorn {
namespace {

TEST(RoundTo5, TwoPlacesWhateverTheSeparator) {
  struct Case {
    const char* name;
    double valor;
    double esperado;
  };
  // Some values sit just below half in binary, such as 2.675, yet are expected to round up to
  // 2.68. A negative half goes toward plus infinity, so -1.125 gives -1.12.
  const Case cases[] = {
      {"half_up", 1.125, 1.13},
      {"below_half", 1.124, 1.12},
      {"one_place", 2.5, 2.5},
      {"integer", 7, 7},
      {"binary_below_half", 2.675, 2.68},
      {"binary_below_half_small", 1.005, 1.01},
      {"sum_with_binary_noise", 0.1 + 0.2, 0.3},
      {"negative_half_toward_plus_infinity", -1.125, -1.12},
      {"negative_below_half", -1.124, -1.12},
      {"carry", 9.995, 10.0},
      {"far_below_a_hundredth", 0.000001, 0.0},
      {"carry_to_exactly_one", 0.996, 1.0},
      {"negative_below_a_cent_is_plain_zero", -0.004, 0.0},
  };
  for (char separador : {',', '.'}) {
    RegionalSettings regional;
    regional.decimal_separator = separador;
    // The thousands separator is always the other character, so it never equals the decimal one.
    regional.thousand_separator = separador == ',' ? '.' : ',';
    testing::ScopedRegionalSettings guarda(regional);
    for (const Case& c : cases) {
      // -2 asks for hundredths.
      const double resultado = RoundTo5(c.valor, -2);
      EXPECT_EQ(resultado, c.esperado) << c.name << " with '" << separador << "'";
      // -0 compares equal to 0, but its sign shows once it is printed.
      EXPECT_EQ(std::signbit(resultado), std::signbit(c.esperado))
          << c.name << " with '" << separador << "'";
    }
  }
}

}  // namespace
}  // namespace vorn
