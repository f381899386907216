/*
 * Checks EmbaralharComChave. It XORs each byte of the text with the key repeated along it, but
 * leaves a byte unchanged when it equals its key byte, so no zero byte is produced. With that
 * rule, applying it twice with the same key gives back the text.
 */
#include <gtest/gtest.h>

#include "platform/base/scramble.h"

namespace vorn {
namespace {

TEST(EmbaralharComChave, Cases) {
  struct Case {
    const char* name;
    std::string texto, chave, expected;
  } cases[] = {
      {"xor with the key", "AB", "12", std::string("\x70\x70", 2)},
      {"key repeats", "AAA", "1", std::string("\x70\x70\x70", 3)},
      {"byte equal to its key byte stays", "1A", "12", std::string("1\x73", 2)},
      {"empty key leaves the text", "senha", "", "senha"},
      {"empty text", "", "123", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EmbaralharComChave(c.texto, c.chave), c.expected) << c.name;
  }
}

TEST(EmbaralharComChave, IsItsOwnInverseWithoutZeroBytes) {
  const std::string chave = "103015123";
  for (std::string senha : {"s3cr3t!", "1030", "çãõ senha longa com acentos", "\xff\x01"}) {
    const std::string embaralhada = EmbaralharComChave(senha, chave);
    // The inverse holds only because no output byte is zero. A zero would mean a text byte equal
    // to its key byte, which the function keeps as it is.
    EXPECT_EQ(embaralhada.find('\0'), std::string::npos) << senha;
    EXPECT_EQ(EmbaralharComChave(embaralhada, chave), senha);
  }
}

}  // namespace
}  // namespace vorn
