/*
 * Tests TLeitor, a reader that cuts tagged elements out of a loaded text by name and reads typed
 * values and attributes from its current group. rExtrai works on numbered levels: level 1 searches
 * the loaded text, and each higher level searches inside the cut held by the level below it. Each
 * rExtrai call also makes its result the group, and rCampo, its typed forms, rAtributo and
 * rCampoCNPJCPF all read from that group. Tests fill the reader with SetArquivo, CarregarArquivo
 * or SetGrupo, and check malformed, truncated and edge-case input.
 */
#include "framework/pcn_leitor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include "platform/base/exception.h"
#include "platform/base/files.h"

namespace vorn {
namespace {

using T = TpcnTipoCampo;

// Three MensagemRetorno elements joined by CR LF inside one Lista. Each has its own Codigo, so
// items 1 to 3 can be told apart and item 4 is past the end.
const std::string kMensagens =
    "<Lista><MensagemRetorno><Codigo>E1</Codigo></MensagemRetorno>\r\n"
    "<MensagemRetorno><Codigo>E2</Codigo></MensagemRetorno>\r\n"
    "<MensagemRetorno><Codigo>E3</Codigo></MensagemRetorno></Lista>";

// Each case extracts at level 1 from a fresh reader and checks two things: the returned cut, and
// the group. rExtrai replaces the group with that same cut, or with empty text on a miss.
TEST(TLeitorTest, ExtractTable) {
  struct Case {
    const char* name;
    std::string texto;
    std::string inicio, fim;
    int item;
    std::string esperado;
  };
  // Tag names are trimmed but matched case-sensitively, and an empty end name means the start name
  // also closes the element. A longer name such as RpsX is not Rps, and a prefixed ns2:Rps does
  // not match either. The first closing tag of the name ends the cut, so same-name nesting gives
  // the outer start with the inner end. An opening with no closing gives empty text.
  const Case cases[] = {
      {"first", kMensagens, "MensagemRetorno", "", 1,
       "<MensagemRetorno><Codigo>E1</Codigo></MensagemRetorno>"},
      {"second", kMensagens, "MensagemRetorno", "", 2,
       "<MensagemRetorno><Codigo>E2</Codigo></MensagemRetorno>"},
      {"third, tags trimmed", kMensagens, " MensagemRetorno ", " ", 3,
       "<MensagemRetorno><Codigo>E3</Codigo></MensagemRetorno>"},
      {"past the last", kMensagens, "MensagemRetorno", "", 4, ""},
      {"absent", kMensagens, "Mensagem", "", 1, ""},
      {"case-sensitive", kMensagens, "mensagemretorno", "", 1, ""},
      {"own end tag", kMensagens, "Codigo", "MensagemRetorno", 2,
       "<Codigo>E2</Codigo></MensagemRetorno>"},
      {"with attributes", "<x><Rps Id=\"1\"><N>1</N></Rps></x>", "Rps", "", 1,
       "<Rps Id=\"1\"><N>1</N></Rps>"},
      {"same-name nesting pairs outer with inner", "<a><a>x</a></a>", "a", "", 1, "<a><a>x</a>"},
      {"opening after a longer name", "<RpsX/><Rps>1</Rps>", "Rps", "", 1, "<Rps>1</Rps>"},
      {"prefix on the name does not match", "<ns2:Rps>1</ns2:Rps>", "Rps", "", 1, ""},
      {"colon closing form", "<a>x</a:  >", "a", "", 1, "<a>x</a:"},
      {"unclosed group", "<Lote><Rps><N>1</N></Lote>", "Rps", "", 1, ""},
      {"unclosed later item", "<Rps>1</Rps><Rps>2", "Rps", "", 2, ""},
      {"too few items", "<Rps>1</Rps>", "Rps", "", 3, ""},
      {"empty text", "", "Rps", "", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLeitor l;
    l.SetArquivo(c.texto);
    // Preset so that a miss shows the group was overwritten with empty text rather than left as it
    // was.
    l.SetGrupo("antes");
    EXPECT_EQ(l.rExtrai(1, c.inicio, c.fim, c.item), c.esperado);
    EXPECT_EQ(l.Grupo(), c.esperado);
  }
}

// Level 2 searches inside the current level 1 cut, and level 3 inside the level 2 cut.
TEST(TLeitorTest, LevelsAndMisses) {
  TLeitor l;
  l.SetArquivo("<R><A><B>1</B></A><C><B>2</B></C></R>");
  EXPECT_EQ(l.rExtrai(1, "A"), "<A><B>1</B></A>");
  EXPECT_EQ(l.rExtrai(2, "B"), "<B>1</B>");
  // A miss at level 1 leaves level 1 as it was: level 2 still reads inside A.
  EXPECT_EQ(l.rExtrai(1, "Z"), "");
  // The group, though, is emptied by the miss.
  EXPECT_EQ(l.Grupo(), "");
  EXPECT_EQ(l.rExtrai(2, "B"), "<B>1</B>");
  EXPECT_EQ(l.rExtrai(1, "C"), "<C><B>2</B></C>");
  EXPECT_EQ(l.rExtrai(2, "B"), "<B>2</B>");
  // Level 3 searches inside the level 2 cut '<B>2</B>', which is itself a B element, so it finds
  // the same text.
  EXPECT_EQ(l.rExtrai(3, "B"), "<B>2</B>");
  // Levels out of range are refused without touching anything.
  EXPECT_EQ(l.rExtrai(0, "R"), "");
  EXPECT_EQ(l.rExtrai(11, "R"), "");
  EXPECT_EQ(l.rExtrai(-1, "R"), "");
  // Item 0 behaves as item 1 here. Level 1 still holds C after the refused calls, so level 2 finds
  // C's B.
  EXPECT_EQ(l.rExtrai(2, "B", "", 0), "<B>2</B>");
}

// Item numbers index into the level's current text on each call. Asking for 3 and then 2 gives the
// third and then the second item, and a new text is never walked from an old position.
TEST(TLeitorTest, WalkingItemsFollowsTheCurrentText) {
  TLeitor l;
  l.SetArquivo("<I>a</I><I>b</I><I>c</I>");
  EXPECT_EQ(l.rExtrai(1, "I", "", 3), "<I>c</I>");
  EXPECT_EQ(l.rExtrai(1, "I", "", 2), "<I>b</I>");
  // A first item of another length: a position remembered from the old text
  // would land inside it and skip one item too many.
  l.SetArquivo("<I>xxxxxxxx</I><I>y</I><I>z</I>");
  EXPECT_EQ(l.rExtrai(1, "I", "", 3), "<I>z</I>");
  EXPECT_EQ(l.rExtrai(1, "I", "", 1), "<I>xxxxxxxx</I>");

  // Level 1 replaced between walks over it.
  l.SetArquivo("<L><I>1</I><I>2</I></L><M><I>3</I><I>4</I></M>");
  ASSERT_NE(l.rExtrai(1, "L"), "");
  EXPECT_EQ(l.rExtrai(2, "I", "", 2), "<I>2</I>");
  ASSERT_NE(l.rExtrai(1, "M"), "");
  EXPECT_EQ(l.rExtrai(2, "I", "", 2), "<I>4</I>");

  std::string grande;
  // 300 items, each holding its own index in N, so every step of the walk can be checked against
  // the number it reads.
  for (int i = 1; i <= 300; ++i) grande += "<I><N>" + std::to_string(i) + "</N></I>";
  l.SetArquivo(grande);
  for (int i = 1; i <= 300; ++i) {
    ASSERT_NE(l.rExtrai(1, "I", "", i), "");
    // rCampoInt reads from the group, which rExtrai has just set to item i.
    ASSERT_EQ(l.rCampoInt("N"), i);
  }
  // One past the last item gives empty text.
  EXPECT_EQ(l.rExtrai(1, "I", "", 301), "");
}

// Levels and the group are views of the loaded text, not copies; a text of
// the caller's own is held by the reader, and a new loaded text leaves the
// levels cut from the old one readable.
TEST(TLeitorTest, GroupsAreViewsOfTheLoadedText) {
  TLeitor l;
  std::string texto = "<L>";
  for (int i = 1; i <= 200; ++i) texto += "<I><N>" + std::to_string(i) + "</N></I>";
  l.SetArquivo(texto + "</L>");
  const std::string_view arquivo = l.Arquivo();
  const std::string_view lista = l.rExtrai(1, "L");
  // L begins at offset 0 of the loaded text, so a view cut from it starts at the same address.
  EXPECT_EQ(lista.data(), arquivo.data());
  const std::string_view item = l.rExtrai(2, "I", "", 150);
  EXPECT_EQ(item, "<I><N>150</N></I>");
  // The group is the same view as the level 2 result, not a copy of it.
  EXPECT_EQ(l.Grupo().data(), item.data());
  l.SetGrupo(l.Arquivo());
  EXPECT_EQ(l.Grupo().data(), arquivo.data());
  // The whole text is now the group, and its first N holds 1.
  EXPECT_EQ(l.rCampoInt("N"), 1);
  {
    std::string proprio = "<N>7</N>";
    // proprio is changed and then destroyed at the closing brace, yet the read after the block
    // still gives 7.
    l.SetGrupo(proprio);
    proprio = "<N>8</N>";
  }
  EXPECT_EQ(l.rCampoInt("N"), 7);
  l.SetArquivo("<M><I><N>x</N></I></M>");
  // Level 2 still holds the 150th item cut from the old text, so level 3 finds its N even though
  // the new text holds only x.
  EXPECT_EQ(l.rExtrai(3, "N"), "<N>150</N>");
  // Level 1 is still the old list, so level 2 reaches its 200th item.
  EXPECT_EQ(l.rExtrai(2, "I", "", 200), "<I><N>200</N></I>");
}

// Each case sets the group directly and reads one field as a typed variant value.
TEST(TLeitorTest, FieldTable) {
  struct Case {
    const char* name;
    std::string grupo;
    TpcnTipoCampo tipo;
    std::string tag, parada;
    TValorCampo esperado;
  };
  const std::string pt = "<Prestador><Cnpj>1</Cnpj></Prestador><Tomador><Cnpj>2</Cnpj></Tomador>";
  // The one date and time that every date-time format below must decode to.
  const TDateTime dh = TDateTime::EncodeDateTime(2019, 3, 5, 14, 7, 9);
  // Tag names are compared without regard to case, but an element with attributes is not found by
  // its name. A stop tag that comes before the field makes it absent; a stop tag that is missing
  // is ignored. Integers keep only their digits: -5 reads 5, 1.234,5 reads 12345, and too large a
  // value or no digits give 0. Decimals take a comma or a point, while mixed separators, junk or
  // nan give 0.
  const Case cases[] = {
      {"tag case ignored", "<a><Numero>12</Numero></a>", T::tcInt, "numero", "", int64_t{12}},
      {"absent text", "<a><Numero>12</Numero></a>", T::tcStr, "Valor", "", std::string()},
      {"absent number", "<a></a>", T::tcDe2, "Valor", "", 0.0},
      {"attributes not found", "<Numero x=\"1\">12</Numero>", T::tcInt, "Numero", "", int64_t{0}},
      {"self-closed", "<Numero/>", T::tcStr, "Numero", "", std::string()},
      {"closing before opening", "</N><N>5", T::tcStr, "N", "", std::string()},
      {"stop tag after", pt, T::tcStr, "Cnpj", "Tomador", std::string("1")},
      {"stop tag before", pt, T::tcStr, "Cnpj", "Prestador", std::string()},
      {"stop tag absent", pt, T::tcStr, "Cnpj", "Outro", std::string("1")},
      {"text trimmed and decoded", "<N> a &amp;lt; &#xE9; </N>", T::tcStr, "N", "",
       std::string("a < é")},
      {"esp unchanged", "<N> a &amp;lt; </N>", T::tcEsp, "N", "", std::string("a &amp;lt;")},
      {"int drops sign", "<N>-5</N>", T::tcInt, "N", "", int64_t{5}},
      {"int digits only", "<N>1.234,5</N>", T::tcInt, "N", "", int64_t{12345}},
      {"int overflow", "<N>99999999999</N>", T::tcInt, "N", "", int64_t{0}},
      {"int no digits", "<N>abc</N>", T::tcInt, "N", "", int64_t{0}},
      {"decimal comma", "<V>1,5</V>", T::tcDe2, "V", "", 1.5},
      {"decimal point", "<V>1.5</V>", T::tcDe4, "V", "", 1.5},
      {"decimal negative", "<V>-0.25</V>", T::tcDe10, "V", "", -0.25},
      {"decimal thousands", "<V>1.234,56</V>", T::tcDe2, "V", "", 0.0},
      {"decimal junk", "<V>12abc</V>", T::tcDe6, "V", "", 0.0},
      {"decimal nan", "<V>nan</V>", T::tcDe3, "V", "", 0.0},
      {"dathor iso with zone", "<D>2019-03-05T14:07:09-03:00</D>", T::tcDatHor, "D", "", dh},
      {"dathor slashes", "<D>05/03/2019 14:07:09</D>", T::tcDatHor, "D", "", dh},
      {"dathor empty", "<D></D>", T::tcDatHor, "D", "", TDateTime()},
      {"dathor bare date", "<D>2019-03-05</D>", T::tcDatHor, "D", "",
       TDateTime::EncodeDate(2019, 3, 5)},
      {"dathor bare date slashes", "<D>05/03/2019</D>", T::tcDatHor, "D", "",
       TDateTime::EncodeDate(2019, 3, 5)},
      {"dat", "<D>2019-03-05</D>", T::tcDat, "D", "", TDateTime::EncodeDate(2019, 3, 5)},
      {"dat vcto", "<D>05/03/2019</D>", T::tcDatVcto, "D", "", TDateTime::EncodeDate(2019, 3, 5)},
      {"dat cfe", "<D>20190305</D>", T::tcDatCFe, "D", "", TDateTime::EncodeDate(2019, 3, 5)},
      {"dathor cfe", "<D>20190305140709</D>", T::tcDatHorCFe, "D", "", dh},
      {"hor", "<H>14:07:09</H>", T::tcHor, "H", "", TDateTime::EncodeTime(14, 7, 9)},
      {"hor cfe", "<H>140709</H>", T::tcHorCFe, "H", "", TDateTime::EncodeTime(14, 7, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLeitor l;
    l.SetGrupo(c.grupo);
    EXPECT_EQ(l.rCampo(c.tipo, c.tag, c.parada), c.esperado);
  }
}

// Each typed reader returns what rCampo gives for the matching type. rCampoData takes only date
// types: it throws Exception for tcDe2 or tcStr and gives an empty TDateTime for an absent tag.
TEST(TLeitorTest, TypedReadsAgreeWithTheGenericOne) {
  TLeitor l;
  l.SetGrupo("<N> &amp;x </N><I>-42</I><V>3,25</V><D>2020-01-02T03:04:05</D>");
  EXPECT_EQ(l.rCampoStr("n"), std::get<std::string>(l.rCampo(T::tcStr, "n")));
  EXPECT_EQ(l.rCampoEsp("N"), "&amp;x");
  EXPECT_EQ(l.rCampoInt("I"), 42);
  EXPECT_EQ(l.rCampoDec("V"), 3.25);
  EXPECT_EQ(l.rCampoData(T::tcDatHor, "D"), TDateTime::EncodeDateTime(2020, 1, 2, 3, 4, 5));
  EXPECT_EQ(l.rCampoData(T::tcDat, "X"), TDateTime());
  EXPECT_THROW(l.rCampoData(T::tcDe2, "V"), Exception);
  EXPECT_THROW(l.rCampoData(T::tcStr, "N"), Exception);
}

TEST(TLeitorTest, BadDatesRaiseConversionError) {
  // Each text must fail as a tcDatHor field with EConvertError, rather than giving a value or a
  // default.
  const char* textos[] = {
      "<D>2019-02-30</D>",  // impossible date
      "<D>2019-13-01</D>",
      "<D>2019-03-05T</D>",  // a time that is cut off
      "<D>05/03/2019 25:00:00</D>", "<D>ab/cd/efgh 00:00:00</D>", "<D>2019-0é-05T00:00:00</D>",
  };
  for (const char* texto : textos) {
    SCOPED_TRACE(texto);
    TLeitor l;
    l.SetGrupo(texto);
    EXPECT_THROW(l.rCampo(T::tcDatHor, "D"), EConvertError);
  }
}

TEST(TLeitorTest, UnreadableTypesRaiseWithTheirMessage) {
  // For each of these types rCampo throws. The message names the trimmed tag in upper case,
  // followed by the trimmed content.
  const TpcnTipoCampo tipos[] = {T::tcBoolStr, T::tcStrOrig, T::tcNumStr};
  for (TpcnTipoCampo tipo : tipos) {
    TLeitor l;
    l.SetGrupo("<Ativo> true </Ativo>");
    try {
      l.rCampo(tipo, " ativo ");
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Tag <ATIVO> com conteúdo inválido. true");
    }
  }
}

// rCampoCNPJCPF reads Cnpj and, if that is blank, Cpf. Both reads obey the same stop tag.
TEST(TLeitorTest, CnpjOrCpf) {
  TLeitor l;
  l.SetGrupo("<Prestador><Cnpj>111</Cnpj></Prestador><Tomador><Cpf>222</Cpf></Tomador>");
  EXPECT_EQ(l.rCampoCNPJCPF(), "111");
  // Cnpj lies before the Tomador stop tag, so it is still found.
  EXPECT_EQ(l.rCampoCNPJCPF("Tomador"), "111");
  // Both after the stop tag.
  EXPECT_EQ(l.rCampoCNPJCPF("Prestador"), "");
  l.SetGrupo("<Cnpj>  </Cnpj><Cpf>333</Cpf>");
  // A Cnpj of only spaces counts as absent, so the Cpf is taken.
  EXPECT_EQ(l.rCampoCNPJCPF(), "333");
}

// rAtributo(name, tag) finds the named attribute after the given tag, or the first one in the
// group when no tag is named.
TEST(TLeitorTest, AttributeTable) {
  struct Case {
    const char* name;
    std::string grupo, atributo, tag, esperado;
  };
  // Values may sit in double quotes or apostrophes; they are trimmed and their entities decoded.
  // Blanks around '=' are allowed, and a trailing '=' on the name is accepted. Names match
  // case-sensitively and whole, so versao is never taken from versaoDados, nor the reverse. A
  // missing closing quote, no quotes, or a blank name give empty text.
  const Case cases[] = {
      {"double quotes", "<InfNfse Id=\"N1\"><x/></InfNfse>", "Id", "InfNfse", "N1"},
      {"apostrophes", "<InfNfse Id='N1'><x/></InfNfse>", "Id", "InfNfse", "N1"},
      {"apostrophe inside double quotes", "<a t=\"d'Ávila\"/>", "t", "a", "d'Ávila"},
      {"empty value", "<InfNfse Id=\"\"/>", "Id", "InfNfse", ""},
      {"absent", "<InfNfse/>", "Id", "InfNfse", ""},
      {"blank name", "<a Id=\"1\"/>", "  ", "a", ""},
      {"blank before equals", "<a Id = \" 7 \"/>", "Id", "a", "7"},
      {"given with equals", "<a Id=\"2\"/>", "Id=", "", "2"},
      {"tag wins over earlier attribute", "<Lote Id=\"L1\"><Rps Id=\"R1\"/></Lote>", "Id", "Rps",
       "R1"},
      {"no tag takes the first", "<Lote Id=\"L1\"><Rps Id=\"R1\"/></Lote>", "Id", "", "L1"},
      {"entities decoded", "<a v=\"x &amp; y\"/>", "v", "a", "x & y"},
      {"unclosed quote", "<a v=\"abc", "v", "a", ""},
      {"no quotes", "<a v=abc>", "v", "a", ""},
      {"case-sensitive", "<a ID=\"1\"/>", "Id", "a", ""},
      {"after another attribute", "<a x=\"1\" Id=\"2\"/>", "Id", "a", "2"},
      {"name that begins another", "<Rps versaoDados=\"2\" versao=\"1\"/>", "versao", "Rps", "1"},
      {"longer name after its beginning", "<Rps versao=\"1\" versaoDados=\"2\"/>", "versaoDados",
       "Rps", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLeitor l;
    l.SetGrupo(c.grupo);
    EXPECT_EQ(l.rAtributo(c.atributo, c.tag), c.esperado);
  }
}

TEST(TLeitorTest, PosLast) {
  // PosLast gives the 1-based position of the last occurrence: the last 'aa' in 'aaaa' starts at
  // the third character. An absent or empty needle gives 0.
  EXPECT_EQ(TLeitor::PosLast("aa", "aaaa"), 3u);
  EXPECT_EQ(TLeitor::PosLast("b", "aaaa"), 0u);
  EXPECT_EQ(TLeitor::PosLast("", "aaaa"), 0u);
  // Positions count characters: the x after two ç is at 3.
  EXPECT_EQ(TLeitor::PosLast("x", "ççx"), 3u);
}

// Loading a file splits its bytes into lines and joins them with CR LF, also after the last line,
// and drops a byte order mark. Windows-1252 bytes come out as the same text as the UTF-8 input,
// and an empty file stays empty.
TEST(TLeitorTest, LoadFile) {
  struct Case {
    const char* name;
    std::string bytes, arquivo;
  };
  const Case cases[] = {
      {"lines joined with CR LF", "<a>\n<b>1</b>\r\n</a>", "<a>\r\n<b>1</b>\r\n</a>\r\n"},
      {"lone CR", "a\rb", "a\r\nb\r\n"},
      {"UTF-8", "<a>Ação</a>", "<a>Ação</a>\r\n"},
      {"UTF-8 with mark", "\xEF\xBB\xBF<a>é</a>", "<a>é</a>\r\n"},
      {"Windows-1252", "<a>A\xE7\xE3o</a>", "<a>Ação</a>\r\n"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string caminho = std::string(VORN_TEST_TMP) + "/leitor.xml";
    // Written in binary mode so the line endings reach the reader exactly as given.
    std::ofstream(caminho, std::ios::binary) << c.bytes;
    TLeitor l;
    EXPECT_TRUE(l.CarregarArquivo(caminho));
    EXPECT_EQ(l.Arquivo(), c.arquivo);
  }
  TLeitor l;
  // A missing file throws EFileError rather than returning false.
  EXPECT_THROW(l.CarregarArquivo(std::string(VORN_TEST_TMP) + "/nao-existe.xml"), EFileError);
  std::istringstream fluxo("<a>\n1</a>");
  // Loading from a stream keeps the bare LF and adds no trailing CR LF.
  EXPECT_TRUE(l.CarregarArquivo(fluxo));
  EXPECT_EQ(l.Arquivo(), "<a>\n1</a>");
  EXPECT_EQ(l.rExtrai(1, "a"), "<a>\n1</a>");
}

// Every cut of a real-looking answer, read every way, must give a value or
// a conversion error, never a crash.
TEST(TLeitorTest, TruncatedAnswersNeverCrash) {
  const std::string resposta =
      "<ConsultarLoteRpsResposta><ListaNfse><CompNfse><Nfse versao=\"1\"><InfNfse Id='n1'>"
      "<Numero>12</Numero><DataEmissao>2019-03-05T14:07:09</DataEmissao>"
      "<Valor>1,50</Valor><Cnpj>11222333000181</Cnpj><Competencia>05/03/2019 10:00:00"
      "</Competencia></InfNfse></Nfse></CompNfse></ListaNfse></ConsultarLoteRpsResposta>";
  const TpcnTipoCampo tipos[] = {T::tcStr,    T::tcEsp, T::tcInt,     T::tcDe2,      T::tcDat,
                                 T::tcDatHor, T::tcHor, T::tcDatVcto, T::tcDatHorCFe};
  const char* campos[] = {"Numero", "DataEmissao", "Valor", "Competencia", "Cnpj"};
  // Every prefix length from 0 up to the whole answer, so both the empty text and the complete one
  // are included.
  for (size_t n = 0; n <= resposta.size(); ++n) {
    TLeitor l;
    l.SetArquivo(resposta.substr(0, n));
    for (int item = 1; item <= 2; ++item) {
      // Return values are ignored here; only an exception other than EConvertError would fail the
      // test.
      l.rExtrai(1, "ListaNfse");
      l.rExtrai(2, "CompNfse", "", item);
      l.rExtrai(3, "InfNfse");
      l.rAtributo("Id", "InfNfse");
      l.rAtributo("versao", "Nfse");
      l.rCampoCNPJCPF();
      for (const char* campo : campos)
        for (TpcnTipoCampo tipo : tipos) {
          try {
            // With Cnpj as the stop tag, fields that come after it read as absent.
            l.rCampo(tipo, campo, "Cnpj");
          } catch (const EConvertError&) {
          }
        }
    }
    l.SetGrupo(l.Arquivo());
    // A plain string read over the whole, possibly cut, text must never throw.
    EXPECT_NO_THROW(l.rCampo(T::tcStr, "Numero"));
  }
}

}  // namespace
}  // namespace vorn
