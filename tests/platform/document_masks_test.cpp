/*
 * Checks the document masks case by case. Already-punctuated input comes back the same, and some
 * short inputs are padded with leading zeros. Input of a length no mask accepts is returned as
 * given, and input with no digits gives an empty string. The registration mask also takes a state
 * code, in either letter case, and an unknown code leaves the text unchanged. FloatToStr is
 * checked under the default regional settings and again with a point as the decimal separator.
 */
#include "platform/base/document_masks.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/base/number_format.h"
#include "platform/base/regional_settings.h"
#include "tests/support/scoped_globals.h"

namespace vorn {
namespace {

TEST(DocumentMasks, Table) {
  using F = std::function<std::string(std::string_view)>;
  const F cpf = FormatarCPF, cnpj = FormatarCNPJ, cep = FormatarCEP, fone = FormatarFone;
  // Binds a state code so the registration mask fits the same one-argument column as the other
  // masks; the captured pointer is a string literal, which outlives the table.
  auto ie = [](const char* uf) {
    return F([uf](std::string_view t) { return FormatarInscricaoEstadual(t, uf); });
  };
  struct Caso {
    const char* nome;
    F mascara;
    const char* entrada;
    const char* esperado;
  };
  const Caso casos[] = {
      {"cpf 11 digits", cpf, "12345678909", "123.456.789-09"},
      {"cpf typed with dots", cpf, "123.456.789-09", "123.456.789-09"},
      {"cpf short is padded", cpf, "345678909", "003.456.789-09"},
      {"cpf too long stays", cpf, "123456789012", "123456789012"},
      {"cpf empty", cpf, "", ""},
      {"cnpj 14 digits", cnpj, "12345678000195", "12.345.678/0001-95"},
      {"cnpj typed", cnpj, "12.345.678/0001-95", "12.345.678/0001-95"},
      {"cnpj empty", cnpj, "", ""},
      {"cnpj without digits", cnpj, "-", ""},
      {"cep 4 digits", cep, "1234", "01234-000"},
      {"cep 5 digits", cep, "12345", "12345-000"},
      {"cep 7 digits", cep, "1234567", "01234-567"},
      {"cep 8 digits typed", cep, "01310-100", "01310-100"},
      {"cep 9 digits stay", cep, "123456789", "123456789"},
      {"cep empty", cep, "", ""},
      {"phone 8", fone, "32345678", "3234-5678"},
      {"phone 9", fone, "912345678", "91234-5678"},
      {"phone 10", fone, "1132345678", "(11) 3234-5678"},
      {"phone 11 typed", fone, "(11) 91234-5678", "(11) 91234-5678"},
      {"phone 7 stays", fone, "3234567", "3234567"},
      {"phone empty", fone, "", ""},
      {"ie SP 12", ie("SP"), "110042490114", "110.042.490.114"},
      {"ie MG 13", ie("mg"), "0623079040081", "062.307.904/0081"},
      {"ie PE two lengths", ie("PE"), "032141840", "0321418-40"},
      {"ie wrong length stays", ie("SP"), "12345", "12345"},
      {"ie unknown state stays", ie("XX"), "110042490114", "110042490114"},
      {"ie Isento", ie("SP"), "Isento", "Isento"},
      {"ie rural producer stays", ie("SP"), "P-01100424.3/002", "P-01100424.3/002"},
      {"ie empty", ie("SP"), "", ""},
  };
  // Streaming the row's name makes a failure say which case broke.
  for (const Caso& c : casos) EXPECT_EQ(c.mascara(c.entrada), c.esperado) << c.nome;
}

TEST(DocumentMasks, LongestRegistrationMask) {
  // Pernambuco's 14-digit form, longer than a 15-character field.
  EXPECT_EQ(TamanhoMaximoInscricaoEstadual(), 18u);
  // 14 digits plus four separators gives the 18 characters checked above.
  EXPECT_EQ(FormatarInscricaoEstadual("18100100000049", "PE"), "18.1.001.0000004-9");
}

TEST(PlainFloatConversion, UnderRegionalSettings) {
  struct Caso {
    const char* nome;
    double valor;
    const char* esperado;
  };
  const Caso casos[] = {
      {"whole", 3, "3"},
      {"half", 2.5, "2,5"},
      {"tenth", 0.1, "0,1"},
      {"negative", -1.5, "-1,5"},
      {"fifteen digits", 1.0 / 3, "0,333333333333333"},
  };
  // The default settings use a comma; one third shows that 15 significant digits are kept.
  for (const Caso& c : casos) EXPECT_EQ(FloatToStr(c.valor), c.esperado) << c.nome;

  RegionalSettings ponto;
  ponto.decimal_separator = '.';
  // The guard lives until the test ends, so it covers both checks below.
  testing::ScopedRegionalSettings guarda(ponto);
  EXPECT_EQ(FloatToStr(2.5), "2.5");
  // No thousands separator appears, even with a point as the decimal separator.
  EXPECT_EQ(FloatToStr(1234.5), "1234.5");
}

}  // namespace
}  // namespace vorn
