/*
 * Parses a report template from UTF-8 XML into a Template. The document holds one report root with
 * page, margin and font attributes, which contains bands, and each band holds text, image, line
 * and rect objects. Parser wraps a QXmlStreamReader and walks it once from the top down: Run finds
 * the root, ReadRoot reads bands, ReadBand reads objects, and ReadObject reads an object's
 * attributes and content. Any fault, from malformed XML through unknown elements or attributes to
 * bad values, raises EReportError with the reader's current line and column, so no partial
 * Template is ever returned. The content of a text object is split into literals and bracketed
 * field references.
 */
#include "platform/report/report_template.h"

#include <QColor>
#include <QXmlStreamReader>
#include <charconv>
#include <map>
#include <set>

namespace vorn::report_detail {
namespace {

// Converts Qt text to a UTF-8 std::string.
std::string U8(QStringView s) { return s.toString().toStdString(); }

class Parser {
 public:
  // The bytes are copied into a QByteArray the reader keeps, so `utf8` may go away once the parser
  // has been constructed.
  explicit Parser(std::string_view utf8)
      : xml_(QByteArray(utf8.data(), static_cast<qsizetype>(utf8.size()))) {}

  // Only one top-level element is accepted, and it must be named report.
  Template Run() {
    Template t;
    bool root_seen = false;
    while (Next()) {
      if (xml_.isStartElement()) {
        // A second top-level element, or one with any other name, fails here.
        if (root_seen || xml_.name() != u"report") Fail(UnknownElement());
        root_seen = true;
        ReadRoot(t);
      }
    }
    // Catches a document that holds only whitespace, comments or processing instructions.
    if (!root_seen) Fail("elemento \"report\" ausente");
    return t;
  }

 private:
  // Advances past comments and blanks; false at the end of the document.
  bool Next() {
    for (;;) {
      // The error check comes before the token is inspected, so broken XML is reported as
      // malformed rather than as an unknown token.
      QXmlStreamReader::TokenType token = xml_.readNext();
      if (xml_.hasError()) FailXml();
      switch (token) {
        case QXmlStreamReader::EndDocument:
          return false;
        case QXmlStreamReader::DTD:
          // DTDs are refused outright, so a template cannot declare entities of its own.
          Fail("declaração de tipo de documento (DTD) não permitida");
          break;
        case QXmlStreamReader::EntityReference:
          Fail("entidade não permitida");
          break;
        case QXmlStreamReader::Characters:
          // Whitespace between elements is skipped; any other character data at this level fails.
          if (!xml_.isWhitespace()) Fail("texto fora de um objeto de texto");
          break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::StartDocument:
          break;
        // Start and end elements reach the caller; every other token kind listed above is either
        // skipped or fails.
        default:
          return true;
      }
    }
  }

  // Trailing periods are stripped so the message ends with exactly one period. "bad.." becomes
  // "bad". The position given is wherever the reader currently stands.
  [[noreturn]] void Fail(const std::string& what, const char* fault = "inválido") {
    std::string text = what;
    while (!text.empty() && text.back() == '.') text.pop_back();
    throw EReportError("Modelo de relatório " + std::string(fault) + " (linha " +
                       std::to_string(xml_.lineNumber()) + ", coluna " +
                       std::to_string(xml_.columnNumber()) + "): " + text + ".");
  }
  // The word "mal formado" marks XML syntax errors, keeping them apart from template errors, which
  // use "inválido".
  [[noreturn]] void FailXml() { Fail(U8(xml_.errorString()), "mal formado"); }

  std::string UnknownElement() { return "elemento desconhecido \"" + U8(xml_.name()) + "\""; }

  // Checks every attribute of the current element against `allowed` and
  // returns them by name.
  std::map<std::string, std::string> Attributes(const std::set<std::string>& allowed) {
    std::map<std::string, std::string> out;
    for (const QXmlStreamAttribute& a : xml_.attributes()) {
      // Uses the qualified name, so an attribute carrying a prefix must match with that prefix and
      // otherwise counts as unknown.
      std::string name = U8(a.qualifiedName());
      // An unknown attribute fails the whole template instead of being ignored.
      if (!allowed.count(name))
        Fail("atributo desconhecido \"" + name + "\" no elemento \"" + U8(xml_.name()) + "\"");
      out[name] = U8(a.value());
    }
    return out;
  }

  // A missing attribute gives `fallback`. The whole string must parse: "12mm" fails because
  // parsing stops at the "m", and an empty value fails too. Negative values fail unless
  // `allow_negative` is set. A NaN also fails the v >= 0 test unless negatives are allowed.
  double Number(const std::map<std::string, std::string>& attrs, const std::string& name,
                double fallback, bool allow_negative = false) {
    auto it = attrs.find(name);
    if (it == attrs.end()) return fallback;
    double v = 0;
    const std::string& s = it->second;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty() || !(v >= 0 || allow_negative))
      Fail("valor \"" + s + "\" inválido no atributo \"" + name + "\"");
    return v;
  }

  // Only "true", "1", "false" and "0" are accepted, case-sensitively; "yes" or "True" fails.
  bool Flag(const std::map<std::string, std::string>& attrs, const std::string& name,
            bool fallback) {
    auto it = attrs.find(name);
    if (it == attrs.end()) return fallback;
    if (it->second == "true" || it->second == "1") return true;
    if (it->second == "false" || it->second == "0") return false;
    Fail("valor \"" + it->second + "\" inválido no atributo \"" + name + "\"");
  }

  // A missing colour gives 0, which is black. Any notation QColor::fromString accepts is allowed,
  // and alpha is dropped, so "#ff8000" gives 0xFF8000.
  uint32_t Color(const std::map<std::string, std::string>& attrs) {
    auto it = attrs.find("color");
    if (it == attrs.end()) return 0;
    QColor c = QColor::fromString(QString::fromStdString(it->second));
    if (!c.isValid()) Fail("cor \"" + it->second + "\" inválida");
    return static_cast<uint32_t>(c.rgb() & 0xFFFFFF);
  }

  void ReadRoot(Template& t) {
    auto a = Attributes({"page-width", "page-height", "orientation", "margin-left", "margin-top",
                         "margin-right", "margin-bottom", "font", "font-size"});
    // When no size is given, the page defaults to 210 × 297 mm.
    double w = Number(a, "page-width", 210), h = Number(a, "page-height", 297);
    std::string orientation = a.count("orientation") ? a["orientation"] : "portrait";
    if (orientation != "portrait" && orientation != "landscape")
      Fail("valor \"" + orientation + "\" inválido no atributo \"orientation\"");
    bool landscape = orientation == "landscape";
    // The two sides are sorted by orientation whatever order they were given in. page-width=297
    // page-height=210 with portrait still gives a 210 × 297 page.
    t.page_width = landscape ? std::max(w, h) : std::min(w, h);
    t.page_height = landscape ? std::min(w, h) : std::max(w, h);
    if (t.page_width <= 0) Fail("tamanho de página inválido");
    t.margin_left = Number(a, "margin-left", 10);
    t.margin_top = Number(a, "margin-top", 10);
    t.margin_right = Number(a, "margin-right", 10);
    t.margin_bottom = Number(a, "margin-bottom", 10);
    if (a.count("font")) t.font = a["font"];
    // Text objects that give no size of their own take this size.
    t.font_size = Number(a, "font-size", 9);
    // Keyed by UTF-16 strings so that entries match the reader's element names directly.
    static const std::map<std::u16string, BandKind> kBands = {
        {u"page-header", BandKind::PageHeader},
        {u"page-footer", BandKind::PageFooter},
        {u"page-overlay", BandKind::PageOverlay},
        {u"title", BandKind::Title},
        {u"detail-header", BandKind::DetailHeader},
        {u"detail", BandKind::Detail},
        {u"summary", BandKind::Summary}};
    std::set<BandKind> seen;
    std::set<std::string> headed;  // datasets with a detail header
    // Reads child elements until the root's end element. Next has already skipped whitespace and
    // comments.
    while (Next() && !xml_.isEndElement()) {
      auto it = kBands.find(xml_.name().toString().toStdU16String());
      if (it == kBands.end()) Fail(UnknownElement());
      // detail and detail-header may appear once per dataset; every other band kind may appear at
      // most once.
      const bool per_dataset =
          it->second == BandKind::Detail || it->second == BandKind::DetailHeader;
      if (!per_dataset && !seen.insert(it->second).second)
        Fail("banda \"" + U8(xml_.name()) + "\" repetida");
      t.bands.push_back(ReadBand(it->second, t));
      // Header uniqueness is checked on the lowercased dataset name, so "Orders" and "orders"
      // clash.
      if (it->second == BandKind::DetailHeader &&
          !headed.insert(LowerCase(t.bands.back().dataset)).second)
        Fail("banda \"detail-header\" repetida para \"" + t.bands.back().dataset + "\"");
    }
    // A header without its rows would never print.
    for (const std::string& dataset : headed) {
      // This check runs after every band has been read, so a detail-header may come before its
      // detail band.
      bool has_detail = false;
      for (const Band& b : t.bands)
        has_detail |= b.kind == BandKind::Detail && LowerCase(b.dataset) == dataset;
      if (!has_detail)
        Fail("banda \"detail-header\" sem banda \"detail\" do conjunto \"" + dataset + "\"");
    }
  }

  Band ReadBand(BandKind kind, const Template& t) {
    Band band;
    band.kind = kind;
    const bool per_dataset = kind == BandKind::Detail || kind == BandKind::DetailHeader;
    // The allowed attributes depend on the band kind; first-page is accepted only on page-header.
    auto a = per_dataset                    ? Attributes({"height", "dataset"})
             : kind == BandKind::PageHeader ? Attributes({"height", "first-page"})
                                            : Attributes({"height"});
    band.height = Number(a, "height", 0);
    // first_page defaults to true on every band, but only a page-header can set it.
    band.first_page = Flag(a, "first-page", true);
    if (per_dataset) {
      // Per-dataset bands must name a non-empty dataset.
      band.dataset = a["dataset"];
      if (band.dataset.empty())
        Fail("banda \"" + U8(xml_.name()) + "\" sem o atributo \"dataset\"");
    }
    while (Next() && !xml_.isEndElement()) band.objects.push_back(ReadObject(t));
    return band;
  }

  std::unique_ptr<ObjectDef> ReadObject(const Template& t) {
    static const std::set<std::string> kCommon = {"name",   "left",    "top",          "width",
                                                  "height", "visible", "visible-when", "color"};
    // Each object starts from its own copy of the common attributes, which is then widened or
    // narrowed by kind.
    std::set<std::string> allowed = kCommon;
    ReportObjectKind kind;
    if (xml_.name() == u"text") {
      kind = ReportObjectKind::Text;
      allowed.insert({"size", "bold", "align", "frame", "wrap", "stretch", "min-size"});
    } else if (xml_.name() == u"image") {
      kind = ReportObjectKind::Image;
      allowed.insert({"field", "stretch"});
      // Images take no colour, so a color attribute on an image counts as unknown.
      allowed.erase("color");
    } else if (xml_.name() == u"line") {
      kind = ReportObjectKind::Line;
      allowed.insert("pen");
    } else if (xml_.name() == u"rect") {
      kind = ReportObjectKind::Rectangle;
      allowed.insert("pen");
    } else {
      Fail(UnknownElement());
    }
    auto a = Attributes(allowed);
    // When the name attribute is absent, the object's name is empty.
    auto o = std::make_unique<ObjectDef>(a["name"], kind);
    // left may be negative, but top may not.
    o->left = Number(a, "left", 0, true);
    o->top = Number(a, "top", 0);
    // A line runs from (left, top) to (left + width, top + height).
    bool line = kind == ReportObjectKind::Line;
    // For lines only, width and height may be negative, so a line can run left or up. left=50
    // width=-20 draws from x 50 to x 30.
    o->width = Number(a, "width", 0, line);
    o->height = Number(a, "height", 0, line);
    o->SetVisible(Flag(a, "visible", true));
    if (a.count("visible-when")) o->visible_when = Conditions(a["visible-when"]);
    o->color = Color(a);
    o->pen = Number(a, "pen", 0.2);
    if (kind == ReportObjectKind::Text) {
      o->size = Number(a, "size", t.font_size);
      if (o->size <= 0) Fail("tamanho de fonte inválido");
      o->bold = Flag(a, "bold", false);
      std::string align = a.count("align") ? a["align"] : "left";
      if (align == "left") {
        o->align = TextAlign::Left;
      } else if (align == "center") {
        o->align = TextAlign::Center;
      } else if (align == "right") {
        o->align = TextAlign::Right;
      } else {
        Fail("valor \"" + align + "\" inválido no atributo \"align\"");
      }
      o->frame = Flag(a, "frame", false);
      // wrap defaults to on, stretch to off.
      o->wrap = Flag(a, "wrap", true);
      o->stretch = Flag(a, "stretch", false);
      if (a.count("min-size")) {
        // min-size is read only when present; otherwise the ObjectDef's own default stays.
        o->min_size = Number(a, "min-size", 0);
        if (o->min_size <= 0) Fail("tamanho mínimo de fonte inválido");
      }
    } else if (kind == ReportObjectKind::Image) {
      o->image_stretch = Flag(a, "stretch", false);
      if (a.count("field")) {
        // Image fields take no mask, so "Dataset.Field:mask" is rejected here.
        std::optional<FieldRef> ref = ParseRef(a["field"], false);
        if (!ref) Fail("campo \"" + a["field"] + "\" inválido no atributo \"field\"");
        o->image = ref;
      }
    }
    // Content: only a text holds characters; no object holds elements.
    std::string content;
    // Raw tokens are read here instead of using Next, because character data is meaningful inside
    // a text object. Pieces split by a comment are joined into one content string.
    for (;;) {
      QXmlStreamReader::TokenType token = xml_.readNext();
      if (xml_.hasError()) FailXml();
      if (token == QXmlStreamReader::EndElement) break;
      if (token == QXmlStreamReader::StartElement) Fail(UnknownElement());
      if (token == QXmlStreamReader::EntityReference) Fail("entidade não permitida");
      if (token == QXmlStreamReader::Characters) {
        if (kind != ReportObjectKind::Text && !xml_.isWhitespace())
          Fail("texto fora de um objeto de texto");
        content += U8(xml_.text());
      }
    }
    // Whitespace in the content is kept as written.
    if (kind == ReportObjectKind::Text) o->parts = Parts(content);
    return o;
  }

  // "Dataset.Field" or, with `mask_allowed`, "Dataset.Field:mask".
  static std::optional<FieldRef> ParseRef(std::string_view s, bool mask_allowed) {
    // A name is a non-empty run of ASCII letters, digits and underscores that does not start with
    // a digit.
    auto is_name = [](std::string_view n) {
      if (n.empty() || std::isdigit(static_cast<unsigned char>(n[0]))) return false;
      for (char c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
      return true;
    };
    FieldRef ref;
    // The mask is everything after the first colon, dots included. "Orders.Total:0.00" gives
    // dataset Orders, field Total and mask "0.00".
    size_t colon = s.find(':');
    if (colon != std::string_view::npos) {
      if (!mask_allowed) return std::nullopt;
      ref.mask = s.substr(colon + 1);
      s = s.substr(0, colon);
    }
    // The split happens at the first dot, so "a.b.c" leaves the field "b.c", which fails the name
    // check.
    size_t dot = s.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    ref.dataset = s.substr(0, dot);
    ref.field = s.substr(dot + 1);
    if (!is_name(ref.dataset) || !is_name(ref.field)) return std::nullopt;
    return ref;
  }

  // Literals and "[Dataset.Field]" references; any other "[" is a literal.
  static std::vector<TextPart> Parts(const std::string& text) {
    std::vector<TextPart> parts;
    std::string literal;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t open = text.find('[', pos);
      size_t close = open == std::string::npos ? std::string::npos : text.find(']', open);
      std::optional<FieldRef> ref;
      if (close != std::string::npos) ref = ParseRef(text.substr(open + 1, close - open - 1), true);
      // Only the "[" itself is consumed as a literal, so a valid reference later in the text is
      // still found. "[a][B.c]" gives the literal "[a]" followed by a reference to B.c.
      if (!ref) {
        size_t end = open == std::string::npos ? text.size() : open + 1;
        literal += text.substr(pos, end - pos);
        pos = end;
        continue;
      }
      literal += text.substr(pos, open - pos);
      // A literal is pushed only when non-empty, so adjacent references produce no empty parts
      // between them.
      if (!literal.empty()) parts.push_back({std::move(literal), std::nullopt});
      literal.clear();
      parts.push_back({"", std::move(ref)});
      pos = close + 1;
    }
    if (!literal.empty()) parts.push_back({std::move(literal), std::nullopt});
    return parts;
  }

  // "Dataset.Field=text" or "Dataset.Field!=text", joined by ";".
  std::vector<Condition> Conditions(const std::string& text) {
    std::vector<Condition> out;
    size_t pos = 0;
    for (;;) {
      size_t end = text.find(';', pos);
      std::string item = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      size_t eq = item.find('=');
      Condition c;
      std::optional<FieldRef> ref;
      if (eq != std::string::npos) {
        // The eq > 0 guard keeps an item that starts with "=" from indexing before its first
        // character.
        c.equal = !(eq > 0 && item[eq - 1] == '!');
        ref = ParseRef(item.substr(0, c.equal ? eq : eq - 1), false);
      }
      if (!ref) Fail("condição \"" + item + "\" inválida em \"visible-when\"");
      c.ref = *ref;
      // The text is everything after the first "=", so it may be empty or contain further "=".
      // "A.b==x" compares A.b with "=x".
      c.text = item.substr(eq + 1);
      out.push_back(std::move(c));
      if (end == std::string::npos) break;
      pos = end + 1;
    }
    return out;
  }

  // The single reader that every method advances; its position also supplies the line and column
  // for error messages.
  QXmlStreamReader xml_;
};

}  // namespace

// Each call builds a fresh Parser, so no state is carried from one template to the next.
Template ParseTemplate(std::string_view utf8) { return Parser(utf8).Run(); }

}  // namespace vorn::report_detail
