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

// The lines of a text object as drawn in its box.
struct FittedText {
  std::vector<std::string> lines;
  double size = 0;         // points
  double line_height = 0;  // mm
};

// Fits `text` to the box of `o`: breaks it into lines, sets it smaller down
// to o.min_size while a line is wider than the box or (unless it stretches)
// the lines are taller, and then cuts what still does not fit, ending the
// cut lines in "…". At least one line is kept.
FittedText FitText(std::string_view text, const ObjectDef& o, const std::string& font,
                   TextMeasure& measure);

}  // namespace vorn::report_detail

#endif  // VORN_PLATFORM_REPORT_LAYOUT_H_
