#include "platform/report/layout.h"

#include <algorithm>
#include <optional>

#include "platform/base/format_float_br.h"

namespace vorn::report_detail {
namespace {

constexpr double kPad = 0.5;  // blank left and right inside a text box, mm
constexpr double kEps = 1e-6;

const Binding* FindBinding(const std::vector<Binding>& bindings, std::string_view name) {
  for (const Binding& b : bindings)
    if (SameText(b.name, name)) return &b;
  return nullptr;
}

struct Resolved {
  size_t binding = 0;
  std::optional<size_t> field;  // empty for an alias without a field
};

Resolved Resolve(const FieldRef& ref, const std::vector<Binding>& bindings) {
  const Binding* b = FindBinding(bindings, ref.dataset);
  if (!b)
    throw EReportError("Conjunto de dados \"" + ref.dataset +
                       "\" desconhecido no modelo de relatório.");
  bool listed = std::any_of(b->aliases.begin(), b->aliases.end(),
                            [&](const std::string& a) { return SameText(a, ref.field); });
  if (!listed)
    throw EReportError("Campo \"" + ref.dataset + "." + ref.field +
                       "\" desconhecido no modelo de relatório.");
  Resolved r{static_cast<size_t>(b - bindings.data()), b->table->FindField(ref.field)};
  if (r.field && !ref.mask.empty()) {
    FieldType type = b->table->Fields()[*r.field].type;
    if (type == FieldType::String || type == FieldType::Blob)
      throw EReportError("Máscara \"" + ref.mask + "\" não se aplica ao campo \"" + ref.dataset +
                         "." + ref.field + "\", que não é numérico.");
  }
  return r;
}

// Reads fields at the current row of each table.
class Values {
 public:
  explicit Values(const std::vector<Binding>& bindings)
      : bindings_(bindings), rows_(bindings.size(), 0) {}

  void SetRow(size_t binding, size_t row) { rows_[binding] = row; }

  // The cell at the current row and its field's type; no cell for an alias
  // without a field or a table without rows.
  const FieldValue* Cell(const FieldRef& ref, FieldType& type) const {
    Resolved r = Resolve(ref, bindings_);
    const ClientDataset& table = *bindings_[r.binding].table;
    if (!r.field || rows_[r.binding] >= table.RecordCount()) return nullptr;
    type = table.Fields()[*r.field].type;
    return &table.Value(rows_[r.binding], table.Fields()[*r.field].name);
  }

  std::string Text(const FieldRef& ref) const {
    FieldType type = FieldType::String;
    const FieldValue* cell = Cell(ref, type);
    if (!cell || type == FieldType::Blob) return "";
    if (auto s = std::get_if<std::string>(cell)) return *s;
    if (auto c = std::get_if<Currency>(cell))
      return FormatFloatBr(*c, ref.mask.empty() ? ",0.00" : ref.mask);
    if (auto i = std::get_if<int64_t>(cell))
      return ref.mask.empty() ? std::to_string(*i) : FormatFloatBr(*i, ref.mask);
    return "";
  }

  Bytes Data(const FieldRef& ref) const {
    FieldType type = FieldType::Blob;
    const FieldValue* cell = Cell(ref, type);
    auto s = cell ? std::get_if<std::string>(cell) : nullptr;
    return s ? *s : Bytes();
  }

 private:
  const std::vector<Binding>& bindings_;
  std::vector<size_t> rows_;
};

// One drawing of a laid-out band, in mm from the band's top. A frame is
// split where the band breaks; anything else moves whole.
struct Item {
  double top = 0, bottom = 0;
  PageOp op;
  bool frame = false;
};
struct LaidBand {
  double height = 0;
  std::vector<Item> items;
};

PageOp Moved(PageOp op, double dy) {
  std::visit(
      [dy](auto& o) {
        if constexpr (std::is_same_v<std::decay_t<decltype(o)>, PageLine>) {
          o.y1 += dy;
          o.y2 += dy;
        } else {
          o.top += dy;
        }
      },
      op);
  return op;
}

class Layout {
 public:
  Layout(const Template& t, const std::vector<Binding>& bindings, TextMeasure& measure,
         const std::function<void(ReportObject&)>& before_print, std::vector<Page>& pages)
      : t_(t),
        bindings_(bindings),
        measure_(measure),
        before_print_(before_print),
        pages_(pages),
        first_rows_(bindings),
        rows_(bindings) {}

  void Run() {
    OpenPage();
    for (const Band& band : t_.bands) {
      if (band.kind == BandKind::Title || band.kind == BandKind::Summary) {
        Place(LayBand(band, rows_));
      } else if (band.kind == BandKind::Detail) {
        size_t b = static_cast<size_t>(FindBinding(bindings_, band.dataset) - bindings_.data());
        for (size_t row = 0; row < bindings_[b].table->RecordCount(); ++row) {
          rows_.SetRow(b, row);
          Place(LayBand(band, rows_));
        }
        rows_.SetRow(b, 0);
      }
    }
    ClosePage();
  }

 private:
  const Band* FindBand(BandKind kind) const {
    for (const Band& b : t_.bands)
      if (b.kind == kind) return &b;
    return nullptr;
  }

  bool IsVisible(ObjectDef& o, const Values& values) {
    if (before_print_) before_print_(o);
    if (!o.Visible()) return false;
    for (const Condition& c : o.visible_when)
      if ((values.Text(c.ref) == c.text) != c.equal) return false;
    return true;
  }

  LaidBand LayBand(const Band& band, const Values& values) {
    struct Placed {
      ObjectDef* o = nullptr;
      double height = 0;  // after stretching
      double shift = 0;
      std::vector<std::string> lines;
      double line_height = 0;
    };
    std::vector<Placed> placed;
    for (const auto& o : band.objects) {
      if (!IsVisible(*o, values)) continue;
      Placed p;
      p.o = o.get();
      p.height = o->height;
      if (o->Kind() == ReportObjectKind::Text) {
        std::string text;
        for (const TextPart& part : o->parts)
          text += part.ref ? values.Text(*part.ref) : part.literal;
        auto width = [&](std::string_view s) {
          return measure_.Width(s, t_.font, o->size, o->bold);
        };
        p.lines = BreakLines(text, o->width - 2 * kPad, o->wrap, width);
        p.line_height = measure_.LineHeight(t_.font, o->size, o->bold);
        if (o->stretch) p.height = std::max(o->height, p.lines.size() * p.line_height);
      }
      placed.push_back(std::move(p));
    }
    // What lies wholly below a grown object moves down by its growth.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.o->top < b.o->top; });
    for (size_t i = 0; i < placed.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        const Placed& above = placed[j];
        if (above.o->top + above.o->height <= placed[i].o->top + kEps)
          placed[i].shift = std::max(placed[i].shift, above.shift + above.height - above.o->height);
      }
    }
    LaidBand out;
    out.height = band.height;
    double x0 = t_.margin_left;
    for (const Placed& p : placed) {
      const ObjectDef& o = *p.o;
      double top = o.top + p.shift;
      double bottom = top + p.height;
      switch (o.Kind()) {
        case ReportObjectKind::Text:
          for (size_t i = 0; i < p.lines.size(); ++i) {
            double y = top + i * p.line_height;
            PageText text{x0 + o.left + kPad,
                          y,
                          o.width - 2 * kPad,
                          p.line_height,
                          p.lines[i],
                          t_.font,
                          o.size,
                          o.bold,
                          o.align,
                          o.color};
            out.items.push_back({y, y + p.line_height, text});
            bottom = std::max(bottom, y + p.line_height);
          }
          if (o.frame)
            out.items.push_back({top, top + p.height,
                                 PageRect{x0 + o.left, top, o.width, p.height, 0.2, o.color},
                                 true});
          break;
        case ReportObjectKind::Image: {
          Bytes data = o.image ? values.Data(*o.image) : Bytes();
          if (!data.empty())
            out.items.push_back(
                {top, bottom,
                 PageImage{x0 + o.left, top, o.width, o.height, std::move(data), o.image_stretch}});
          break;
        }
        case ReportObjectKind::Line:
          out.items.push_back(
              {std::min(top, top + o.height), std::max(top, top + o.height),
               PageLine{x0 + o.left, top, x0 + o.left + o.width, top + o.height, o.pen, o.color}});
          bottom = std::max(top, top + o.height);
          break;
        case ReportObjectKind::Rectangle:
          out.items.push_back(
              {top, bottom, PageRect{x0 + o.left, top, o.width, o.height, o.pen, o.color}});
          break;
      }
      out.height = std::max(out.height, bottom);
    }
    return out;
  }

  void Emit(const LaidBand& band, double c0, double c1, bool last, double y) {
    Page& page = pages_.back();
    for (const Item& item : band.items) {
      if (item.frame) {
        double top = std::max(item.top, c0);
        double bottom = last ? item.bottom : std::min(item.bottom, c1);
        if (bottom < top || (!last && top >= c1)) continue;
        PageRect piece = std::get<PageRect>(item.op);
        piece.top = y + top - c0;
        piece.height = bottom - top;
        page.ops.push_back(piece);
      } else if (item.top >= c0 - kEps && (last || item.top < c1 - kEps)) {
        page.ops.push_back(Moved(item.op, y - c0));
      }
    }
  }

  // The lowest cut at or above `limit` that goes through no whole drawing
  // starting below `c0`; text lines are whole drawings.
  static double Cut(const LaidBand& band, double c0, double limit) {
    double c1 = limit;
    for (bool changed = true; changed;) {
      changed = false;
      for (const Item& item : band.items) {
        if (item.frame) continue;
        if (item.top > c0 + kEps && item.top < c1 - kEps && item.bottom > c1 + kEps) {
          c1 = item.top;
          changed = true;
        }
      }
    }
    return c1;
  }

  void Place(const LaidBand& band) {
    if (band.height > bottom_ - cursor_ + kEps && !fresh_) NextPage();
    double c0 = 0;
    for (;;) {
      double room = bottom_ - cursor_;
      if (band.height - c0 <= room + kEps) {
        Emit(band, c0, band.height, true, cursor_);
        cursor_ += band.height - c0;
        fresh_ = false;
        return;
      }
      double c1 = Cut(band, c0, c0 + room);
      if (c1 <= c0 + kEps) {
        if (!fresh_) {
          NextPage();
          continue;
        }
        c1 = c0 + room;  // a drawing taller than a page: it goes whole
      }
      Emit(band, c0, c1, false, cursor_);
      NextPage();
      c0 = c1;
    }
  }

  void OpenPage() {
    pages_.push_back(Page{t_.page_width, t_.page_height, {}});
    cursor_ = t_.margin_top;
    if (const Band* header = FindBand(BandKind::PageHeader)) {
      LaidBand laid = LayBand(*header, first_rows_);
      Emit(laid, 0, laid.height, true, cursor_);
      cursor_ += laid.height;
    }
    footer_ = LaidBand();
    if (const Band* footer = FindBand(BandKind::PageFooter))
      footer_ = LayBand(*footer, first_rows_);
    bottom_ = t_.page_height - t_.margin_bottom - footer_.height;
    if (bottom_ - cursor_ < 1)
      throw EReportError("Margens, cabeçalho e rodapé não deixam espaço na página do relatório.");
    fresh_ = true;
  }

  void ClosePage() {
    Emit(footer_, 0, footer_.height, true, bottom_);
    if (const Band* overlay = FindBand(BandKind::PageOverlay)) {
      LaidBand laid = LayBand(*overlay, first_rows_);
      Emit(laid, 0, laid.height, true, t_.margin_top);
    }
  }

  void NextPage() {
    ClosePage();
    OpenPage();
  }

  const Template& t_;
  const std::vector<Binding>& bindings_;
  TextMeasure& measure_;
  const std::function<void(ReportObject&)>& before_print_;
  std::vector<Page>& pages_;
  Values first_rows_;  // page bands read every table at its first row
  Values rows_;
  LaidBand footer_;
  double cursor_ = 0, bottom_ = 0;
  bool fresh_ = true;  // nothing but the page header on the page yet
};

}  // namespace

void CheckReferences(const Template& t, const std::vector<Binding>& bindings) {
  for (const Band& band : t.bands) {
    if (band.kind == BandKind::Detail && !FindBinding(bindings, band.dataset))
      throw EReportError("Conjunto de dados \"" + band.dataset +
                         "\" desconhecido no modelo de relatório.");
    for (const auto& o : band.objects) {
      for (const TextPart& part : o->parts)
        if (part.ref) Resolve(*part.ref, bindings);
      if (o->image) Resolve(*o->image, bindings);
      for (const Condition& c : o->visible_when) Resolve(c.ref, bindings);
    }
  }
}

void LayOut(const Template& t, const std::vector<Binding>& bindings, TextMeasure& measure,
            const std::function<void(ReportObject&)>& before_print, std::vector<Page>& pages) {
  Layout(t, bindings, measure, before_print, pages).Run();
}

std::vector<std::string> BreakLines(std::string_view text, double width, bool wrap,
                                    const std::function<double(std::string_view)>& measure) {
  std::vector<std::string> lines;
  auto fits = [&](std::string_view s) { return measure(s) <= width + kEps; };
  auto wrap_paragraph = [&](std::string_view paragraph) {
    if (!wrap) {
      lines.emplace_back(paragraph);
      return;
    }
    std::string line;
    bool open = false;  // `line` holds at least one word
    size_t pos = 0;
    for (;;) {
      size_t blank = paragraph.find(' ', pos);
      std::string_view word = paragraph.substr(
          pos, blank == std::string_view::npos ? std::string_view::npos : blank - pos);
      std::string candidate = open ? line + " " + std::string(word) : std::string(word);
      if (fits(candidate)) {
        line = std::move(candidate);
        open = true;
      } else {
        if (open) lines.push_back(std::move(line));
        line.clear();
        if (fits(word)) {
          line = word;
        } else {
          // A word wider than the box breaks between characters.
          for (size_t at = 0; at < word.size();) {
            size_t next = at;
            Utf8Next(word, next);
            std::string_view cp = word.substr(at, next - at);
            if (!line.empty() && !fits(line + std::string(cp))) {
              lines.push_back(std::move(line));
              line.clear();
            }
            line += cp;
            at = next;
          }
        }
        open = true;
      }
      if (blank == std::string_view::npos) break;
      pos = blank + 1;
    }
    lines.push_back(std::move(line));
  };
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    wrap_paragraph(text.substr(start, i - start));
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return lines;
}

}  // namespace vorn::report_detail
