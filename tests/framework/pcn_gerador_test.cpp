/*
 * Tests for TGerador that write single fields, groups and the CNPJ/CPF helpers into a fresh
 * generator, then compare ArquivoFormatoXML and the alert list with fixed expectations. The table
 * tests give each case its own generator, so output and alerts never carry over between cases. The
 * other tests chain calls on one generator to check the state that open groups, the prefix,
 * options and ignore lists leave for later calls. Options are set on Opcoes or on the public
 * fields before the first write, since each expectation covers the whole output.
 */
#include "framework/pcn_gerador.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/vorn_dfe_exception.h"
#include "platform/base/exception.h"
#include "platform/base/files.h"

namespace vorn {
namespace {

using T = TpcnTipoCampo;

// Alert message texts as they appear in each expected alert, ahead of the optional bracketed value
// and the final period.
const std::string kNenhum = "Nenhum valor informado";
const std::string kMenor = "Tamanho menor que o mínimo permitido";
const std::string kMaior = "Tamanho maior que o máximo permitido";
const std::string kInvalido = "Conteúdo inválido";

// The alert of a field written outside any group with the default format.
std::string Alerta(const std::string& tag, const std::string& msg) {
  // With no group open the TAG part is empty and the ID and description are blank. So Alerta("X",
  // kInvalido + " [abc]") gives "TAG: ID:/X() - Conteúdo inválido [abc]."
  return "TAG: ID:/" + tag + "() - " + msg + ".";
}

// An empty list, compared with Alertas to check that a call left no alert.
std::vector<std::string> Nenhum() { return {}; }

std::vector<std::string> Alertas(const TGerador& g) { return g.ListaDeAlertas.Lines(); }

// One fixed instant whose date and time parts show up, reordered, in each expected date and hour
// format below.
const TDateTime kData = TDateTime::EncodeDateTime(2019, 3, 5, 14, 7, 9);

TEST(TGeradorTest, FieldTable) {
  // The occurrence value decides what empty or zero values write. With 0 nothing is written; with
  // 1 empty text gives "<X/>" and alerts only when min is above zero; with 2 zero numbers are
  // written.
  struct Case {
    const char* name;
    TpcnTipoCampo tipo;
    int min, max, ocorrencias;
    TValorCampo valor;
    std::string xml;
    std::string alerta;  // message part; empty for none
  };
  // Lengths are checked before escaping and accent removal, so "Ação" fits max 4 though written
  // "Acao". Reals are checked in comma form: 12345.5 counts as "12345,5", seven characters, so it
  // alerts at max 5 and not at max 7. Currency raw values carry four decimals, so FromRaw(26750)
  // is exactly 2.675 and rounds to 2.68, while the double 2.675 writes 2.67.
  const Case cases[] = {
      {"str plain", T::tcStr, 1, 15, 1, "123", "<X>123</X>", ""},
      {"str required empty", T::tcStr, 1, 15, 1, "", "<X/>", kNenhum},
      {"str required empty min 0", T::tcStr, 0, 15, 1, "", "<X/>", ""},
      {"str optional empty", T::tcStr, 1, 15, 0, "", "", ""},
      {"str blank is empty", T::tcStr, 1, 15, 0, "   ", "", ""},
      {"str too long", T::tcStr, 0, 2, 1, "abc", "<X>abc</X>", kMaior + " [abc]"},
      {"str too short", T::tcStr, 3, 5, 1, "ab", "<X>ab</X>", kMenor + " [ab]"},
      {"str trimmed before count", T::tcStr, 0, 2, 1, "  ab  ", "<X>ab</X>", ""},
      {"accented at max", T::tcStr, 1, 4, 1, "Ação", "<X>Acao</X>", ""},
      {"accented above max", T::tcStr, 1, 3, 1, "Ação", "<X>Acao</X>", kMaior + " [Ação]"},
      {"escaped, counted before escaping", T::tcStr, 1, 10, 1, "A  &  B\r\nC", "<X>A &amp; B;C</X>",
       ""},
      {"entity escaped again", T::tcStr, 1, 5, 1, "&amp;", "<X>&amp;amp;</X>", ""},
      {"strorig not trimmed for count", T::tcStrOrig, 0, 3, 1, " ab ", "<X>ab</X>",
       kMaior + " [ ab ]"},
      {"strorig empty required", T::tcStrOrig, 1, 3, 1, "", "<X/>", kNenhum},
      {"strorig empty optional", T::tcStrOrig, 1, 3, 0, "", "", ""},
      {"numstr filled", T::tcNumStr, 5, 5, 1, "42", "<X>00042</X>", ""},
      {"numstr empty required", T::tcNumStr, 5, 5, 1, "", "<X/>", kNenhum},
      {"int filled", T::tcInt, 3, 5, 1, int64_t{7}, "<X>007</X>", ""},
      {"int from text", T::tcInt, 1, 5, 1, "12", "<X>12</X>", ""},
      {"int bad text writes 0", T::tcInt, 1, 5, 1, "abc", "<X>0</X>", ""},
      {"int bad text optional", T::tcInt, 1, 5, 0, "abc", "", ""},
      {"int zero optional", T::tcInt, 1, 5, 0, int64_t{0}, "", ""},
      {"int zero occurrence 2", T::tcInt, 1, 5, 2, int64_t{0}, "<X>0</X>", ""},
      {"int too long", T::tcInt, 1, 2, 1, int64_t{123}, "<X>123</X>", kMaior + " [123]"},
      // Reals round to the nearest whole number, ties to even.
      {"int from 2.5", T::tcInt, 1, 5, 1, 2.5, "<X>2</X>", ""},
      {"int from 3.5", T::tcInt, 1, 5, 1, 3.5, "<X>4</X>", ""},
      {"int from text 2,5", T::tcInt, 1, 5, 1, "2,5", "<X>2</X>", ""},
      {"int from currency 3.5", T::tcInt, 1, 5, 1, Currency::FromRaw(35000), "<X>4</X>", ""},
      {"de2 double", T::tcDe2, 1, 15, 1, 12.5, "<X>12.50</X>", ""},
      {"de2 zero optional", T::tcDe2, 1, 15, 0, 0.0, "", ""},
      {"de2 zero required", T::tcDe2, 1, 15, 1, 0.0, "<X>0.00</X>", ""},
      {"de2 zero occurrence 2", T::tcDe2, 1, 15, 2, 0.0, "<X>0.00</X>", ""},
      {"de2 max 5 counts separator", T::tcDe2, 1, 5, 1, 12345.5, "<X>12345.50</X>",
       kMaior + " [12345,5]"},
      {"de2 max 7", T::tcDe2, 1, 7, 1, 12345.5, "<X>12345.50</X>", ""},
      {"de2 double rounds on its expansion", T::tcDe2, 1, 15, 1, 2.675, "<X>2.67</X>", ""},
      {"de2 currency rounds exactly", T::tcDe2, 1, 15, 1, Currency::FromRaw(26750), "<X>2.68</X>",
       ""},
      {"de2 text with comma", T::tcDe2, 1, 15, 1, "1,5", "<X>1.50</X>", ""},
      {"de2 text with point", T::tcDe2, 1, 15, 1, "1.5", "<X>1.50</X>", ""},
      {"de2 broken text alerts", T::tcDe2, 1, 15, 1, "abc", "<X>0.00</X>", kInvalido + " [abc]"},
      {"de2 thousands text alerts", T::tcDe2, 1, 15, 1, "1.234,56", "<X>0.00</X>",
       kInvalido + " [1.234,56]"},
      {"de2 empty text no alert", T::tcDe2, 1, 15, 1, "", "<X>0.00</X>", ""},
      {"de2 broken optional", T::tcDe2, 1, 15, 0, "x", "", kInvalido},
      {"de2 filled to raised min", T::tcDe2, 5, 15, 1, 1.5, "<X>001.50</X>", ""},
      {"de2 negative", T::tcDe2, 1, 15, 1, -3.456, "<X>-3.46</X>", ""},
      {"de2 integer", T::tcDe2, 1, 15, 1, int64_t{7}, "<X>7.00</X>", ""},
      {"de3", T::tcDe3, 1, 15, 1, 0.0005, "<X>0.001</X>", ""},
      {"de4 currency", T::tcDe4, 1, 15, 1, Currency::FromRaw(12345), "<X>1.2345</X>", ""},
      {"de6 currency", T::tcDe6, 1, 15, 1, Currency::FromRaw(15000), "<X>1.500000</X>", ""},
      {"de10 double", T::tcDe10, 1, 15, 1, 0.1, "<X>0.1000000000</X>", ""},
      {"esp digits", T::tcEsp, 1, 5, 1, "123", "<X>123</X>", ""},
      {"esp not digits", T::tcEsp, 1, 5, 1, "12a", "<X>12a</X>", kInvalido + " [12a]"},
      {"esp empty optional alerts", T::tcEsp, 1, 5, 0, "", "", kInvalido},
      {"esp empty required", T::tcEsp, 1, 5, 1, "", "<X/>", kNenhum},
      {"dat", T::tcDat, 10, 10, 1, kData, "<X>2019-03-05</X>", ""},
      {"dat zero optional", T::tcDat, 10, 10, 0, TDateTime(), "", ""},
      {"dat zero required", T::tcDat, 10, 10, 1, TDateTime(), "<X/>", kNenhum},
      {"dathor", T::tcDatHor, 19, 19, 1, kData, "<X>2019-03-05T14:07:09</X>", ""},
      {"dathor text", T::tcDatHor, 19, 19, 1, "05/03/2019 14:07:09", "<X>2019-03-05T14:07:09</X>",
       ""},
      {"dathor cfe", T::tcDatHorCFe, 14, 14, 1, kData, "<X>20190305140709</X>", ""},
      {"dat cfe", T::tcDatCFe, 8, 8, 1, kData, "<X>20190305</X>", ""},
      {"dat vcto", T::tcDatVcto, 10, 10, 1, kData, "<X>05/03/2019</X>", ""},
      {"hor", T::tcHor, 8, 8, 1, kData, "<X>14:07:09</X>", ""},
      {"hor cfe", T::tcHorCFe, 6, 6, 1, kData, "<X>140709</X>", ""},
      {"hor midnight optional", T::tcHor, 8, 8, 0, TDateTime::EncodeDate(2019, 3, 5), "", ""},
      {"hor whole hour optional", T::tcHor, 8, 8, 0,
       TDateTime::EncodeDateTime(2019, 3, 5, 14, 0, 0), "<X>14:00:00</X>", ""},
      {"hor hour zero optional", T::tcHor, 8, 8, 0, TDateTime::EncodeDateTime(2019, 3, 5, 0, 30, 0),
       "<X>00:30:00</X>", ""},
      {"boolstr", T::tcBoolStr, 4, 5, 1, true, "<X>true</X>", ""},
      {"boolstr false", T::tcBoolStr, 4, 5, 0, false, "<X>false</X>", ""},
      {"boolstr text 0", T::tcBoolStr, 4, 5, 1, "0", "<X>false</X>", ""},
      {"boolstr text 2", T::tcBoolStr, 4, 5, 1, "2", "<X>true</X>", ""},
      {"boolstr real 0", T::tcBoolStr, 4, 5, 1, 0.0, "<X>false</X>", ""},
      {"boolstr real 1.5", T::tcBoolStr, 4, 5, 1, 1.5, "<X>true</X>", ""},
  };
  // Each case gets a new generator and writes field X with no ID, checking the whole XML and the
  // whole alert list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGerador g;
    g.wCampo(c.tipo, "", "X", c.min, c.max, c.ocorrencias, c.valor);
    EXPECT_EQ(g.ArquivoFormatoXML, c.xml);
    // An empty expected message means no alert line at all; otherwise exactly one line is
    // expected, in the form Alerta builds.
    if (c.alerta.empty())
      EXPECT_EQ(Alertas(g), Nenhum());
    else
      EXPECT_EQ(Alertas(g), std::vector<std::string>{Alerta("X", c.alerta)});
  }
}

TEST(TGeradorTest, OptionTable) {
  struct Case {
    const char* name;
    void (*ajustar)(TGeradorOpcoes&);
    TpcnTipoCampo tipo;
    int ocorrencias;
    TValorCampo valor;
    std::string atributo;
    std::string xml;
  };
  // Each case changes one option before writing and expects no alert. Attributes are trimmed and
  // joined to the tag with one space, in both empty-tag forms.
  const Case cases[] = {
      {"decimal comma", [](TGeradorOpcoes& o) { o.DecimalChar = ','; }, T::tcDe2, 1, 12.5, "",
       "<X>12,50</X>"},
      {"suppress whole", [](TGeradorOpcoes& o) { o.SuprimirDecimais = true; }, T::tcDe2, 1, 12.0,
       "", "<X>12</X>"},
      {"suppress keeps fraction", [](TGeradorOpcoes& o) { o.SuprimirDecimais = true; }, T::tcDe2, 1,
       12.5, "", "<X>12.50</X>"},
      {"suppress currency", [](TGeradorOpcoes& o) { o.SuprimirDecimais = true; }, T::tcDe2, 1,
       Currency::FromInt(3), "", "<X>3</X>"},
      {"long empty form", [](TGeradorOpcoes& o) { o.TagVaziaNoFormatoResumido = false; }, T::tcStr,
       1, "", "", "<X></X>"},
      {"attribute on empty", [](TGeradorOpcoes&) {}, T::tcStr, 1, "", "a=\"1\"", "<X a=\"1\"/>"},
      {"attribute on long empty", [](TGeradorOpcoes& o) { o.TagVaziaNoFormatoResumido = false; },
       T::tcStr, 1, "", " a=\"1\" ", "<X a=\"1\"></X>"},
      {"attribute on value", [](TGeradorOpcoes&) {}, T::tcStr, 1, "v", "a=\"1\"",
       "<X a=\"1\">v</X>"},
      {"keep accents", [](TGeradorOpcoes& o) { o.RetirarAcentos = false; }, T::tcStr, 1, "Ação", "",
       "<X>Ação</X>"},
      {"keep blanks", [](TGeradorOpcoes& o) { o.RetirarEspacos = false; }, T::tcStr, 1, "a  b", "",
       "<X>a  b</X>"},
      {"only validate", [](TGeradorOpcoes& o) { o.SomenteValidar = true; }, T::tcStr, 1, "v", "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGerador g;
    c.ajustar(g.Opcoes);
    // The tag " X " is written as "X", so tag names are trimmed, and min 0 keeps empty values from
    // alerting. The three arguments after the value are an empty description, escaping on and the
    // attribute.
    g.wCampo(c.tipo, "", " X ", 0, 10, c.ocorrencias, c.valor, "", true, c.atributo);
    EXPECT_EQ(g.ArquivoFormatoXML, c.xml);
    EXPECT_EQ(Alertas(g), Nenhum());
  }
}

TEST(TGeradorTest, PlainLiteralsPickTheirKind) {
  TGerador g;
  // Untyped literals each pick their kind: the int 7 is padded as an integer, the float 1.5f is
  // written as a real and the string literal as text.
  g.wCampo(T::tcInt, "", "I", 3, 5, 1, 7);
  g.wCampo(T::tcDe2, "", "D", 1, 15, 1, 1.5f);
  g.wCampo(T::tcStr, "", "S", 1, 5, 1, "abc");
  EXPECT_EQ(g.ArquivoFormatoXML, "<I>007</I><D>1.50</D><S>abc</S>");
  // An empty group name throws EVornDFeException.
  EXPECT_THROW(g.wGrupo(""), EVornDFeException);
}

TEST(TGeradorTest, UnparsedContentIsWrittenAsIs) {
  TGerador g;
  // With the ninth argument false the value is not escaped, so the "<" reaches the output as is.
  g.wCampo(T::tcStr, "", "X", 0, 10, 1, "a<b", "", false);
  EXPECT_EQ(g.ArquivoFormatoXML, "<X>a<b</X>");
}

TEST(TGeradorTest, DateThatDoesNotConvertRaises) {
  TGerador g;
  // Date fields throw EConvertError for text that is no date, for an impossible day such as 31/02
  // and for a boolean; none of these calls writes anything.
  EXPECT_THROW(g.wCampo(T::tcDat, "", "X", 0, 10, 1, "amanhã"), EConvertError);
  EXPECT_THROW(g.wCampo(T::tcDatHor, "", "X", 0, 10, 1, "31/02/2019"), EConvertError);
  EXPECT_THROW(g.wCampo(T::tcDat, "", "X", 0, 10, 1, true), EConvertError);
  EXPECT_EQ(g.ArquivoFormatoXML, "");
}

TEST(TGeradorTest, GroupsWithoutOptionsWriteCompactXml) {
  TGerador g;
  // Without IdentarXML no line breaks or spaces are added between tags.
  g.wGrupo("LoteRps");
  g.wCampo(T::tcStr, "", "CodCadBic", 1, 15, 1, "123");
  g.wGrupo("/LoteRps");
  EXPECT_EQ(g.ArquivoFormatoXML, "<LoteRps><CodCadBic>123</CodCadBic></LoteRps>");
  EXPECT_EQ(Alertas(g), Nenhum());
}

TEST(TGeradorTest, TagPathInAlerts) {
  TGerador g;
  // A pipe-delimited list of group texts kept off the alert path; the NFSe group, opened with a
  // namespace attribute, never shows in the TAG part below.
  g.FIgnorarTagNivel = "|?xml version|NFSe xmlns|infNFSe versao|obsCont|obsFisco|";
  g.wGrupo("NFSe xmlns=\"http://x\"");
  g.wGrupo("Rps");
  g.wGrupo("InfRps");
  // The alert path is <Rps><InfRps>: each open group adds its text in angle brackets.
  g.wCampo(T::tcStr, "", "Numero", 1, 15, 1, "");
  g.wGrupo("/InfRps");
  // The ID goes before the slash and the trimmed description into the parentheses. InfRps is
  // closed by now, so the path is <Rps> alone.
  g.wCampo(T::tcStr, "ID7", "Serie", 1, 5, 1, "", " Série ");
  g.wGrupo("InfRps Id=\"R1\"");
  g.wGrupo("/InfRps");
  g.wGrupo("/Rps");
  g.wCampo(T::tcStr, "", "Tipo", 1, 1, 1, "");
  const std::vector<std::string> esperado = {
      "TAG:<Rps><InfRps> ID:/Numero() - Nenhum valor informado.",
      "TAG:<Rps> ID:ID7/Serie(Série) - Nenhum valor informado.",
      // A group opened with attributes stays on the path after closing.
      "TAG:<InfRps Id=\"R1\"> ID:/Tipo() - Nenhum valor informado.",
  };
  EXPECT_EQ(Alertas(g), esperado);
}

TEST(TGeradorTest, AlertFormatAndBlankAlert) {
  TGerador g;
  // The FormatoAlerta placeholders are replaced by the message, the tag and the open-group path.
  g.Opcoes.FormatoAlerta = "%MSG% em %TAG% (%TAGNIVEL%)";
  g.wGrupo("A");
  g.wAlerta("1", "B", "desc", "falhou");
  // A message made only of blanks adds no line, so only the first alert is listed.
  g.wAlerta("1", "B", "desc", "   ");
  EXPECT_EQ(Alertas(g), std::vector<std::string>{"falhou em B (<A>)"});
}

TEST(TGeradorTest, PrefixedForms) {
  TGerador g;
  g.Prefixo = "ns2:";
  // Prefixo goes in front of the names written by the NFSe forms of group and field, with any
  // attribute kept after the name; wCampoCNPJCPF writes its tag without the prefix.
  g.wGrupoNFSe("LoteRps Id=\"L1\"");
  g.wCampoNFSe(T::tcInt, "", "NumeroLote", 1, 15, 1, int64_t{5});
  g.wCampoCNPJCPF("", "", "11222333000181");
  g.wGrupoNFSe("/LoteRps");
  EXPECT_EQ(g.ArquivoFormatoXML,
            "<ns2:LoteRps Id=\"L1\"><ns2:NumeroLote>5</ns2:NumeroLote>"
            "<CNPJ>11222333000181</CNPJ></ns2:LoteRps>");
}

TEST(TGeradorTest, Indentation) {
  TGerador g;
  // With IdentarXML each tag starts its own line ending in CRLF, nested three spaces per open
  // group by default; an empty field still takes a line of its own.
  g.Opcoes.IdentarXML = true;
  g.wGrupo("A");
  g.wGrupo("B");
  g.wCampo(T::tcStr, "", "C", 0, 5, 1, "1");
  g.wCampo(T::tcStr, "", "D", 0, 5, 1, "", "", true, "x=\"2\"");
  g.wGrupo("/B");
  g.wGrupo("E", "", false);
  g.wGrupo("/E", "", false);
  g.wGrupo("/A");
  EXPECT_EQ(g.ArquivoFormatoXML,
            "<A>\r\n   <B>\r\n      <C>1</C>\r\n      <D x=\"2\"/>\r\n   </B>\r\n"
            "   <E>\r\n   </E>\r\n</A>\r\n");
}

TEST(TGeradorTest, IgnoredIndentationTagIsWrittenFurtherLeft) {
  TGerador g;
  g.Opcoes.IdentarXML = true;
  g.Opcoes.TamanhoIdentacao = 2;
  // B is written at A's column and does not deepen its children, so C gets one step of two spaces
  // instead of two steps.
  g.FIgnorarTagIdentacao = "|B|";
  g.wGrupo("A");
  g.wGrupo("B");
  g.wCampo(T::tcStr, "", "C", 0, 5, 1, "1");
  EXPECT_EQ(g.ArquivoFormatoXML, "<A>\r\n<B>\r\n  <C>1</C>\r\n");
}

TEST(TGeradorTest, CnpjCpfTable) {
  struct Case {
    const char* name;
    std::string numero;
    bool obrigatorio, zeros;
    std::string xml;
    std::vector<std::string> alertas;
  };
  const std::string cnpj = "TAG: ID:/CNPJ(CNPJ) - Conteúdo inválido.";
  const std::string cpf = "TAG: ID:/CPF(CPF) - Conteúdo inválido.";
  const std::string ambos = "TAG: ID:-/CNPJ-CPF(CNPJ/CPF) - Conteúdo inválido.";
  // The tag is chosen by digit count once punctuation and blanks are removed: up to eleven digits
  // write CPF, more digits or none write CNPJ. Zero-filling pads to eleven or fourteen digits.
  // Without it, a length other than eleven or fourteen adds the combined "CNPJ-CPF" alert after
  // the specific one. An empty required number writes fourteen zeros with an alert when filled,
  // and a bare empty tag with no alert when not.
  const Case cases[] = {
      {"valid cpf", "529.982.247-25", true, true, "<CPF>52998224725</CPF>", {}},
      {"invalid cpf", "52998224726", true, true, "<CPF>52998224726</CPF>", {cpf}},
      {"short cpf filled", "12345", true, true, "<CPF>00000012345</CPF>", {cpf}},
      {"short cpf not filled", "12345", true, false, "<CPF>12345</CPF>", {cpf, ambos}},
      {"valid cnpj", " 11.222.333/0001-81 ", true, true, "<CNPJ>11222333000181</CNPJ>", {}},
      {"cnpj filled", "1222333000181", true, true, "<CNPJ>01222333000181</CNPJ>", {cnpj}},
      {"empty required", "", true, true, "<CNPJ>00000000000000</CNPJ>", {cnpj}},
      {"empty optional", "", false, true, "", {}},
      {"empty required not filled", "", true, false, "<CNPJ/>", {}},
      {"twelve digits not filled",
       "123456789012",
       true,
       false,
       "<CNPJ>123456789012</CNPJ>",
       {cnpj, ambos}},
      // Zero-filling counts the number as fourteen digits even when it is longer.
      {"fifteen digits",
       "112223330001812",
       true,
       true,
       "<CNPJ>112223330001812</CNPJ>",
       {"TAG: ID:/CNPJ() - Tamanho maior que o máximo permitido [112223330001812].", cnpj}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGerador g;
    // The arguments are no ID, no description, the number, whether it is required and whether to
    // zero-fill.
    g.wCampoCNPJCPF("", "", c.numero, c.obrigatorio, c.zeros);
    EXPECT_EQ(g.ArquivoFormatoXML, c.xml);
    EXPECT_EQ(Alertas(g), c.alertas);
  }
}

TEST(TGeradorTest, CountryForms) {
  TGerador g;
  // The third argument is a country code: with 1058 the number is written and checked, while with
  // 9999 an empty CNPJ tag is written with no alert. The all-ones CPF is still written, but it
  // raises the only alert.
  g.wCampoCNPJ("C1", "11.222.333/0001-81", 1058, true);
  g.wCampoCPF("C2", "52998224725", 1058, true);
  g.wCampoCNPJ("C3", "11222333000181", 9999, true);
  g.wCampoCPF("C4", "11111111111", 1058, false);
  EXPECT_EQ(g.ArquivoFormatoXML,
            "<CNPJ>11222333000181</CNPJ><CPF>52998224725</CPF><CNPJ/><CPF>11111111111</CPF>");
  EXPECT_EQ(Alertas(g), std::vector<std::string>{"TAG: ID:C4/CPF(CPF) - Conteúdo inválido."});
}

TEST(TGeradorTest, OnlyValidateStillWritesGroups) {
  TGerador g;
  // SomenteValidar drops field output but still writes groups and still raises the field's length
  // alert, with the group path in it.
  g.Opcoes.SomenteValidar = true;
  g.wGrupo("A");
  g.wCampo(T::tcStr, "", "B", 0, 2, 1, "abc");
  g.wGrupo("/A");
  EXPECT_EQ(g.ArquivoFormatoXML, "<A></A>");
  EXPECT_EQ(Alertas(g), std::vector<std::string>{"TAG:<A> ID:/B() - " + kMaior + " [abc]."});
}

TEST(TGeradorTest, SaveInCodePageWithFinalLineBreak) {
  TGerador g;
  g.Opcoes.RetirarAcentos = false;
  // wTexto appends its text as given, ahead of the field.
  g.wTexto("<?xml?>");
  g.wCampo(T::tcStr, "", "X", 0, 10, 1, "Ação");
  const std::string caminho = std::string(VORN_TEST_TMP) + "/gerador.xml";
  // SalvarArquivo returns true and adds a CRLF after the text. With accents kept, each accented
  // letter is stored as the single byte shown.
  EXPECT_TRUE(g.SalvarArquivo(caminho));
  std::ifstream f(caminho, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "<?xml?><X>A\xE7\xE3o</X>\r\n");
  // A path inside a missing directory throws EFileError.
  EXPECT_THROW(g.SalvarArquivo(std::string(VORN_TEST_TMP) + "/nao/existe/x.xml"), EFileError);
}

TEST(TGeradorTest, TxtLayout) {
  TGerador g;
  // Each layout line starts with a tag in angle brackets and lists a record's slots separated by
  // '|', each slot followed by the same marker bytes.
  g.LayoutArquivoTXT.SetText("<REG>REG|NOME\xC2\xA8|COD\xC2\xA8\r\n<OUT>OUT|A\xC2\xA8");
  g.wGrupo("REG", "reg");
  // wGrupo with a tag found in the layout makes it the current TXT level.
  EXPECT_EQ(g.IDNivel, "REG");
  g.wCampo(T::tcStr, "", "Nome", 0, 10, 1, "Ana");
  g.gtNivel("OUT");
  g.gtAjustarRegistros("7");
  // Only the REG record reaches ArquivoFormatoTXT, with NOME holding the field value and COD left
  // empty.
  EXPECT_EQ(g.ArquivoFormatoTXT, "REg|Ana|\r\n");
}

TEST(TGeradorTest, SecretFieldShowsNoValueInItsAlert) {
  struct Case {
    const char* name;
    TpcnTipoCampo tipo;
    int min, max;
    TValorCampo valor;
    std::string xml;
    std::string alerta;
  };
  // With the last argument true the written XML keeps the value, but length alerts show "***" in
  // its place; the empty case has no bracketed value to hide.
  const Case cases[] = {
      {"too long", T::tcStr, 1, 6, "s3cr3t-key", "<p:X>s3cr3t-key</p:X>", kMaior + " [***]"},
      {"too short", T::tcStr, 30, 30, "abc", "<p:X>abc</p:X>", kMenor + " [***]"},
      {"integer too long", T::tcInt, 1, 2, int64_t{718043}, "<p:X>718043</p:X>", kMaior + " [***]"},
      {"empty", T::tcStr, 1, 6, "", "<p:X/>", kNenhum},
      {"fits", T::tcStr, 1, 6, "123456", "<p:X>123456</p:X>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGerador g;
    g.Prefixo = "p:";
    // wCampoNFSe puts the prefix on both the written tag and the tag name in the alert.
    g.wCampoNFSe(c.tipo, "", "X", c.min, c.max, 1, c.valor, "", true, "", true);
    EXPECT_EQ(g.ArquivoFormatoXML, c.xml);
    if (c.alerta.empty())
      EXPECT_EQ(Alertas(g), Nenhum());
    else
      EXPECT_EQ(Alertas(g), std::vector<std::string>{Alerta("p:X", c.alerta)});
  }
}

}  // namespace
}  // namespace vorn
