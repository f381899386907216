#include <gtest/gtest.h>

#include "platform/report/layout.h"
#include "report_fixture.h"

namespace vorn {
namespace {

// A notes table with a String of 4 characters, money, a count and a text.
struct Notes {
  ClientDataset table;
  Notes() {
    table.AddField("Curto", FieldType::String, 4);
    table.AddField("Texto", FieldType::String, 5000);
    table.AddField("Valor", FieldType::Currency);
    table.AddField("Linha", FieldType::Integer);
    table.CreateDataSet();
  }
  void Add(const std::string& texto, int linha = 0, const std::string& curto = "") {
    table.Append();
    table.SetString("Texto", texto);
    table.SetString("Curto", curto);
    table.SetInteger("Linha", linha);
    table.SetCurrency("Valor", Currency::FromRaw(12345600));
    table.Post();
  }
};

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
  EXPECT_GT(last_line_bottom, 150);  // 40 lines really took their room
  EXPECT_GE(below, last_line_bottom - 1e-6);
  EXPECT_DOUBLE_EQ(beside, 10);  // beside the text, not below it: stays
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
      EXPECT_GE(t.top, 10 + 15 - 1e-6);
      EXPECT_LE(t.top + 8, 297 - 10 - 10 + 1e-6);  // the band ends above the footer
    }
  }
  EXPECT_EQ(next_item, 81);  // every row once, in order
}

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
  ASSERT_TRUE(report.Prepare(true));
  ASSERT_EQ(report.Pages().size(), 2u);
  EXPECT_EQ(LinesOf(report.Pages()[0]), std::vector<std::string>{"um"});
  EXPECT_EQ(LinesOf(report.Pages()[1]), std::vector<std::string>{"dois"});
  ASSERT_TRUE(report.Prepare(false));
  ASSERT_EQ(report.Pages().size(), 1u);
  EXPECT_EQ(LinesOf(report.Pages()[0]), std::vector<std::string>{"dois"});
}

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
    ASSERT_NE(report.FindObject("memo23"), nullptr);
    report.FindObject("Memo23")->SetVisible(c.stub_visible);
    std::vector<std::string> seen;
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
  EXPECT_EQ(LinesOf(report.Pages()[0]), std::vector<std::string>{"||||||[x]"});
}

TEST(ReportLayout, UnboundNamesAndMisplacedMasksRaiseNamingThem) {
  Notes notes;
  struct Case {
    const char* name;
    const char* object;
    const char* message_part;
  };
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
    EXPECT_TRUE(report.Pages().empty()) << c.name;
  }
  Report detail;
  detail.LoadFromText(Template("<detail dataset=\"Y\" height=\"5\"/>"));
  EXPECT_THROW(detail.Prepare(false), EReportError);
}

}  // namespace
}  // namespace vorn
