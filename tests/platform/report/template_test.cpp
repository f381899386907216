/*
 * Checks how Report loads templates from text and from files. Each malformed template must raise
 * EReportError with a Portuguese message naming the offending element, attribute, value or
 * position. Preparing an empty report also raises. A landscape page swaps its width and height,
 * and drawn coordinates are offset by the margins.
 */
#include <gtest/gtest.h>

#include "platform/base/files.h"
#include "report_fixture.h"

namespace vorn {
namespace {

TEST(ReportTemplate, FaultsRaiseInPortugueseWithThePlace) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> message_parts;
  };
  // Each case lists fragments that must all appear in the message. Here dataset names are compared
  // without regard to case, so "N" and "n" count as the same header, and a detail-header whose
  // dataset has no detail band is refused.
  const Case cases[] = {
      {"not_well_formed",
       "<report>\n  <title height=\"5\">\n</report>",
       {"mal formado (linha 3, coluna"}},
      {"unknown_element", Template("<titulo/>"), {"elemento desconhecido \"titulo\"", "linha 3"}},
      {"unknown_object", Template("<title><circle/></title>"), {"\"circle\""}},
      {"unknown_attribute",
       Template("<title><text largura=\"5\"/></title>"),
       {"atributo desconhecido \"largura\"", "\"text\""}},
      {"bad_number", Template("<title height=\"cinco\"/>"), {"\"cinco\"", "\"height\""}},
      {"bad_condition",
       Template("<title><text visible-when=\"Campo\">a</text></title>"),
       {"\"Campo\""}},
      {"dtd",
       "<?xml version=\"1.0\"?><!DOCTYPE report [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
       "<report><title><text>&x;</text></title></report>",
       {"DTD"}},
      {"repeated_band", Template("<page-header/><page-header/>"), {"\"page-header\" repetida"}},
      {"no_root", "", {"linha"}},
      {"zero_min_size",
       Template("<title><text min-size=\"0\">a</text></title>"),
       {"tamanho mínimo de fonte inválido"}},
      {"first_page_off_a_page_header",
       Template("<title first-page=\"false\"/>"),
       {"atributo desconhecido \"first-page\""}},
      {"header_without_its_rows",
       Template("<detail-header dataset=\"N\"/><detail dataset=\"M\"/>"),
       {"\"detail-header\" sem banda \"detail\""}},
      {"two_headers_of_a_dataset",
       Template("<detail-header dataset=\"N\"/><detail-header dataset=\"n\"/><detail "
                "dataset=\"N\"/>"),
       {"\"detail-header\" repetida"}},
  };
  for (const Case& c : cases) {
    Report report;
    try {
      report.LoadFromText(c.text);
      // Reaching this line means a faulty template loaded, so the case is marked as failed and the
      // loop goes on to the next case.
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const EReportError& e) {
      for (const std::string& part : c.message_parts)
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos)
            << c.name << ": " << e.what();
    }
  }
}

TEST(ReportTemplate, LoadsFromFileAndNamesAMissingOne) {
  std::string path = PathJoin(VORN_TEST_TMP, "modelo.xml");
  WriteFileBytes(path, Template("<title height=\"5\"><text name=\"Memo1\">a</text></title>"));
  Report report;
  report.LoadFromFile(path);
  // The object named in the file's markup can be found after LoadFromFile, which shows the file's
  // contents were parsed.
  EXPECT_NE(report.FindObject("Memo1"), nullptr);
  try {
    report.LoadFromFile(PathJoin(VORN_TEST_TMP, "ausente.xml"));
    FAIL() << "no exception";
  } catch (const EReportError& e) {
    // The message quotes the path it looked for, ending in the file name, and says it was not
    // found.
    EXPECT_NE(std::string(e.what()).find("ausente.xml\" não encontrado"), std::string::npos)
        << e.what();
  }
  Report empty;
  // A Report that never loaded a template refuses to prepare rather than returning no pages.
  EXPECT_THROW(empty.Prepare(false), EReportError);
}

TEST(ReportTemplate, LandscapeSwapsThePageSides) {
  Report report;
  report.LoadFromText(
      "<report page-width=\"210\" page-height=\"297\" orientation=\"landscape\" margin-top=\"5\">"
      "<title height=\"5\"><line left=\"0\" top=\"0\" width=\"100\" height=\"0\" pen=\"0.5\"/>"
      "</title></report>");
  ASSERT_TRUE(report.Prepare(false));
  const Page& page = report.Pages()[0];
  // Landscape swaps the 210 by 297 sides, so the page is 297 wide and 210 high.
  EXPECT_EQ(page.width, 297);
  EXPECT_EQ(page.height, 210);
  ASSERT_EQ(page.ops.size(), 1u);
  const PageLine& line = std::get<PageLine>(page.ops[0]);
  // x1 is 10: the default left margin, since none is given, plus left="0". y1 is 5: margin-top
  // plus top="0" for the first band. x2 is 10 plus width 100, which gives 110.
  EXPECT_EQ(line.x1, 10);
  EXPECT_EQ(line.y1, 5);
  EXPECT_EQ(line.x2, 110);
  EXPECT_EQ(line.pen, 0.5);
}

}  // namespace
}  // namespace vorn
