/*
 * Table-driven tests of the pcn_aux helpers: UF codes, XML text filtering and entity decoding,
 * CNPJ and CPF check digits, small formatters, tag lists, substring positions, the time zone
 * setting and element extraction. Each row puts its name or input into the failure message, so a
 * broken row is identified. The time zone tests use a fixture that installs a fixed offset source
 * before each test and removes it afterwards, so results do not depend on the machine's zone.
 */
#include <gtest/gtest.h>

#include "framework/pcn_aux.h"
#include "platform/base/exception.h"

namespace vorn {
namespace {

// Codes outside the known set, including zero and negatives, map to "", and 90 and 91 map to "DF"
// as well as 53.
TEST(PcnAux, SiglaUF) {
  struct Case {
    int codigo;
    const char* expected;
  };
  const Case cases[] = {{35, "SP"}, {12, "AC"}, {53, "DF"}, {90, "DF"}, {91, "DF"},
                        {17, "TO"}, {0, ""},    {10, ""},   {99, ""},   {-1, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(SiglaUFPorCodigo(c.codigo), c.expected) << c.codigo;
    // CodigoUFValido must agree exactly with whether the code has a non-empty sigla.
    EXPECT_EQ(CodigoUFValido(c.codigo), *c.expected != '\0') << c.codigo;
  }
}

// Argument order is FiltrarTextoXml(espacos, input, acentos, quebras, quebra). Outer blanks are
// trimmed in every row, but runs of blanks inside collapse only with espacos; line breaks are
// replaced only with quebras, and accents fold only with acentos.
TEST(PcnAux, FiltrarTextoXml) {
  struct Case {
    const char* name;
    bool espacos, acentos, quebras;
    const char* quebra;
    const char* input;
    const char* expected;
  };
  // Tracing the first row with every flag on: "Açaí" folds to "Acai", "  &  " collapses to " & "
  // and the ampersand becomes "&amp;", CRLF becomes ";", and the outer blanks go, giving "Acai
  // &amp; Cia;Ltda". In other rows an emoji becomes "?" while "€" survives, º, ª and ß become
  // blanks, and Æ is dropped entirely.
  const Case cases[] = {
      {"example", true, true, true, ";", "  Açaí  &  Cia\r\nLtda  ", "Acai &amp; Cia;Ltda"},
      {"crlf_only", true, true, true, ";", "\r\n", ""},
      {"blanks_kept_inside", false, true, false, ";", "  a   b  ", "a   b"},
      {"escapes", false, false, false, ";", "<a href=\"x\">'</a>",
       "&lt;a href=&quot;x&quot;&gt;&#39;&lt;/a&gt;"},
      {"accents_kept", false, false, false, ";", "ação", "ação"},
      {"outside_code_page", false, false, false, ";", "x😀€", "x?€"},
      {"signs_become_blanks", true, true, false, ";", "Nº 1ª Straße", "N 1 Stra e"},
      {"stroke_folds", false, true, false, ";", "Øre Ý Æ", "Ore Y"},
      {"tab_becomes_blank", true, true, false, ";", "a\t\tb", "a b"},
      {"lone_cr_and_lf", false, true, true, "|", "a\rb\nc", "a|b|c"},
      {"empty_replacement", false, true, true, "", "a\r\nb", "ab"},
      {"backspace_becomes_blank", true, true, false, ";", "Honorários\b de\boutubro\b",
       "Honorarios de outubro"},
      {"backspace_with_accents_kept", false, false, false, ";", "ação\bx", "ação x"},
      {"controls_with_accents_kept", true, false, false, ";", "a\x01\x1F\x0B\x0C b\x7F\tc",
       "a b\x7F\tc"},
      {"line_breaks_kept", false, false, false, ";", "a\r\nb\nc", "a\r\nb\nc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FiltrarTextoXml(c.espacos, c.input, c.acentos, c.quebras, c.quebra), c.expected)
        << c.name;
}

// Trims the text and decodes named and hex entities; "&amp;lt;" decodes twice to "<". A hex entity
// that is zero, a surrogate, above 10FFFF or not hex loses "&#x" and ";" but keeps its digits. An
// unterminated hex entity at the end still decodes, but followed by a blank it does not: "x &#x41
// b" gives "x 41 b".
TEST(PcnAux, DesfazerEntidadesXml) {
  struct Case {
    const char* name;
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"example", " a &lt;b&gt; &#x41; ", "a <b> A"},
      {"double_decoding_kept", "&amp;lt;", "<"},
      {"quot_apos", "&quot;&#39;", "\"'"},
      {"hex_latin1", "caf&#xE9;", "café"},
      {"hex_one_code_point", "&#x263A;", "☺"},
      {"hex_leading_zeros", "&#x00E9;", "é"},
      {"hex_astral", "&#x1F600;", "😀"},
      {"hex_lower_x_digits", "&#xe9;&#xe9;", "éé"},
      {"hex_zero_keeps_digits", "a&#x0;b", "a0b"},
      {"hex_surrogate_keeps_digits", "&#xD800;", "D800"},
      {"hex_too_big_keeps_digits", "&#x110000;", "110000"},
      {"hex_not_hex_keeps_digits", "&#xZZ;", "ZZ"},
      {"hex_unterminated", "x &#x41", "x A"},
      {"hex_unterminated_bad", "x &#x41 b", "x 41 b"},
  };
  for (const Case& c : cases) EXPECT_EQ(DesfazerEntidadesXml(c.input), c.expected) << c.name;
}

// Only bare digit strings of the right length with correct check digits pass; formatted, all-zero,
// repeated-digit, short, lettered and empty inputs fail both checks, and no valid CNPJ passes as a
// CPF.
TEST(PcnAux, CnpjCpf) {
  struct Case {
    const char* name;
    const char* input;
    bool cnpj;
    bool cpf;
  };
  const Case cases[] = {
      {"cnpj_valid", "11222333000181", true, false},
      {"cnpj_valid_2", "11444777000161", true, false},
      {"cnpj_bad_digit", "11222333000182", false, false},
      {"cnpj_zeros", "00000000000000", false, false},
      {"cnpj_formatted", "11.222.333/0001-81", false, false},
      {"cnpj_short", "1122233300018", false, false},
      {"cpf_valid", "52998224725", false, true},
      {"cpf_valid_2", "11144477735", false, true},
      {"cpf_bad_digit", "52998224724", false, false},
      {"cpf_repeated", "11111111111", false, false},
      {"cpf_letters", "5299822472a", false, false},
      {"empty", "", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CNPJValido(c.input), c.cnpj) << c.name;
    EXPECT_EQ(CPFValido(c.input), c.cpf) << c.name;
  }
}

// NumeroComZerosEsquerda keeps the last digits when the number is too long (12345 at width 3 gives
// "345"). EscaparXml escapes an existing "&amp;" again. FormatarNumeroNFSe trims, pads to 15
// digits and puts a dot after the fourth: "123" gives "0000.00000000123", and 17 digits keep only
// the first 15. XmlContemAssinatura ignores case but not a "ds:" prefix.
TEST(PcnAux, SmallHelpers) {
  EXPECT_EQ(NumeroComZerosEsquerda(5, 3), "005");
  EXPECT_EQ(NumeroComZerosEsquerda(12345, 3), "345");
  EXPECT_EQ(NumeroComZerosEsquerda(7, 0), "");
  EXPECT_TRUE(EhSomenteDigitos("0123"));
  EXPECT_FALSE(EhSomenteDigitos(""));
  EXPECT_FALSE(EhSomenteDigitos("12 3"));
  EXPECT_EQ(EscaparXml("a&b<c>d\"e'f&amp;"), "a&amp;b&lt;c&gt;d&quot;e&#39;f&amp;amp;");
  EXPECT_EQ(FormatarNumeroNFSe("123"), "0000.00000000123");
  EXPECT_EQ(FormatarNumeroNFSe(" 201900000000012 "), "2019.00000000012");
  EXPECT_EQ(FormatarNumeroNFSe("12345678901234567"), "1234.56789012345");
  EXPECT_TRUE(XmlContemAssinatura("<a><SIGNATURE xmlns=\"x\"/></a>"));
  EXPECT_FALSE(XmlContemAssinatura("<a><ds:Signature/></a>"));
  EXPECT_EQ(ValorCondicional(true, 1, 2), 1);
  EXPECT_EQ(ValorCondicional<std::string>(false, "a", "b"), "b");
}

// A tag matches an item when it starts with that item ("obsContItem" starts with "obsCont"), case
// counts, and an item counts only when a bar closes it, so the last item of "|obsCont|obsFisco"
// never matches and empty items match nothing.
TEST(PcnAux, TagNaLista) {
  const char* lista = "|?xml version|NFSe xmlns|infNFSe versao|obsCont|obsFisco|";
  struct Case {
    const char* name;
    const char* tag;
    const char* lista;
    bool expected;
  };
  const Case cases[] = {
      {"listed", "NFSe xmlns", lista, true},
      {"prefix_match", "obsContItem", lista, true},
      {"absent", "InfRps", lista, false},
      {"case_sensitive", "nfse xmlns", lista, false},
      {"after_last_bar", "obsFisco", "|obsCont|obsFisco", false},
      {"empty_items", "x", "||", false},
      {"empty_list", "x", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(TagNaLista(c.tag, c.lista), c.expected) << c.name;
}

// Positions are 1-based and 0 means not found: "ab" in "abxab" from 2 is 4, from 1 is 1, and from
// 5 is 0 because no full match fits. An empty substring or a start past the end gives 0. In "ção
// b" the result 5 counts characters, since in UTF-8 bytes "b" would be the 7th.
TEST(PcnAux, PosicaoAPartirDe) {
  struct Case {
    const char* sub;
    const char* texto;
    size_t inicio;
    size_t expected;
  };
  const Case cases[] = {{"ab", "abxab", 2, 4}, {"ab", "abxab", 5, 0}, {"ab", "abxab", 1, 1},
                        {"", "abc", 1, 0},     {"b", "ção b", 2, 5},  {"x", "abc", 9, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(PosicaoAPartirDe(c.sub, c.texto, c.inicio), c.expected) << c.texto << c.inicio;
}

// The source gives the offset in minutes; -180 is what every test in this fixture starts with.
class TimeZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DefinirFonteFusoHorario([] { return -180; });
  }
  void TearDown() override { DefinirFonteFusoHorario(nullptr); }
};

// 330 minutes gives "+05:30", and a zero offset still carries a plus sign.
TEST_F(TimeZoneTest, LocalOffset) {
  EXPECT_EQ(FusoHorarioLocal(), "-03:00");
  DefinirFonteFusoHorario([] { return 330; });
  EXPECT_EQ(FusoHorarioLocal(), "+05:30");
  DefinirFonteFusoHorario([] { return 0; });
  EXPECT_EQ(FusoHorarioLocal(), "+00:00");
}

// Each row starts from a manual setting holding "+01:00"; a rejected value must raise an Exception
// that is not an EConvertError, with exactly the listed message, and must leave "+01:00" in place.
// Non-digit hours such as "+a1:00" get the hour-range message, not a conversion error.
TEST_F(TimeZoneTest, ManualValues) {
  struct Case {
    const char* name;
    const char* valor;
    const char* error;
  };
  const Case cases[] = {
      {"valid", "-03:00", nullptr},
      {"valid_plus", "+14:00", nullptr},
      {"short", "-3:00", "Tamanho de TimeZone deve ser 6. Ex: -03:00"},
      {"no_sign", "003:00", "Primeiro caractere deve ser \"+,-\". Ex: -03:00"},
      {"no_colon", "-03-00", "Quarto caractere deve ser \":\". Ex: -03:00"},
      {"hour_low", "-12:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
      {"hour_high", "+15:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
      {"hour_not_digits", "+a1:00", "Hora deve estar entre -11 a +14. Ex: -03:00"},
      {"minute", "+05:60", "Minuto deve estar entre 0 a 59. Ex: -03:00"},
  };
  for (const Case& c : cases) {
    TTimeZoneConf conf;
    conf.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
    conf.SetTimeZoneStr("+01:00");
    if (!c.error) {
      conf.SetTimeZoneStr(c.valor);
      EXPECT_EQ(conf.TimeZoneStr(), c.valor) << c.name;
      continue;
    }
    try {
      conf.SetTimeZoneStr(c.valor);
      ADD_FAILURE() << c.name << " did not raise";
    } catch (const EConvertError&) {
      ADD_FAILURE() << c.name << " raised a conversion error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.error) << c.name;
    }
    EXPECT_EQ(conf.TimeZoneStr(), "+01:00") << c.name;
  }
}

TEST_F(TimeZoneTest, ModesAndAssign) {
  TTimeZoneConf conf;
  conf.SetTimeZoneStr("-03:00");
  EXPECT_EQ(conf.TimeZoneStr(), "");  // only the manual mode keeps a text
  conf.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  EXPECT_EQ(conf.TimeZoneStr(), "-03:00");  // filled with the machine's offset
  conf.SetTimeZoneStr("+02:00");
  // In manual mode a text of only blanks refills it from the offset source, discarding "+02:00"
  // and giving the fixture's "-03:00".
  conf.SetTimeZoneStr("   ");
  EXPECT_EQ(conf.TimeZoneStr(), "-03:00");
  conf.SetModoDeteccao(TTimeZoneModoDeteccao::tzSistema);
  EXPECT_EQ(conf.TimeZoneStr(), "");

  TTimeZoneConf outro;
  outro.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  outro.SetTimeZoneStr("+04:00");
  // Assign copies both the mode and the text; Assign(nullptr) changes nothing, and
  // ObterTimeZoneConf returns the same object on every call.
  conf.Assign(&outro);
  EXPECT_EQ(conf.ModoDeteccao(), TTimeZoneModoDeteccao::tzManual);
  EXPECT_EQ(conf.TimeZoneStr(), "+04:00");
  conf.Assign(nullptr);
  EXPECT_EQ(conf.TimeZoneStr(), "+04:00");
  EXPECT_EQ(&ObterTimeZoneConf(), &ObterTimeZoneConf());
}

// The name is matched ignoring case and any namespace prefix, attributes allowed; it must end the
// tag name, so "Nfsex" is skipped, and must start it or follow the prefix, so "xNfse" is no match.
// A self-closing element gives empty content but its own text, the first closing tag ends the
// element without counting nesting, and an unclosed or cut tag gives "".
TEST(ElementoXml, CaseAndPrefixIgnored) {
  struct Case {
    const char* name;
    const char* texto;
    const char* nome;
    const char* conteudo;
    const char* completo;
  };
  const Case casos[] = {
      {"plain", "<a><Nfse>x</Nfse></a>", "Nfse", "x", "<Nfse>x</Nfse>"},
      {"case", "<NFSE>x</nfse>", "Nfse", "x", "<NFSE>x</nfse>"},
      {"prefix and attributes", "<ns2:CompNfse a=\"1\"><b/></ns2:CompNfse>", "CompNfse", "<b/>",
       "<ns2:CompNfse a=\"1\"><b/></ns2:CompNfse>"},
      {"longer name is another element", "<Nfsex>1</Nfsex><Nfse>2</Nfse>", "Nfse", "2",
       "<Nfse>2</Nfse>"},
      {"name ending like it is another", "<xNfse>1</xNfse>", "Nfse", "", ""},
      {"empty element", "<Nfse/><Nfse>2</Nfse>", "Nfse", "", "<Nfse/>"},
      {"first closing tag ends it", "<Nfse><Nfse>1</Nfse></Nfse>", "Nfse", "<Nfse>1",
       "<Nfse><Nfse>1</Nfse>"},
      {"not closed", "<Nfse>1", "Nfse", "", ""},
      {"declaration is no element", "<?xml version=\"1.0\"?><xml>1</xml>", "xml", "1",
       "<xml>1</xml>"},
      {"absent", "texto", "Nfse", "", ""},
      {"cut tag", "<Nfse", "Nfse", "", ""},
  };
  for (const Case& c : casos) {
    EXPECT_EQ(ConteudoElementoXml(c.texto, c.nome), c.conteudo) << c.name;
    EXPECT_EQ(ElementoXmlCompleto(c.texto, c.nome), c.completo) << c.name;
  }
}

// An exact unprefixed match anywhere is preferred over an earlier prefixed one, and a prefixed
// match is used only when no exact one exists; a name given with its own prefix, "soap:Body",
// still matches under a further prefix.
TEST(PcnAux, ExtrairElementoPrefersTheExactName) {
  struct Case {
    const char* name;
    const char* texto;
    const char* nome;
    const char* esperado;
  };
  const Case cases[] = {
      {"Exact", "<a><Pedido x=\"1\"><b/></Pedido></a>", "Pedido", "<Pedido x=\"1\"><b/></Pedido>"},
      {"CaseIgnored", "<PEDIDO>1</pedido>", "Pedido", "<PEDIDO>1</pedido>"},
      {"ExactBeforeAnEarlierPrefixed", "<ns:Pedido>1</ns:Pedido><Pedido>2</Pedido>", "Pedido",
       "<Pedido>2</Pedido>"},
      {"PrefixFallback", "<ns2:Pedido>1</ns2:Pedido>", "Pedido", "<ns2:Pedido>1</ns2:Pedido>"},
      {"SoapBodyUnderAnotherPrefix", "<e><x:soap:Body>r</x:soap:Body></e>", "soap:Body",
       "<x:soap:Body>r</x:soap:Body>"},
      {"LongerNameIsNotIt", "<PedidoX>1</PedidoX>", "Pedido", ""},
      {"Unclosed", "<Pedido>1", "Pedido", ""},
      {"Absent", "<a/>", "Pedido", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtrairElemento(c.texto, c.nome), c.esperado) << c.name;
}

}  // namespace
}  // namespace vorn
