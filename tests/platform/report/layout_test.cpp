/*
 * Tests the report layer's layout in two layers. The first two tests check the line-breaking and
 * text-fitting helpers in isolation, using fake measures where one code point is one millimetre at
 * size 10. The remaining tests build a `Notes` table, load a template with `Template`, bind it as
 * dataset "N", call `Prepare` and read back the positioned texts and page ops from `Pages()`
 * through the fixture helpers. The expected coordinates assume a 10 mm margin on a 297 mm page.
 * Each check re-derives these offsets by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/report/layout.h"
#include "report_fixture.h"

namespace vorn {
namespace {

// A notes table with a String of 4 characters, money, a count and a text.
struct Notes {
  ClientDataset table;
  Notes() {
    // "Curto" allows only 4 characters. The masks test stores "Açãoz" here and expects "Ação", so
    // the limit counts code points, not UTF-8 bytes.
    table.AddField("Curto", FieldType::String, 4);
    table.AddField("Texto", FieldType::String, 5000);
    table.AddField("Valor", FieldType::Currency);
    table.AddField("Linha", FieldType::Integer);
    table.CreateDataSet();
  }
  // Every row gets the same raw value 12345600, which the mask test expects to read as "1.234,56"
  // with or without a mask.
  void Add(const std::string& texto, int linha = 0, const std::string& curto = "") {
    table.Append();
    table.SetString("Texto", texto);
    table.SetString("Curto", curto);
    table.SetInteger("Linha", linha);
    table.SetCurrency("Valor", Currency::FromRaw(12345600));
    table.Post();
  }
};

// Lines are joined with CRLF and have no trailing separator, so `NumberedLines(3)` is "linha
// 1\r\nlinha 2\r\nlinha 3" and `NumberedLines(0)` is empty.
std::string NumberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += (i > 1 ? "\r\n" : "") + ("linha " + std::to_string(i));
  return text;
}

TEST(ReportBreakLines, BreaksAtLineEndsBlanksAndInsideLongWords) {
  // One millimetre per code point.
  auto measure = [](std::string_view s) { return static_cast<double>(Utf8Length(s)); };
  struct Case {
    const char* name;
    const char* text;
    double width;
    bool wrap;
    std::vector<std::string> expected;
  };
  // Widths equal code-point counts. At width 8, "um dois" (7) fits but adding " tres" (12) does
  // not. "çççççç" is 6 wide at width 4, so it splits as 4 and 2 code points, not at a byte inside
  // a "ç". Empty input yields one empty line rather than none.
  const Case cases[] = {
      {"cr_lf_crlf", "a\rb\nc\r\nd", 10, true, {"a", "b", "c", "d"}},
      {"empty_lines_kept", "a\r\n\r\nb", 10, true, {"a", "", "b"}},
      {"wrap_at_blanks", "um dois tres quatro", 8, true, {"um dois", "tres", "quatro"}},
      {"long_word_between_chars", "ab çççççç cd", 4, true, {"ab", "çççç", "çç", "cd"}},
      {"no_wrap_keeps_line", "um dois tres", 4, false, {"um dois tres"}},
      {"empty", "", 5, true, {""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(report_detail::BreakLines(c.text, c.width, c.wrap, measure), c.expected) << c.name;
}

// One millimetre per code point at 10 points, lines of half the size in mm.
class FakeMeasure : public report_detail::TextMeasure {
 public:
  // At size 10 each code point is 1 mm; at size 8.25 the 12 letters of the width case take 9.9 mm.
  double Width(std::string_view text, const std::string&, double size, bool) override {
    return Utf8Length(text) * size / 10;
  }
  // Line height is half the size, so 5 mm at size 10. The last check of each case relies on this.
  double LineHeight(const std::string&, double size, bool) override { return size / 2; }
};

TEST(ReportFitText, ShrinksToTheFloorThenCutsWithAnEllipsis) {
  struct Case {
    const char* name;
    const char* text;
    double inner_width, height;
    bool wrap, stretch;
    double min_size;
    std::vector<std::string> lines;
    double size;
  };
  // Width case: 12 mm at size 10 is too wide, 8.25 gives 9.9 mm while 8.5 would give 10.2. Floor
  // case: 20 letters at 8 take 16 mm, so the size stays at 8 and 12 code points with the ellipsis
  // take 9.6 mm. Height case: at 5 the lines "aa bb cc" (4 mm) and "dd" take 2 × 2.5 = 5 mm. With
  // no floor, a 5 mm box keeps one line and marks the cut with "…". A 0.5 mm box cannot hold even
  // the ellipsis.
  const Case cases[] = {
      {"fits_as_it_is", "abc", 9, 5, true, false, 0, {"abc"}, 10},
      {"shrinks_to_fit_the_width", "abcdefghijkl", 10, 5, false, false, 8, {"abcdefghijkl"}, 8.25},
      {"cut_at_the_floor", "abcdefghijklmnopqrst", 10, 5, false, false, 8, {"abcdefghijk…"}, 8},
      {"shrinks_to_fit_the_height", "aa bb cc dd", 5, 5, true, false, 5, {"aa bb cc", "dd"}, 5},
      {"last_line_kept_says_more_was_cut", "aa bb cc dd", 5, 5, true, false, 0, {"aa b…"}, 10},
      {"one_line_kept_in_a_low_box", "aa bb cc dd", 5, 1, true, false, 0, {"aa b…"}, 10},
      {"stretching_keeps_every_line", "aa bb cc dd", 5, 5, true, true, 8, {"aa bb", "cc dd"}, 10},
      {"stretching_still_cuts_a_wide_line", "abcdefghijkl", 5, 5, false, true, 0, {"abcd…"}, 10},
      {"too_narrow_for_the_ellipsis", "abc", 0.5, 5, false, false, 0, {""}, 10},
  };
  FakeMeasure measure;
  for (const Case& c : cases) {
    report_detail::ObjectDef o("T", ReportObjectKind::Text);
    o.width = c.inner_width + 1;  // half a millimetre of blank each side
    o.height = c.height;
    o.size = 10;
    o.wrap = c.wrap;
    o.stretch = c.stretch;
    o.min_size = c.min_size;
    report_detail::FittedText fitted = report_detail::FitText(c.text, o, "F", measure);
    EXPECT_EQ(fitted.lines, c.lines) << c.name;
    EXPECT_DOUBLE_EQ(fitted.size, c.size) << c.name;
    // The fitted line height must follow the final size, not the object's starting size of 10.
    EXPECT_DOUBLE_EQ(fitted.line_height, c.size / 2) << c.name;
  }
}

// Every line lies inside its object's box.
void ExpectLinesInTheirBoxes(const Page& page) {
  // The 1e-6 tolerance absorbs floating-point rounding when boxes are shifted by margins and
  // growth.
  for (const PageText& t : TextsOf(page)) {
    EXPECT_GE(t.left, t.box_left - 1e-6) << t.object << ": " << t.text;
    EXPECT_LE(t.left + t.width, t.box_left + t.box_width + 1e-6) << t.object;
    EXPECT_GE(t.top, t.box_top - 1e-6) << t.object << ": " << t.text;
    EXPECT_LE(t.top + t.height, t.box_top + t.box_height + 1e-6) << t.object << ": " << t.text;
  }
}

TEST(ReportLayout, BoxesRowsAndDividersGrowWithTheirText) {
  Notes notes;
  notes.Add(NumberedLines(5));
  Report report;
  report.LoadFromText(Template(R"(
  <title height="30">
    <rect name="Caixa" left="0" top="0" width="190" height="20"/>
    <line name="Divisa" left="100" top="0" width="0" height="20"/>
    <line name="Marca" left="50" top="22" width="0" height="5"/>
    <text name="Longo" left="1" top="1" width="98" height="5" stretch="true" frame="true">[N.Texto]</text>
    <text name="Celula" left="101" top="1" width="40" height="5" frame="true">célula</text>
    <text name="Abaixo" left="1" top="10" width="98" height="5">abaixo</text>
    <text name="Curto" left="150" top="1" width="20" height="5" min-size="4">um texto longo demais</text>
    <text name="AoLado" left="150" top="10" width="40" height="5">ao lado</text>
  </title>
  <summary height="5"><text name="Resumo" width="100" height="5">resumo</text></summary>)"));
  report.AddDataset("N", notes.table, NamesOf(notes.table));
  ASSERT_TRUE(report.Prepare(false));
  ASSERT_EQ(report.Pages().size(), 1u);
  const Page& page = report.Pages()[0];
  ExpectLinesInTheirBoxes(page);
  double grown = 0;  // bottom of the stretched text's box
  std::map<std::string, PageText> first;
  for (const PageText& t : TextsOf(page)) {
    first.emplace(t.object, t);
    if (t.object == "Longo") grown = t.box_top + t.box_height;
  }
  // Without stretching, the box would end at 16 mm. Five lines cannot fit in one 5 mm line, so the
  // growth must exceed 5.
  const double growth = grown - (10 + 1 + 5);  // margin, top, height
  ASSERT_GT(growth, 5);
  EXPECT_NEAR(first["Celula"].box_height, 5 + growth, 1e-6);  // the same row grows
  EXPECT_NEAR(first["Abaixo"].top, 10 + 10 + growth, 1e-6);   // below it: moves
  EXPECT_NEAR(first["AoLado"].top, 10 + 10, 1e-6);            // beside it: stays
  EXPECT_LT(first["Curto"].size, 9);                          // shrunk to fit
  for (const PageOp& op : page.ops) {
    // A left of 10 picks out "Caixa" (0 plus the margin); an x1 of 110 picks out "Divisa" (100);
    // an x1 of 60 picks out "Marca" (50).
    if (auto r = std::get_if<PageRect>(&op); r && r->left == 10) {
      EXPECT_NEAR(r->height, 20 + growth, 1e-6);  // the box around it keeps its blank below
    }
    if (auto l = std::get_if<PageLine>(&op); l && l->x1 == 110) {
      EXPECT_NEAR(l->y2 - l->y1, 20 + growth, 1e-6);  // a divider beside it grows
    }
    if (auto l = std::get_if<PageLine>(&op); l && l->x1 == 60) {
      EXPECT_NEAR(l->y1, 10 + 22 + growth, 1e-6);  // an upright line below it moves
    }
  }
  EXPECT_NEAR(first["Resumo"].top, 10 + 30 + growth, 1e-6) << "the band keeps its blank below";
}

TEST(ReportLayout, RowsContinueUnderTheirHeaderAndTheContinuationHeader) {
  struct Case {
    const char* name;
    int rows;
    double title;  // height of the title band
    size_t pages;
  };
  // The 262 mm title case checks that the detail header never stands alone. The loop below
  // requires "COLUNAS" exactly on pages that hold items, directly above that page's first item.
  const Case cases[] = {
      {"no_rows_no_header", 0, 10, 1},
      {"rows_over_three_pages", 80, 10, 3},
      {"header_goes_with_its_first_row", 3, 262, 2},
  };
  for (const Case& c : cases) {
    Notes notes;
    for (int i = 1; i <= c.rows; ++i) notes.Add("item " + std::to_string(i), i);
    Report report;
    report.LoadFromText(Template(R"(
  <page-header first-page="false" height="6"><text width="100" height="5">CONTINUAÇÃO</text></page-header>
  <title height=")" + std::to_string(c.title) +
                                 R"("><text width="100" height="5">TÍTULO</text></title>
  <detail-header dataset="N" height="6"><text width="100" height="5">COLUNAS</text></detail-header>
  <detail dataset="N" height="8"><text width="100" height="5">[N.Texto]</text></detail>)"));
    report.AddDataset("N", notes.table, NamesOf(notes.table));
    ASSERT_TRUE(report.Prepare(false)) << c.name;
    const std::vector<Page>& pages = report.Pages();
    ASSERT_EQ(pages.size(), c.pages) << c.name;
    // `next_item` runs across all pages, so rows must appear once each and in order, with no
    // repeats at page breaks.
    int next_item = 1;
    for (size_t p = 0; p < pages.size(); ++p) {
      std::vector<std::string> lines = LinesOf(pages[p]);
      const bool has_items = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        // `rfind` with position 0 only matches at the start, making this a prefix test.
        return l.rfind("item ", 0) == 0;
      });
      // The page header is declared with `first-page="false"`, so it must be missing from page one
      // and present on every later page.
      EXPECT_EQ(HasLine(pages[p], "CONTINUAÇÃO"), p > 0) << c.name << " page " << p;
      EXPECT_EQ(std::count(lines.begin(), lines.end(), "COLUNAS"), has_items ? 1 : 0)
          << c.name << " page " << p;
      // The header comes right before the first item of its page.
      auto head = std::find(lines.begin(), lines.end(), "COLUNAS");
      if (head != lines.end()) {
        ASSERT_NE(head + 1, lines.end()) << c.name;
        EXPECT_EQ(*(head + 1), "item " + std::to_string(next_item)) << c.name << " page " << p;
      }
      for (const std::string& l : lines) {
        if (l.rfind("item ", 0) == 0) {
          EXPECT_EQ(l, "item " + std::to_string(next_item++));
        }
      }
    }
    EXPECT_EQ(next_item, c.rows + 1) << c.name;
  }
}

TEST(ReportLayout, StretchingTextPushesWhatLiesBelow) {
  Notes notes;
  notes.Add(NumberedLines(40));
  Report report;
  report.LoadFromText(Template(R"(
  <title height="20">
    <text name="Longo" left="0" top="0" width="100" height="5" stretch="true">[N.Texto]</text>
    <text name="Abaixo" left="0" top="10" width="100" height="5">abaixo</text>
    <text name="AoLado" left="110" top="0" width="50" height="5">ao lado</text>
  </title>
  <summary height="5"><text left="0" top="0" width="100" height="5">resumo</text></summary>)"));
  report.AddDataset("N", notes.table, NamesOf(notes.table));
  ASSERT_TRUE(report.Prepare(false));
  ASSERT_EQ(report.Pages().size(), 1u);
  double last_line_bottom = 0, below = 0, beside = 0, summary = 0;
  for (const PageText& t : TextsOf(report.Pages()[0])) {
    if (t.text == "linha 40") last_line_bottom = t.top + t.height;
    if (t.text == "abaixo") below = t.top;
    if (t.text == "ao lado") beside = t.top;
    if (t.text == "resumo") summary = t.top;
  }
  // The title band is only 20 mm high, so the memo's 40 lines must push the band and everything
  // after it.
  EXPECT_GT(last_line_bottom, 150);  // 40 lines really took their room
  EXPECT_GE(below, last_line_bottom - 1e-6);
  EXPECT_DOUBLE_EQ(beside, 10);  // beside the text, not below it: stays
  // The summary may not start above the bottom of the pushed "abaixo" line, which is 5 mm high.
  EXPECT_GE(summary, below + 5 - 1e-6);
}

TEST(ReportLayout, DetailRowsBreakPagesWithHeaderFooterAndOverlay) {
  Notes notes;
  for (int i = 1; i <= 80; ++i) notes.Add("item " + std::to_string(i), i);
  Report report;
  report.LoadFromText(Template(R"(
  <page-header height="15"><text left="0" top="0" width="100" height="5">CABEÇALHO</text></page-header>
  <page-footer height="10"><text left="0" top="0" width="100" height="5">RODAPÉ</text></page-footer>
  <page-overlay><text left="50" top="100" width="100" height="5">SOBREPOSTO</text></page-overlay>
  <detail dataset="N" height="8">
    <text left="0" top="0" width="100" height="5">[N.Texto]</text>
  </detail>)"));
  report.AddDataset("N", notes.table, NamesOf(notes.table));
  ASSERT_TRUE(report.Prepare(false));
  const std::vector<Page>& pages = report.Pages();
  ASSERT_GE(pages.size(), 3u);  // 277 mm less header and footer holds 31 rows
  int next_item = 1;
  for (const Page& page : pages) {
    EXPECT_TRUE(HasLine(page, "CABEÇALHO"));
    EXPECT_TRUE(HasLine(page, "RODAPÉ"));
    EXPECT_TRUE(HasLine(page, "SOBREPOSTO"));
    for (const PageText& t : TextsOf(page)) {
      if (t.text.rfind("item ", 0) != 0) continue;
      EXPECT_EQ(t.text, "item " + std::to_string(next_item++));
      // Rows start below the 10 mm margin plus the 15 mm page header.
      EXPECT_GE(t.top, 10 + 15 - 1e-6);
      // The footer's top sits at 297 − 10 (margin) − 10 (footer height).
      EXPECT_LE(t.top + 8, 297 - 10 - 10 + 1e-6);  // the band ends above the footer
    }
  }
  EXPECT_EQ(next_item, 81);  // every row once, in order
}

// The footer holds only a rect, so every text on every page is a line of the memo. Numbering them
// in sequence proves the memo splits between whole lines and none is lost or repeated.
TEST(ReportLayout, TextTallerThanAPageContinuesBetweenLines) {
  Notes notes;
  notes.Add(NumberedLines(150));
  Report report;
  report.LoadFromText(Template(R"(
  <page-footer height="10"><rect left="0" top="0" width="190" height="10"/></page-footer>
  <title height="5">
    <text left="0" top="0" width="100" height="5" stretch="true" frame="true">[N.Texto]</text>
  </title>)"));
  report.AddDataset("N", notes.table, NamesOf(notes.table));
  ASSERT_TRUE(report.Prepare(false));
  ASSERT_GE(report.Pages().size(), 3u);
  int next = 1;
  for (const Page& page : report.Pages()) {
    for (const PageText& t : TextsOf(page)) {
      EXPECT_EQ(t.text, "linha " + std::to_string(next++));
      EXPECT_LE(t.top + t.height, 297 - 10 - 10 + 1e-6);  // never under the footer
    }
  }
  EXPECT_EQ(next, 151);
}

TEST(ReportLayout, AppendKeepsPagesAndEveryPreparationStartsANewPage) {
  Notes notes;
  notes.Add("um");
  Report report;
  report.LoadFromText(
      Template(R"(<title height="5"><text width="50" height="5">[N.Texto]</text></title>)"));
  report.AddDataset("N", notes.table, NamesOf(notes.table));
  ASSERT_TRUE(report.Prepare(false));
  notes.table.EmptyDataSet();
  notes.Add("dois");
  // Appending keeps the first page and starts a new one, even though "um" left plenty of room on
  // it. `Prepare(false)` below then drops the earlier pages.
  ASSERT_TRUE(report.Prepare(true));
  ASSERT_EQ(report.Pages().size(), 2u);
  EXPECT_EQ(LinesOf(report.Pages()[0]), std::vector<std::string>{"um"});
  EXPECT_EQ(LinesOf(report.Pages()[1]), std::vector<std::string>{"dois"});
  ASSERT_TRUE(report.Prepare(false));
  ASSERT_EQ(report.Pages().size(), 1u);
  EXPECT_EQ(LinesOf(report.Pages()[0]), std::vector<std::string>{"dois"});
}

// The condition "N.Curto=ab;N.Texto!=sem" needs both parts to hold. The case table shows a failure
// of either one hiding "Cond".
TEST(ReportLayout, VisibilityByNameCallbackAndConditions) {
  Notes notes;
  Report report;
  report.LoadFromText(Template(R"(<title height="30">
    <text name="Memo23" width="50" height="5">canhoto</text>
    <text name="Oculto" top="5" width="50" height="5" visible="false">oculto</text>
    <text name="Cond" top="10" width="50" height="5"
          visible-when="N.Curto=ab;N.Texto!=sem">condição</text>
  </title>)"));
  report.AddDataset("N", notes.table, NamesOf(notes.table));
  struct Case {
    const char* name;
    const char* curto;
    const char* texto;
    bool stub_visible;
    bool callback_shows_hidden;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"all_conditions_hold", "ab", "com", true, false, {"canhoto", "condição"}},
      {"first_fails", "xy", "com", true, false, {"canhoto"}},
      {"second_fails", "ab", "sem", true, false, {"canhoto"}},
      {"hidden_by_name", "ab", "com", false, false, {"condição"}},
      {"shown_by_callback", "ab", "sem", true, true, {"canhoto", "oculto"}},
  };
  for (const Case& c : cases) {
    notes.table.EmptyDataSet();
    notes.Add(c.texto, 0, c.curto);
    // The lowercase lookup must find "Memo23", so names match regardless of case. Visibility set
    // through the found object persists, which is why each case sets it again.
    ASSERT_NE(report.FindObject("memo23"), nullptr);
    report.FindObject("Memo23")->SetVisible(c.stub_visible);
    std::vector<std::string> seen;
    // The callback is expected for all three objects in template order, even when one is hidden by
    // name. Setting "Oculto" visible here overrides its `visible="false"`.
    report.OnBeforePrint = [&](ReportObject& o) {
      seen.push_back(o.Name());
      if (o.Name() == "Oculto") o.SetVisible(c.callback_shows_hidden);
    };
    ASSERT_TRUE(report.Prepare(false)) << c.name;
    EXPECT_EQ(LinesOf(report.Pages()[0]), c.expected) << c.name;
    EXPECT_EQ(seen, (std::vector<std::string>{"Memo23", "Oculto", "Cond"})) << c.name;
  }
  EXPECT_EQ(report.FindObject("Inexistente"), nullptr);
}

// Outside a detail band, fields read from the first row ("primeira"). An alias with no field
// ("SemCampo") reads empty, "[N.Linha:000]" pads 7 to "007", and "[x]" has no dataset prefix so it
// stays literal.
TEST(ReportLayout, FieldsAliasesMasksAndFirstRowOutsideDetail) {
  Notes notes;
  notes.Add("primeira", 7, "Açãoz");
  notes.Add("segunda", 8);
  Report report;
  report.LoadFromText(Template(R"(<title height="30">
    <text width="100" height="5">[N.Curto]|[N.Texto]|[N.SemCampo]|[N.Valor:,0.00]|[N.Valor]|[N.Linha:000]|[x]</text>
  </title>)"));
  std::vector<std::string> aliases = NamesOf(notes.table);
  aliases.push_back("SemCampo");
  report.AddDataset("N", notes.table, aliases);
  ASSERT_TRUE(report.Prepare(false));
  EXPECT_EQ(LinesOf(report.Pages()[0]),
            std::vector<std::string>{"Ação|primeira||1.234,56|1.234,56|007|[x]"});

  // A table without rows reads empty.
  notes.table.EmptyDataSet();
  ASSERT_TRUE(report.Prepare(false));
  // With no rows, every field reads empty, masked ones included, while the literal "[x]" remains.
  EXPECT_EQ(LinesOf(report.Pages()[0]), std::vector<std::string>{"||||||[x]"});
}

TEST(ReportLayout, UnboundNamesAndMisplacedMasksRaiseNamingThem) {
  Notes notes;
  struct Case {
    const char* name;
    const char* object;
    const char* message_part;
  };
  // Each message must quote the offending name. "N.Linha" exists in the table but is left out of
  // the bound aliases "Texto" and "Valor". A numeric mask on a String field is also rejected.
  const Case cases[] = {
      {"unknown_field", "<text width=\"9\" height=\"5\">[N.Nada]</text>", "\"N.Nada\""},
      {"field_not_in_aliases", "<text width=\"9\" height=\"5\">[N.Linha]</text>", "\"N.Linha\""},
      {"unknown_dataset", "<text width=\"9\" height=\"5\">[X.Texto]</text>", "\"X\""},
      {"condition_field", "<text width=\"9\" height=\"5\" visible-when=\"N.Zz=1\">a</text>",
       "\"N.Zz\""},
      {"image_field", "<image width=\"9\" height=\"5\" field=\"N.Logo\"/>", "\"N.Logo\""},
      {"mask_on_string", "<text width=\"9\" height=\"5\">[N.Texto:0.00]</text>", "\"N.Texto\""},
  };
  for (const Case& c : cases) {
    Report report;
    report.LoadFromText(Template(std::string("<title height=\"5\">") + c.object + "</title>"));
    report.AddDataset("N", notes.table, {"Texto", "Valor"});
    try {
      report.Prepare(false);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const EReportError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos)
          << c.name << ": " << e.what();
    }
    // A failed preparation must leave no pages behind.
    EXPECT_TRUE(report.Pages().empty()) << c.name;
  }
  Report detail;
  // A detail band whose dataset "Y" was never added also fails preparation.
  detail.LoadFromText(Template("<detail dataset=\"Y\" height=\"5\"/>"));
  EXPECT_THROW(detail.Prepare(false), EReportError);
}

}  // namespace
}  // namespace vorn
