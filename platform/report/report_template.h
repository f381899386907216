#ifndef VORN_PLATFORM_REPORT_REPORT_TEMPLATE_H_
#define VORN_PLATFORM_REPORT_REPORT_TEMPLATE_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/report.h"

namespace vorn::report_detail {

// "[Dataset.Field]" or "[Dataset.Field:mask]" in a text, a field of an
// image, or the left side of a condition.
struct FieldRef {
  std::string dataset, field, mask;
};

// One part of a text: a literal, or a field when `ref` is set.
struct TextPart {
  std::string literal;
  std::optional<FieldRef> ref;
};

struct Condition {
  FieldRef ref;
  bool equal = true;
  std::string text;
};

struct ObjectDef : ReportObject {
  ObjectDef(std::string name, ReportObjectKind kind) : ReportObject(std::move(name), kind) {}
  double left = 0, top = 0, width = 0, height = 0;
  std::vector<Condition> visible_when;
  uint32_t color = 0;
  // Text.
  std::vector<TextPart> parts;
  double size = 0;  // points
  bool bold = false;
  TextAlign align = TextAlign::Left;
  bool frame = false;
  bool wrap = true;
  bool stretch = false;
  double min_size = 0;  // points; the floor of shrinking, 0 when it may not shrink
  // Image.
  std::optional<FieldRef> image;
  bool image_stretch = false;
  // Line and rectangle.
  double pen = 0.2;
};

enum class BandKind { PageHeader, PageFooter, PageOverlay, Title, DetailHeader, Detail, Summary };

struct Band {
  BandKind kind = BandKind::Title;
  double height = 0;
  std::string dataset;     // DetailHeader and Detail only
  bool first_page = true;  // PageHeader only
  std::vector<std::unique_ptr<ObjectDef>> objects;
};

struct Template {
  double page_width = 210, page_height = 297;  // as printed, orientation applied
  double margin_left = 10, margin_top = 10, margin_right = 10, margin_bottom = 10;
  std::string font = "DejaVu Sans";
  double font_size = 9;
  std::vector<Band> bands;  // in the order written
};

// Parses the template text (UTF-8); raises EReportError on any fault.
Template ParseTemplate(std::string_view utf8);

}  // namespace vorn::report_detail

#endif  // VORN_PLATFORM_REPORT_REPORT_TEMPLATE_H_
