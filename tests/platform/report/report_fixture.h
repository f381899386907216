/*
 * Helpers for the report tests. They read back the text drawn on a prepared Page and the field
 * names of a ClientDataset, and they wrap band markup in a minimal report document so each test
 * writes only its bands.
 */
#ifndef VORN_TESTS_PLATFORM_REPORT_REPORT_FIXTURE_H_
#define VORN_TESTS_PLATFORM_REPORT_REPORT_FIXTURE_H_

#include <string>
#include <vector>

#include "platform/dataset/client_dataset.h"
#include "platform/report/report.h"

namespace vorn {

// The texts of a prepared page, in the order drawn.
inline std::vector<PageText> TextsOf(const Page& page) {
  // Keeps only the PageText operations, skipping every other kind of drawing in page.ops.
  std::vector<PageText> out;
  for (const PageOp& op : page.ops)
    if (auto t = std::get_if<PageText>(&op)) out.push_back(*t);
  return out;
}

inline std::vector<std::string> LinesOf(const Page& page) {
  std::vector<std::string> out;
  for (const PageText& t : TextsOf(page)) out.push_back(t.text);
  return out;
}

// Compares the whole text of each drawn item, so a piece of a longer line does not count as a
// match.
inline bool HasLine(const Page& page, const std::string& text) {
  for (const PageText& t : TextsOf(page))
    if (t.text == text) return true;
  return false;
}

inline std::vector<std::string> NamesOf(const ClientDataset& table) {
  std::vector<std::string> names;
  for (const FieldDef& f : table.Fields()) names.push_back(f.name);
  return names;
}

// A template around `bands`: A4 portrait, 10 mm margins.
inline std::string Template(const std::string& bands) {
  // The report element has no attributes, so page size and margins are the Report defaults. The
  // bands start on the document's third line, after the declaration and <report>, which is why
  // errors in them report "linha 3".
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report>\n" + bands + "</report>\n";
}

}  // namespace vorn

#endif  // VORN_TESTS_PLATFORM_REPORT_REPORT_FIXTURE_H_
