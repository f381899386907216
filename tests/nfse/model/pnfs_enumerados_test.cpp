/*
 * Pins every enumeration value to its ordinal and every enumeration to its value count. It uses
 * the same transcribed data file that enum_printers.h reads. It also checks that gtest prints
 * values by name, spot-checks some ordinals by hand, and checks that EnumFromOrdinal returns an
 * empty result for ordinals out of range.
 */
#include <gtest/gtest.h>

#include "nfse/model/pnfs_enumerados.h"
#include "tests/nfse/model/enum_printers.h"

namespace vorn {
namespace {

// Every value of every enumeration by name, at its ordinal, and every count:
// the list is transcribed from the enumeration lists into data/.
TEST(Enumerados, EveryValueAtItsOrdinal) {
  struct Case {
    const char* name;
    int actual;
    int expected;
  };
  // The macros are redefined so that the same file yields test rows: each CONTAGEM row becomes a
  // count case, and each NOME row becomes a value case.
  const Case cases[] = {
#define CONTAGEM(E, n) {#E " count", kEnumCount<E>, n},
#define NOME(E, v, o) {#E "::" #v, Ordinal(E::v), o},
#include "data/enumerados.inc"
#undef NOME
#undef CONTAGEM
  };
  // Guards the data file itself: adding a row to enumerados.inc or dropping one changes this
  // total.
  EXPECT_EQ(std::size(cases), 397u);  // 366 values and 31 counts
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// A failing row names the value, not its ordinal.
TEST(Enumerados, PrintedByName) {
  EXPECT_EQ(::testing::PrintToString(TnfseProvedor::proVirtual), "proVirtual");
  EXPECT_EQ(::testing::PrintToString(TLayOutXML::loLencois), "loLencois");
  EXPECT_EQ(::testing::PrintToString(TnfseStatusRPS::srCancelado), "srCancelado");
}

TEST(Enumerados, SpotOrdinals) {
  struct Case {
    const char* name;
    int actual;
    int expected;
  };
  const Case cases[] = {
      {"proNFSeBrasil", Ordinal(TnfseProvedor::proNFSeBrasil), 56},
      {"proInfiscv11", Ordinal(TnfseProvedor::proInfiscv11), 73},
      {"proLencois", Ordinal(TnfseProvedor::proLencois), 109},
      {"progeNFe", Ordinal(TnfseProvedor::progeNFe), 110},
      {"no50", Ordinal(TnfseNaturezaOperacao::no50), 16},
      {"no991", Ordinal(TnfseNaturezaOperacao::no991), 89},
      {"loLencois", Ordinal(TLayOutXML::loLencois), 19},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(Enumerados, OrdinalConversionIsRangeChecked) {
  EXPECT_EQ(EnumFromOrdinal<TnfseProvedor>(110), TnfseProvedor::progeNFe);
  EXPECT_EQ(EnumFromOrdinal<TnfseProvedor>(0), TnfseProvedor::proNenhum);
  EXPECT_EQ(EnumFromOrdinal<TLayOutXML>(19), TLayOutXML::loLencois);
  struct Case {
    const char* name;
    int ordinal;
  };
  const Case bad[] = {{"negative", -1}, {"one past", 111}, {"byte max", 255}, {"large", 1 << 20}};
  for (const Case& c : bad)
    EXPECT_FALSE(EnumFromOrdinal<TnfseProvedor>(c.ordinal).has_value()) << c.name;
  EXPECT_FALSE(EnumFromOrdinal<TnfseSimNao>(2).has_value());
}

}  // namespace
}  // namespace vorn
