#ifndef VORN_PLATFORM_REPORT_REPORT_H_
#define VORN_PLATFORM_REPORT_REPORT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/exception.h"
#include "platform/base/text.h"
#include "platform/dataset/client_dataset.h"

namespace vorn {

// A template that cannot be loaded or prepared, a printer or a file that
// cannot be used.
class EReportError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EReportError"; }
};

enum class ReportObjectKind { Text, Image, Line, Rectangle };

// A named object of the loaded template. Its visibility may be switched by
// the caller or by the before-print callback; it holds until changed or until
// the template is loaded again.
class ReportObject {
 public:
  virtual ~ReportObject() = default;
  const std::string& Name() const { return name_; }
  ReportObjectKind Kind() const { return kind_; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }

 protected:
  ReportObject(std::string name, ReportObjectKind kind) : name_(std::move(name)), kind_(kind) {}

 private:
  std::string name_;
  ReportObjectKind kind_;
  bool visible_ = true;
};

enum class TextAlign { Left, Center, Right };

// Prepared pages: device-independent operations in millimetres from the
// paper's top left corner. Text comes as lines already broken, fitted and cut
// to their object's box.
struct PageText {
  double left = 0, top = 0, width = 0, height = 0;  // one line's box
  std::string text;
  std::string font;
  double size = 0;  // points, after any shrinking
  bool bold = false;
  TextAlign align = TextAlign::Left;
  uint32_t color = 0;  // 0xRRGGBB
  // The template object the line belongs to and its box on this page; the
  // line is clipped to that box when drawn.
  std::string object;
  double box_left = 0, box_top = 0, box_width = 0, box_height = 0;
};
struct PageImage {
  double left = 0, top = 0, width = 0, height = 0;
  Bytes data;            // any format Qt decodes; bytes that do not decode draw nothing
  bool stretch = false;  // else keeps its aspect, centred in the box
};
struct PageLine {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double pen = 0.2;  // mm
  uint32_t color = 0;
};
struct PageRect {
  double left = 0, top = 0, width = 0, height = 0;
  double pen = 0.2;
  uint32_t color = 0;
};
using PageOp = std::variant<PageText, PageImage, PageLine, PageRect>;
struct Page {
  double width = 0, height = 0;  // mm, orientation applied
  std::vector<PageOp> ops;
};

struct PrintOptions {
  std::string printer;  // empty or "Padrão": the system's default printer
  int copies = 1;       // below 1 prints once
  bool show_dialog = false;
  // When set, prints into this PDF file instead of a printer.
  std::string output_file;
};

struct PdfInfo {
  std::string title, author, subject, creator;
};

// Why `data` is no picture a report can draw whole: empty when it decodes
// and neither of its sides passes `max_side` pixels. A picture that does
// not decode is left out of the pages without a word, so whoever takes one
// from outside asks here first.
std::string PictureProblem(std::string_view data, int max_side);

// The report engine: loads a template (format in report_template.txt), binds
// tables under the names the template uses, prepares pages, and previews,
// prints or exports them. Every operation that needs Qt raises EReportError
// when no Qt GUI application object exists; preview and the print dialog need
// a widgets application.
class Report {
 public:
  Report();
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  void LoadFromFile(const std::string& path);
  void LoadFromText(std::string_view utf8);

  void ClearDatasets();
  // Exposes `table` as `name`; the template sees only the names in
  // `aliases`. An alias that names no field of the table reads empty. The
  // table must outlive the report or the next ClearDatasets.
  void AddDataset(std::string_view name, const ClientDataset& table,
                  std::vector<std::string> aliases);

  // The template object of that name, or nullptr.
  ReportObject* FindObject(std::string_view name);
  // Called with each object before it is laid out.
  std::function<void(ReportObject&)> OnBeforePrint;

  // Lays the template out over the bound tables. Without `append` earlier
  // pages are dropped. Every preparation starts on a new page. True when
  // pages were produced. On failure the earlier pages stay as they were.
  bool Prepare(bool append);
  const std::vector<Page>& Pages() const { return pages_; }

  void Preview();
  // False when the user cancels the print dialog.
  bool Print(const PrintOptions& options);
  // Writes the pages as one PDF file, atomically.
  void ExportPdf(const std::string& path, const PdfInfo& info);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<Page> pages_;
};

}  // namespace vorn

#endif  // VORN_PLATFORM_REPORT_REPORT_H_
