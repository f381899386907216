/*
 * Checks that the DFe exception returns its message byte for byte, including empty text, CRLF
 * breaks and accented characters, and that a derived exception caught through the base still
 * reports its own ClassName.
 */
#include <gtest/gtest.h>

#include "framework/vorn_dfe_exception.h"

namespace vorn {
namespace {

TEST(EVornDFeException, KeepsMessageExactly) {
  EXPECT_STREQ(EVornDFeException("").what(), "");
  EXPECT_EQ(EVornDFeException("linha 1\r\nlinha 2").Message(), "linha 1\r\nlinha 2");
  EXPECT_EQ(EVornDFeException::CreateDef("ação").Message(), "ação");
}

TEST(EVornDFeException, BaseCatchesDerived) {
  try {
    throw EVornDFeExceptionNoPrivateKey("Certificado não permite Exportar Chave Privada.");
  } catch (const EVornDFeException& e) {
    EXPECT_STREQ(e.ClassName(), "EVornDFeExceptionNoPrivateKey");
    return;
  }
  FAIL() << "not caught as EVornDFeException";
}

}  // namespace
}  // namespace vorn
