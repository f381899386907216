/*
 * Tests for the functions that read and rewrite a trigger file's name. InterpretaNomeDisparo sorts
 * a name into emission, cancellation or invalid, and gives its number. NomeVisivel escapes bytes
 * that would hide or forge a line. NomeDoResultado percent-escapes bytes outside a kept set and
 * cuts long names with a hash. NomeNoResultado keeps what the code page holds and otherwise gives
 * the result file's escaped name. Each test walks a table of cases and tags every failure with the
 * case's name or input.
 */
#include "app/nome_disparo.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vorn {
namespace {

TEST(InterpretaNomeDisparoTest, OnlyNumbersAndLowerCaseCancPrefix) {
  using T = Disparo::Tipo;
  struct Case {
    const char* nome;
    T tipo;
    int32_t numero;
  };
  // The number must fit int32_t, so 2147483647 passes while 2147483648 and longer digit strings
  // are invalid. The extension matches in any case, but the "canc_" prefix must be lowercase.
  // Every invalid case expects numero 0.
  const Case cases[] = {
      {"123.txt", T::kEmissao, 123},
      {"123.TXT", T::kEmissao, 123},
      {"0.txt", T::kEmissao, 0},
      {"canc_7.txt", T::kCancelamento, 7},
      {"canc_7.Txt", T::kCancelamento, 7},
      {"2147483647.txt", T::kEmissao, 2147483647},
      {"CANC_7.txt", T::kInvalido, 0},
      {"Canc_7.txt", T::kInvalido, 0},
      {"cancelar.txt", T::kInvalido, 0},
      {"canc_.txt", T::kInvalido, 0},
      {"abc.txt", T::kInvalido, 0},
      {".txt", T::kInvalido, 0},
      {"12.3.txt", T::kInvalido, 0},
      {"-5.txt", T::kInvalido, 0},
      {"+5.txt", T::kInvalido, 0},
      {"99999999999.txt", T::kInvalido, 0},
      {"2147483648.txt", T::kInvalido, 0},
      {"123.xml", T::kInvalido, 0},
      {"canc_canc_7.txt", T::kInvalido, 0},
  };
  for (const Case& k : cases) {
    const Disparo d = InterpretaNomeDisparo(k.nome);
    EXPECT_EQ(d.tipo, k.tipo) << k.nome;
    EXPECT_EQ(d.numero, k.numero) << k.nome;
  }
}

TEST(NomeDisparoTest, VisibleNameEscapesWhatWouldHideOrForgeALine) {
  struct Case {
    const char* caso;
    std::string nome, visivel;
  };
  const Case cases[] = {
      {"plain", "123.txt", "123.txt"},
      {"space and accents stay", "nota de jo\u00e3o.txt", "nota de jo\u00e3o.txt"},
      {"line feed", "2\n12.txt", "2\\n12.txt"},
      {"carriage return", "2\r12.txt", "2\\r12.txt"},
      {"tab", "2\t12.txt", "2\\t12.txt"},
      {"backslash, so that an escape written out differs", "2\\n12.txt", "2\\\\n12.txt"},
      {"control byte", std::string("3\x01.txt"), "3\\x01.txt"},
      {"delete", std::string("3\x7f.txt"), "3\\x7F.txt"},
  };
  // A backslash is doubled, so the literal text "2\n12" comes out as "2\\n12" and can't pass for
  // an escaped line feed. DEL (0x7f) prints as uppercase hex, "\x7F".
  for (const Case& k : cases) EXPECT_EQ(NomeVisivel(k.nome), k.visivel) << k.caso;
}

// Returns `vezes` copies of `trecho` joined together, or an empty string when `vezes` is zero or
// less.
std::string Repetir(const std::string& trecho, int vezes) {
  std::string r;
  for (int i = 0; i < vezes; ++i) r += trecho;
  return r;
}

TEST(NomeDisparoTest, ResultNameKeepsSafeBytesAndEscapesTheRest) {
  struct Case {
    const char* caso;
    std::string nome, arquivo;
  };
  // The last case is the longest name kept whole: 83 spaces escape to 249 bytes, and "ab.txt"
  // brings it to 255. "%" itself becomes %25, so a name already holding "%09" stays distinct.
  const Case cases[] = {
      {"a handled name stays", "123.TXT", "123.TXT"},
      {"a safe refused name stays", "CANC_7.txt", "CANC_7.txt"},
      {"each range's edges kept", "09AZaz._- .txt", "09AZaz._-%20.txt"},
      {"the bytes just outside each range", ":@[`{ 1.txt", "%3A%40%5B%60%7B%201.txt"},
      {"a percent sign is escaped too", "211%09.txt", "211%2509.txt"},
      {"bytes above ASCII", "\u65e5\u672c.txt", "%E6%97%A5%E6%9C%AC.txt"},
      {"the extension kept as it is", "a b.t t", "a%20b.t t"},
      {"as long as a name may be once escaped", std::string(83, ' ') + "ab.txt",
       Repetir("%20", 83) + "ab.txt"},
  };
  for (const Case& k : cases) EXPECT_EQ(NomeDoResultado(k.nome), k.arquivo) << k.caso;
}

TEST(NomeDisparoTest, LongResultNamesAreCutWithAHashAndStayApart) {
  // The names a and b differ only after 600 escaped bytes, so a cut alone would make them equal.
  // The "%H" hash part keeps them apart, and the set size of 3 checks this.
  const std::string a = std::string(200, ' ') + "1.txt";
  const std::string b = std::string(200, ' ') + "2.txt";
  // 256 bytes once escaped, one past the longest name.
  const std::string c = std::string(83, ' ') + "abc.txt";
  std::set<std::string> arquivos;
  for (const std::string& nome : {a, b, c}) {
    const std::string arquivo = NomeDoResultado(nome);
    EXPECT_LE(arquivo.size(), 255u);
    EXPECT_TRUE(arquivo.starts_with("%20%20")) << arquivo;
    EXPECT_NE(arquivo.find("%H"), std::string::npos) << arquivo;
    EXPECT_TRUE(arquivo.ends_with(".txt")) << arquivo;
    // A cut never splits an escape.
    EXPECT_EQ(arquivo.find("%H") % 3, 0u) << arquivo;
    arquivos.insert(arquivo);
  }
  EXPECT_EQ(arquivos.size(), 3u);
  // The cut is deterministic, so the same input always gives the same file name.
  EXPECT_EQ(NomeDoResultado(a), NomeDoResultado(a));
}

TEST(NomeDisparoTest, NameInAResultNeverLosesCharactersToTheCodePage) {
  struct Case {
    const char* caso;
    std::string nome, no_resultado;
  };
  // Latin-1 letters pass through unchanged, and other letters take the result file's percent form.
  // A lone 0xE3 byte is not valid UTF-8, so it is escaped as %E3.
  const Case cases[] = {
      {"ASCII", "abc.txt", "abc.txt"},
      {"Latin-1 letters the code page holds", "jo\u00e3o.txt", "jo\u00e3o.txt"},
      {"escaped control characters", "2\n12.txt", "2\\n12.txt"},
      {"letters it lacks: the result file's name", "\u65e5\u672c.txt", "%E6%97%A5%E6%9C%AC.txt"},
      {"bytes that are no UTF-8", "jo\xe3o.txt", "jo%E3o.txt"},
  };
  for (const Case& k : cases) EXPECT_EQ(NomeNoResultado(k.nome), k.no_resultado) << k.caso;
}

}  // namespace
}  // namespace vorn
