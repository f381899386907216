/*
 * Checks the resource registry. Static ResourceRegistration objects add named byte blocks,
 * FindResource looks them up by name without regard to case, and LoadResource returns the bytes or
 * throws EResNotFound naming the missing resource.
 */
#include "platform/base/resources.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

constexpr std::string_view kTexto = "[Secao]\r\nChave=Valor\r\n";
// These registrations are built during static initialization, so both entries exist before any
// test runs.
const ResourceRegistration kRegistro("RecursoDeTeste", kTexto);
const ResourceRegistration kBinario("BinarioDeTeste", std::string_view("a\0b", 3));

TEST(Resources, FoundByNameWithoutRegardToCase) {
  struct Case {
    const char* name;
    const char* lookup;
    bool found;
  } cases[] = {
      {"exact", "RecursoDeTeste", true},          {"upper", "RECURSODETESTE", true},
      {"lower", "recursodeteste", true},          {"prefix only", "RecursoDe", false},
      {"blank around", " RecursoDeTeste", false}, {"empty", "", false},
  };
  for (const auto& c : cases) {
    auto data = FindResource(c.lookup);
    // A lookup matches only the whole name: a prefix, a leading blank and an empty name all find
    // nothing.
    EXPECT_EQ(data.has_value(), c.found) << c.name;
    if (c.found && data) {
      EXPECT_EQ(*data, kTexto) << c.name;
    }
  }
}

TEST(Resources, KeepsBytesAndReportsMissingName) {
  // The lower-case name still finds the entry, and all three bytes come back, including the zero
  // in the middle.
  EXPECT_EQ(LoadResource("binariodeteste"), std::string_view("a\0b", 3));
  try {
    LoadResource("NaoExiste");
    FAIL() << "no error";
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.Message(), "Recurso não encontrado: NaoExiste");
  }
}

}  // namespace
}  // namespace vorn
