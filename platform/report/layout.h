#ifndef VORN_PLATFORM_REPORT_LAYOUT_H_
#define VORN_PLATFORM_REPORT_LAYOUT_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/client_dataset.h"
#include "platform/report/report.h"
#include "platform/report/report_template.h"

namespace vorn::report_detail {

// A table as the template sees it.
struct Binding {
  std::string name;
  const ClientDataset* table = nullptr;
  std::vector<std::string> aliases;
};

// Text widths and line heights in millimetres, unhinted, so that every
// device breaks lines where the preparation did.
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  virtual double Width(std::string_view text, const std::string& font, double size, bool bold) = 0;
  virtual double LineHeight(const std::string& font, double size, bool bold) = 0;
};

// Checks every dataset and field the template names against the bindings;
// raises EReportError on the first fault.
void CheckReferences(const Template& t, const std::vector<Binding>& bindings);

// Lays the template out over the bindings into pages appended to `pages`.
void LayOut(const Template& t, const std::vector<Binding>& bindings, TextMeasure& measure,
            const std::function<void(ReportObject&)>& before_print, std::vector<Page>& pages);

// Breaks a text into the lines a box of `width` mm shows: at CR, LF and
// CR LF; with `wrap`, also at blanks, an over-long word between characters.
std::vector<std::string> BreakLines(std::string_view text, double width, bool wrap,
                                    const std::function<double(std::string_view)>& measure);

}  // namespace vorn::report_detail

#endif  // VORN_PLATFORM_REPORT_LAYOUT_H_
