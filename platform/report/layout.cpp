/*
 * Turns a report template and its bound tables into pages of drawing operations. LayOut runs a
 * Layout that walks the bands in order: title and summary bands once, and each detail band once
 * per row of its table. Each band is first laid out by LayBand, which drops hidden objects, fits
 * texts and lets Grow push objects down, and is then placed by Place, which cuts it across pages
 * only where no whole drawing is split. Values keeps a current row per table; page header, footer
 * and overlay always read every table at its first row. OpenPage and ClosePage bracket every page,
 * and CheckReferences resolves every reference of a template ahead, throwing EReportError for any
 * it cannot find.
 */
#include "platform/report/layout.h"

#include <algorithm>
#include <optional>

#include "platform/base/format_float_br.h"

namespace vorn::report_detail {
namespace {

constexpr double kPad = 0.5;  // blank left and right inside a text box, mm
// Tolerance for comparing millimetres and widths, so that rounding never flips a fit or an overlap
// test.
constexpr double kEps = 1e-6;
constexpr double kShrinkStep = 0.25;  // points
// A single code point in UTF-8, put where a text was cut.
constexpr std::string_view kEllipsis = "\u2026";

// Linear search through SameText: when two bindings share a name, the first one wins.
const Binding* FindBinding(const std::vector<Binding>& bindings, std::string_view name) {
  for (const Binding& b : bindings)
    if (SameText(b.name, name)) return &b;
  return nullptr;
}

// `binding` is an index into the same bindings vector that Resolve was given.
struct Resolved {
  size_t binding = 0;
  std::optional<size_t> field;  // empty for an alias without a field
};

// Throws EReportError for an unknown dataset, for a field not among the binding's aliases, and for
// a mask on a String or Blob field; an alias that FindField does not find yields an empty `field`.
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
  // The index comes from the pointer's distance from the vector's start, since FindBinding returns
  // a pointer into that vector.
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
  // Every table starts at row 0; `bindings` is held by reference and must outlive this object.
  explicit Values(const std::vector<Binding>& bindings)
      : bindings_(bindings), rows_(bindings.size(), 0) {}

  void SetRow(size_t binding, size_t row) { rows_[binding] = row; }

  // The cell at the current row and its field's type; no cell for an alias
  // without a field or a table without rows.
  const FieldValue* Cell(const FieldRef& ref, FieldType& type) const {
    // Resolving on every read means an unknown reference throws here too, not only in
    // CheckReferences.
    Resolved r = Resolve(ref, bindings_);
    const ClientDataset& table = *bindings_[r.binding].table;
    // A row past the table's end also yields no cell, which Text reads as "".
    if (!r.field || rows_[r.binding] >= table.RecordCount()) return nullptr;
    type = table.Fields()[*r.field].type;
    return &table.Value(rows_[r.binding], table.Fields()[*r.field].name);
  }

  // A Currency without a mask is formatted with ",0.00"; an integer without a mask is printed
  // plainly, with one through FormatFloatBr; any other kind of value gives "".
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

  // Only a string cell yields bytes; anything else, or no cell, gives empty Bytes, which the image
  // drawing then skips.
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
  // `top` and `bottom` bound the drawing within its band; Place and Cut decide page breaks from
  // them.
  double top = 0, bottom = 0;
  PageOp op;
  bool frame = false;
};
struct LaidBand {
  double height = 0;
  std::vector<Item> items;
};

// A line moves both its ends; every other drawing moves its top, and a text also the top of its
// box.
PageOp Moved(PageOp op, double dy) {
  std::visit(
      [dy](auto& o) {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, PageLine>) {
          o.y1 += dy;
          o.y2 += dy;
        } else {
          o.top += dy;
          if constexpr (std::is_same_v<T, PageText>) o.box_top += dy;
        }
      },
      op);
  return op;
}

// The longest start of `line` that, followed by the ellipsis, fits `width`;
// empty when not even the ellipsis fits.
std::string Ellipsized(std::string_view line, double width,
                       const std::function<double(std::string_view)>& measure) {
  // Byte offsets of every code point boundary, starting at 0, so that a cut never splits a
  // multi-byte character.
  std::vector<size_t> ends{0};  // code point boundaries
  for (size_t at = 0; at < line.size();) {
    Utf8Next(line, at);
    ends.push_back(at);
  }
  // Trailing blanks are trimmed before the ellipsis is added.
  auto cut = [&](size_t n) { return TrimRight(line.substr(0, ends[n])) + std::string(kEllipsis); };
  if (measure(kEllipsis) > width + kEps) return "";
  // Binary search on the number of code points kept: cut(0) is the lone ellipsis, which the check
  // above proved fits. For "abcd" ends is {0,1,2,3,4}; lo=0, hi=4, mid=2 tests "ab…".
  size_t lo = 0, hi = ends.size() - 1;  // cut(lo) fits; find the largest such
  while (lo < hi) {
    size_t mid = (lo + hi + 1) / 2;
    if (measure(cut(mid)) <= width + kEps)
      lo = mid;
    else
      hi = mid - 1;
  }
  return cut(lo);
}

class Layout {
 public:
  // Every argument is held by reference, so all of them must outlive Run.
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
    OpenPage(true);
    for (const Band& band : t_.bands) {
      if (band.kind == BandKind::Title || band.kind == BandKind::Summary) {
        Place(LayBand(band, rows_));
      } else if (band.kind == BandKind::Detail) {
        // The detail band's table is found by name and its index taken from the pointer.
        size_t b = static_cast<size_t>(FindBinding(bindings_, band.dataset) - bindings_.data());
        const Band* header = FindDetailHeader(band.dataset);
        for (size_t row = 0; row < bindings_[b].table->RecordCount(); ++row) {
          rows_.SetRow(b, row);
          LaidBand laid = LayBand(band, rows_);
          // The header is laid out at row 0 and needs room together with that first row; when both
          // do not fit and the page already has content, a new page starts first.
          if (row == 0 && header) {
            // The header stays with the first row.
            LaidBand head = LayBand(*header, rows_);
            if (!fresh_ && head.height + laid.height > bottom_ - cursor_ + kEps) NextPage();
            Place(head);
            // Set only after the header is placed, so that OpenPage repeats it on every page these
            // rows spill onto.
            repeated_header_ = header;
          }
          Place(laid);
        }
        repeated_header_ = nullptr;
        // Back to row 0, so that later bands such as the summary read the first row of this table.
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

  const Band* FindDetailHeader(const std::string& dataset) const {
    for (const Band& b : t_.bands)
      if (b.kind == BandKind::DetailHeader && SameText(b.dataset, dataset)) return &b;
    return nullptr;
  }

  // The before_print callback may change the object before its visibility is read; a condition
  // with `equal` set needs the field's text to match, and otherwise needs it to differ.
  bool IsVisible(ObjectDef& o, const Values& values) {
    if (before_print_) before_print_(o);
    if (!o.Visible()) return false;
    for (const Condition& c : o.visible_when)
      if ((values.Text(c.ref) == c.text) != c.equal) return false;
    return true;
  }

  // An object of a band as laid out: moved down by what grew above it,
  // grown by its own lines or by what grew inside it.
  struct Placed {
    ObjectDef* o = nullptr;
    double top = 0, bottom = 0, left = 0, right = 0;  // as in the template
    double new_top = 0, new_bottom = 0;
    double growth = 0;      // of a stretching text's own lines
    bool encloses = false;  // a box that grows around what grows inside it
    FittedText text;
  };

  // Moves what lies wholly below a grown object and overlaps it across; grows
  // a rectangle, line or framed text around what grows inside it, keeping the
  // gap below. Repeats until nothing changes (every step only moves down).
  static void Grow(std::vector<Placed>& placed) {
    // Horizontal overlap; a zero-width object (an upright line) also counts when it only touches
    // an edge.
    auto across = [](const Placed& a, const Placed& b) {
      if (a.right - a.left < kEps || b.right - b.left < kEps)  // an upright line
        return a.left <= b.right + kEps && b.left <= a.right + kEps;
      return a.left < b.right - kEps && b.left < a.right - kEps;
    };
    auto below = [&](const Placed& a, const Placed& b) {  // a wholly below b
      return b.bottom <= a.top + kEps && across(a, b);
    };
    // `a` lies within b's vertical span and overlaps it by more than a touch.
    auto inside = [](const Placed& a, const Placed& b) {  // a within b's span
      return b.top <= a.top + kEps && a.bottom <= b.bottom + kEps && a.top < b.bottom - kEps &&
             a.bottom > b.top + kEps;
    };
    for (Placed& p : placed) {
      p.new_top = p.top;
      p.new_bottom = p.bottom + p.growth;
    }
    // A bound of size + 2 passes; each pass only moves edges down, and the loop stops early once a
    // pass changes nothing.
    for (size_t round = 0; round <= placed.size() + 1; ++round) {
      bool changed = false;
      for (size_t i = 0; i < placed.size(); ++i) {
        Placed& p = placed[i];
        double shift = 0;
        for (size_t j = 0; j < placed.size(); ++j)
          if (j != i && below(p, placed[j]))
            shift = std::max(shift, placed[j].new_bottom - placed[j].bottom);
        double bottom = p.bottom + shift + p.growth;
        if (p.encloses)
          for (size_t j = 0; j < placed.size(); ++j)
            if (j != i && inside(placed[j], p))
              bottom = std::max(bottom, placed[j].new_bottom + p.bottom - placed[j].bottom);
        if (p.top + shift > p.new_top + kEps || bottom > p.new_bottom + kEps) {
          p.new_top = std::max(p.new_top, p.top + shift);
          p.new_bottom = std::max(p.new_bottom, bottom);
          changed = true;
        }
      }
      if (!changed) break;
    }
  }

  LaidBand LayBand(const Band& band, const Values& values) {
    std::vector<Placed> placed;
    for (const auto& o : band.objects) {
      if (!IsVisible(*o, values)) continue;
      Placed p;
      p.o = o.get();
      // A negative height or width is drawn the other way, so the span is normalised here.
      p.top = std::min(o->top, o->top + o->height);
      p.bottom = std::max(o->top, o->top + o->height);
      p.left = std::min(o->left, o->left + o->width);
      p.right = std::max(o->left, o->left + o->width);
      switch (o->Kind()) {
        case ReportObjectKind::Text: {
          std::string text;
          for (const TextPart& part : o->parts)
            text += part.ref ? values.Text(*part.ref) : part.literal;
          p.text = FitText(text, *o, t_.font, measure_);
          if (o->stretch)
            p.growth = std::max(0.0, p.text.lines.size() * p.text.line_height - o->height);
          p.encloses = o->frame;
          break;
        }
        case ReportObjectKind::Image:
          break;
        case ReportObjectKind::Line:
          // A horizontal line, of height 0, encloses nothing.
          p.encloses = o->height != 0;
          break;
        case ReportObjectKind::Rectangle:
          p.encloses = true;
          break;
      }
      placed.push_back(std::move(p));
    }
    Grow(placed);
    LaidBand out;
    double lowest = 0, new_lowest = 0;
    double x0 = t_.margin_left;
    for (const Placed& p : placed) {
      const ObjectDef& o = *p.o;
      const double top = p.new_top, bottom = p.new_bottom, height = bottom - top;
      // The lowest mark drawn, which may lie below the grown bottom when text lines run past their
      // box.
      double drawn = bottom;
      switch (o.Kind()) {
        case ReportObjectKind::Text:
          for (size_t i = 0; i < p.text.lines.size(); ++i) {
            double y = top + i * p.text.line_height;
            PageText text;
            text.left = x0 + o.left + kPad;
            text.top = y;
            text.width = o.width - 2 * kPad;
            text.height = p.text.line_height;
            text.text = p.text.lines[i];
            text.font = t_.font;
            text.size = p.text.size;
            text.bold = o.bold;
            text.align = o.align;
            text.color = o.color;
            text.object = o.Name();
            text.box_left = x0 + o.left;
            text.box_top = top;
            text.box_width = o.width;
            text.box_height = height;
            // Each text line is its own Item, so a page cut can fall between lines.
            out.items.push_back({y, y + p.text.line_height, std::move(text)});
            drawn = std::max(drawn, y + p.text.line_height);
          }
          if (o.frame)
            out.items.push_back(
                {top, bottom, PageRect{x0 + o.left, top, o.width, height, 0.2, o.color}, true});
          break;
        case ReportObjectKind::Image: {
          Bytes data = o.image ? values.Data(*o.image) : Bytes();
          if (!data.empty())
            out.items.push_back(
                {top, bottom,
                 PageImage{x0 + o.left, top, o.width, height, std::move(data), o.image_stretch}});
          break;
        }
        case ReportObjectKind::Line: {
          // From (left, top) to (left + width, top + height), grown at its lower end.
          const bool down = o.height >= 0;
          out.items.push_back({top, bottom,
                               PageLine{x0 + o.left, down ? top : bottom, x0 + o.left + o.width,
                                        down ? bottom : top, o.pen, o.color}});
          break;
        }
        case ReportObjectKind::Rectangle:
          out.items.push_back(
              {top, bottom, PageRect{x0 + o.left, top, o.width, height, o.pen, o.color}});
          break;
      }
      lowest = std::max(lowest, p.bottom);
      new_lowest = std::max(new_lowest, drawn);
    }
    // A grown band keeps the blank it had below its lowest object.
    out.height = std::max(band.height, new_lowest + std::max(0.0, band.height - lowest));
    return out;
  }

  // Draws the slice of `band` from c0 to c1 with c0 at page height y; the `last` slice takes
  // everything from c0 down. A frame is clipped to the slice, and any other item goes on the slice
  // where its top falls.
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
        PageOp op = item.op;
        if (auto text = std::get_if<PageText>(&op)) {
          // A text split over pages keeps to the piece of its box on each.
          double top = std::max(text->box_top, c0);
          double bottom = text->box_top + text->box_height;
          if (!last) bottom = std::min(bottom, c1);
          text->box_top = top;
          text->box_height = std::max(0.0, bottom - top);
        }
        page.ops.push_back(Moved(std::move(op), y - c0));
      }
    }
  }

  // The lowest cut at or above `limit` that goes through no whole drawing
  // starting below `c0`; text lines are whole drawings.
  static double Cut(const LaidBand& band, double c0, double limit) {
    // Raising c1 to an item's top can make another item straddle the new cut, so the scan repeats
    // until nothing changes.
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
    // A band that does not fit starts on a new page unless the page is fresh, so that only a fresh
    // page splits it.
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
      // No cut fits above the room: on a page with content the band moves on; on a fresh page it
      // is cut at the room.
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

  // The page header is skipped on the first page unless its first_page is set; the footer is laid
  // out here so that its height fixes bottom_ before any band is placed.
  void OpenPage(bool first) {
    pages_.push_back(Page{t_.page_width, t_.page_height, {}});
    cursor_ = t_.margin_top;
    const Band* header = FindBand(BandKind::PageHeader);
    if (header && (header->first_page || !first)) {
      LaidBand laid = LayBand(*header, first_rows_);
      Emit(laid, 0, laid.height, true, cursor_);
      cursor_ += laid.height;
    }
    // The rows in hand continue under their header.
    if (repeated_header_) {
      LaidBand laid = LayBand(*repeated_header_, rows_);
      Emit(laid, 0, laid.height, true, cursor_);
      cursor_ += laid.height;
    }
    footer_ = LaidBand();
    if (const Band* footer = FindBand(BandKind::PageFooter))
      footer_ = LayBand(*footer, first_rows_);
    bottom_ = t_.page_height - t_.margin_bottom - footer_.height;
    // Less than 1 mm left for bands makes the layout throw EReportError.
    if (bottom_ - cursor_ < 1)
      throw EReportError("Margens, cabeçalho e rodapé não deixam espaço na página do relatório.");
    fresh_ = true;
  }

  void ClosePage() {
    // The footer goes at bottom_; the overlay is emitted last, at the top margin, over everything
    // else on the page.
    Emit(footer_, 0, footer_.height, true, bottom_);
    if (const Band* overlay = FindBand(BandKind::PageOverlay)) {
      LaidBand laid = LayBand(*overlay, first_rows_);
      Emit(laid, 0, laid.height, true, t_.margin_top);
    }
  }

  void NextPage() {
    ClosePage();
    OpenPage(false);
  }

  const Template& t_;
  const std::vector<Binding>& bindings_;
  TextMeasure& measure_;
  const std::function<void(ReportObject&)>& before_print_;
  std::vector<Page>& pages_;
  Values first_rows_;  // page bands read every table at its first row
  Values rows_;
  LaidBand footer_;
  const Band* repeated_header_ = nullptr;  // the detail header of the rows in hand
  double cursor_ = 0, bottom_ = 0;
  bool fresh_ = true;  // nothing but the page header on the page yet
};

}  // namespace

// Resolves every field reference, image and visibility condition, throwing EReportError on the
// first unknown one, and also throws for a detail band naming an unknown dataset.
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

// Splits on CR, LF or CRLF; each paragraph is either kept as one line or wrapped greedily at
// single spaces, so runs of spaces give empty words.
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
    // The last line is kept even when empty, so an empty paragraph still takes one line.
    lines.push_back(std::move(line));
  };
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    wrap_paragraph(text.substr(start, i - start));
    // CRLF counts as one break, not two.
    if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return lines;
}

// Shrinks the size by kShrinkStep until every line fits across, and down unless the text
// stretches, or until min_size is reached; min_size <= 0 disables shrinking. From 10 pt with a
// minimum of 8 it tries 10, 9.75 … down to 8.
FittedText FitText(std::string_view text, const ObjectDef& o, const std::string& font,
                   TextMeasure& measure) {
  const double width = o.width - 2 * kPad;
  FittedText fitted;
  fitted.size = o.size;
  bool wide = false, tall = false;
  std::function<double(std::string_view)> measure_at;
  for (;;) {
    // The size is captured by value, so each pass measures at that pass's size.
    measure_at = [&, size = fitted.size](std::string_view s) {
      return measure.Width(s, font, size, o.bold);
    };
    fitted.lines = BreakLines(text, width, o.wrap, measure_at);
    fitted.line_height = measure.LineHeight(font, fitted.size, o.bold);
    wide = std::any_of(fitted.lines.begin(), fitted.lines.end(),
                       [&](const std::string& l) { return measure_at(l) > width + kEps; });
    tall = !o.stretch && fitted.lines.size() * fitted.line_height > o.height + kEps;
    if ((!wide && !tall) || o.min_size <= 0 || fitted.size <= o.min_size + kEps) break;
    fitted.size = std::max(o.min_size, fitted.size - kShrinkStep);
  }
  if (tall) {
    // At least one line is kept even when the box is lower than a line.
    size_t keep = std::max<size_t>(1, static_cast<size_t>((o.height + kEps) / fitted.line_height));
    if (keep < fitted.lines.size()) {
      fitted.lines.resize(keep);
      // The last line shown says that more was cut.
      fitted.lines.back() = Ellipsized(fitted.lines.back(), width, measure_at);
    }
  }
  // Lines still too wide, because they are not wrapped or the size reached its minimum, are cut
  // with an ellipsis.
  for (std::string& line : fitted.lines)
    if (measure_at(line) > width + kEps) line = Ellipsized(line, width, measure_at);
  return fitted;
}

}  // namespace vorn::report_detail
