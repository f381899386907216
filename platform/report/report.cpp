/*
 * Turns a loaded template and bound tables into prepared pages, then sends those pages to a PDF
 * file, a printer or a preview window through Qt. Report keeps the parsed template and the
 * bindings in its Impl and the pages in pages_. Prepare must run before ExportPdf, Print or
 * Preview, since each of those raises EReportError while no pages exist. QtTextMeasure measures
 * text at one fixed large pixel size, so that the widths the layout relies on hold on every
 * device. PaintPages is the single drawing path shared by the PDF writer, the printer and the
 * preview, and modal dialogs run through a replaceable DialogRunner.
 */
#include "platform/report/report.h"

#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <optional>

#include "platform/base/files.h"
#include "platform/report/dialog_runner.h"
#include "platform/report/layout.h"
#include "platform/report/report_template.h"

namespace vorn {
namespace {

using report_detail::Binding;

// Takes the view's length explicitly, so the view need not be null-terminated.
QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A function-local static, created on first use. By default it runs the dialog modally with exec
// and returns its result code. SetReportDialogRunner replaces it.
DialogRunner& Runner() {
  static DialogRunner runner = [](QDialog& dialog) { return dialog.exec(); };
  return runner;
}

// Qt aborts when fonts or painting are used without an application object.
void RequireGui() {
  // qobject_cast yields null both when no application exists and when the application is only a
  // QCoreApplication, so either case raises.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    throw EReportError("O relatório precisa de uma aplicação gráfica Qt (QGuiApplication) criada.");
}

// Stricter than RequireGui: a QGuiApplication that is not a QApplication passes RequireGui but
// fails here.
void RequireWidgets() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw EReportError(
        "As janelas do relatório precisam de uma aplicação Qt (QApplication) criada.");
}

// Used both for measuring and for painting. Both sides therefore see the same hinting, kerning and
// shaping settings, so painted lines match the widths the layout measured.
QFont MakeFont(const std::string& family, bool bold) {
  QFont font(Q(family));
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(false);  // widths must add up the same on every device
  // No ligatures: the PDF's text reads back letter for letter ("fi", not "ﬁ").
  font.setStyleStrategy(QFont::PreferNoShaping);
  return font;
}

// Measures at a large pixel size and scales, so hinting plays no part.
class QtTextMeasure : public report_detail::TextMeasure {
 public:
  // The advance is taken at kPixels and scaled. For example, a 10 pt text whose advance is 5000 px
  // at 1000 px measures 5000 × 10 × 25.4 / 72 / 1000 ≈ 17.64 mm.
  double Width(std::string_view text, const std::string& font, double size, bool bold) override {
    return Metrics(font, bold).horizontalAdvance(Q(text)) * Scale(size);
  }
  double LineHeight(const std::string& font, double size, bool bold) override {
    // Line spacing is scaled the same way as widths, so line heights also come out in millimetres
    // for the requested point size.
    return Metrics(font, bold).lineSpacing() * Scale(size);
  }

 private:
  static constexpr int kPixels = 1000;
  // points × 25.4 / 72 is the em in millimetres; dividing by kPixels turns one pixel at the
  // measuring size into millimetres at `points`.
  static double Scale(double points) { return points * 25.4 / 72.0 / kPixels; }

  // One metrics object per family and weight is enough, because the size is applied afterwards by
  // Scale.
  const QFontMetricsF& Metrics(const std::string& family, bool bold) {
    // The suffix keeps bold and regular metrics of the same family apart.
    QString key = Q(family) + (bold ? QStringLiteral("|b") : QStringLiteral("|r"));
    auto it = cache_.find(key);
    if (it == cache_.end()) {
      QFont font = MakeFont(family, bold);
      font.setPixelSize(kPixels);
      it = cache_.insert(key, QFontMetricsF(font));
    }
    return it.value();
  }

  QHash<QString, QFontMetricsF> cache_;
};

// QPageSize is given the portrait size, and the orientation comes from the page's own sides. A 297
// × 210 mm page yields a 210 × 297 size turned Landscape. Margins are zero.
QPageLayout LayoutOf(const Page& page) {
  bool landscape = page.width > page.height;
  QSizeF portrait(std::min(page.width, page.height), std::max(page.width, page.height));
  return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                     QPageLayout::Millimeter);
}

// Template colours are 0xRRGGBB. ORing in the alpha byte makes them opaque, so 0xFF0000 becomes
// opaque red.
QColor ColorOf(uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb | 0xFF000000u)); }

void PaintPage(QPainter& painter, const Page& page) {
  // Every page operation is in millimetres; multiplying by this factor places it in the painter's
  // device coordinates.
  const double px = painter.device()->logicalDpiX() / 25.4;  // device pixels per mm
  for (const PageOp& op : page.ops) {
    if (auto text = std::get_if<PageText>(&op)) {
      QFont font = MakeFont(text->font, text->bold);
      font.setPointSizeF(text->size);
      painter.setFont(font);
      painter.setPen(ColorOf(text->color));
      // These metrics belong to the painting device, not to the layout's measure. Alignment
      // therefore uses the width the line will actually have at this device's resolution.
      QFontMetricsF metrics(painter.font(), painter.device());
      QString line = Q(text->text);
      double width = metrics.horizontalAdvance(line);
      double x = text->left * px;
      // For example, a 40 mm box at 10 px/mm holding a 300 px line starts (400 − 300) / 2 = 50 px
      // right of its left edge.
      if (text->align == TextAlign::Center) x += (text->width * px - width) / 2;
      if (text->align == TextAlign::Right) x += text->width * px - width;
      // save and restore confine the clip rectangle to this one line, so later operations are not
      // clipped.
      painter.save();
      painter.setClipRect(QRectF(text->box_left * px, text->box_top * px, text->box_width * px,
                                 text->box_height * px));
      // drawText takes a baseline point, so the ascent is added to the line's top.
      painter.drawText(QPointF(x, text->top * px + metrics.ascent()), line);
      painter.restore();
    } else if (auto image = std::get_if<PageImage>(&op)) {
      QImage picture;
      // Each image operation decodes its bytes again at paint time.
      if (!picture.loadFromData(reinterpret_cast<const uchar*>(image->data.data()),
                                static_cast<int>(image->data.size())))
        continue;  // a picture that does not decode is left out, never an error
      QRectF box(image->left * px, image->top * px, image->width * px, image->height * px);
      // Without stretch, the picture is fitted inside the box with its aspect kept and then
      // centred. A 200 × 100 picture in a 50 × 50 mm box draws 50 × 25 mm, starting 12.5 mm below
      // the box top.
      if (!image->stretch) {
        QSizeF size = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
        box = QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                     size.width(), size.height());
      }
      painter.drawImage(box, picture);
    } else if (auto line = std::get_if<PageLine>(&op)) {
      // The pen width is stored in millimetres and converted to device pixels here.
      painter.setPen(QPen(ColorOf(line->color), line->pen * px));
      painter.drawLine(QPointF(line->x1 * px, line->y1 * px),
                       QPointF(line->x2 * px, line->y2 * px));
    } else if (auto rect = std::get_if<PageRect>(&op)) {
      painter.setPen(QPen(ColorOf(rect->color), rect->pen * px));
      // With no brush, rectangles are drawn as outlines only.
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(
          QRectF(rect->left * px, rect->top * px, rect->width * px, rect->height * px));
    }
  }
}

// The one routine that paints prepared pages, `times` over, on any paged
// device whose first page layout is already set and whose painter is active.
void PaintPages(QPainter& painter, QPagedPaintDevice& device, const std::vector<Page>& pages,
                int times) {
  // `previous` carries over from one copy to the next, so the first page of every later copy also
  // gets a newPage call.
  const Page* previous = nullptr;
  for (int copy = 0; copy < times; ++copy) {
    for (const Page& page : pages) {
      if (previous) {
        // Only pages of another template change size; a printer already
        // printing keeps its paper.
        if (page.width != previous->width || page.height != previous->height)
          device.setPageLayout(LayoutOf(page));
        // The device already stands on a page when painting starts, so only the pages after the
        // very first one need newPage.
        device.newPage();
      }
      previous = &page;
      PaintPage(painter, page);
    }
  }
}

void RequirePages(const std::vector<Page>& pages) {
  if (pages.empty()) throw EReportError("Nenhuma página preparada no relatório.");
}

// Escapes markup characters so the value can sit inside XMP element text.
std::string XmlEscaped(std::string_view s) { return Q(s).toHtmlEscaped().toStdString(); }

// QPdfWriter has no setters for author and subject; they go in the XMP.
QByteArray XmpMetadata(const PdfInfo& info) {
  // Every field is escaped before it is spliced in, so characters such as < or & in a title cannot
  // break the packet.
  std::string xmp =
      "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
      "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
      "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:pdf='http://ns.adobe.com/pdf/1.3/'>\n"
      "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>" +
      XmlEscaped(info.title) +
      "</rdf:li></rdf:Alt></dc:title>\n"
      "<dc:creator><rdf:Seq><rdf:li>" +
      XmlEscaped(info.author) +
      "</rdf:li></rdf:Seq></dc:creator>\n"
      "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>" +
      XmlEscaped(info.subject) +
      "</rdf:li></rdf:Alt></dc:description>\n"
      "<xmp:CreatorTool>" +
      XmlEscaped(info.creator) +
      "</xmp:CreatorTool>\n"
      "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>";
  return QByteArray(xmp.data(), static_cast<qsizetype>(xmp.size()));
}

}  // namespace

// `bytes` does not own its data and only points into `data`, which must stay alive until this
// returns. The checks run in three steps: whether the format is known, the size the header
// reports, and then the actual decode.
std::string PictureProblem(std::string_view data, int max_side) {
  QByteArray bytes = QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The format is detected from the bytes themselves, because there is no file name here to guess
  // it from.
  reader.setDecideFormatFromContent(true);
  if (!reader.canRead()) return "não é uma imagem de formato conhecido";
  // Told by the header, before a decode that would take its size in memory.
  const QSize size = reader.size();
  const auto too_large = [max_side](const QSize& s) {
    return s.width() > max_side || s.height() > max_side;
  };
  const auto said = [max_side](const QSize& s) {
    return "a imagem tem " + std::to_string(s.width()) + " x " + std::to_string(s.height()) +
           " pixels, mais que o limite de " + std::to_string(max_side) + " pixels por lado";
  };
  // Some formats report no size in their header. The size is then invalid, and only the check
  // after decoding applies.
  if (size.isValid() && too_large(size)) return said(size);
  const QImage picture = reader.read();
  // A null image means the decode failed.
  if (picture.isNull()) return "a imagem está danificada ou grande demais para ser lida";
  if (too_large(picture.size())) return said(picture.size());
  return {};
}

// Returns the runner that was in place, so a caller can put it back later.
DialogRunner SetReportDialogRunner(DialogRunner runner) {
  DialogRunner previous = std::move(Runner());
  Runner() = std::move(runner);
  return previous;
}

// `layout` stays empty until a template loads successfully. `bindings` holds pointers to tables
// the report does not own.
struct Report::Impl {
  std::optional<report_detail::Template> layout;
  std::vector<Binding> bindings;
};

Report::Report() : impl_(std::make_unique<Impl>()) {}
Report::~Report() = default;

void Report::LoadFromFile(const std::string& path) {
  if (!FileExists(path)) throw EReportError("Modelo de relatório \"" + path + "\" não encontrado.");
  LoadFromText(ReadFileBytes(path));
}

void Report::LoadFromText(std::string_view utf8) {
  // Resetting first means that a parse failure leaves no template at all rather than the old one,
  // because ParseTemplate throws before the assignment.
  impl_->layout.reset();
  impl_->layout = report_detail::ParseTemplate(utf8);
}

// Only the bindings are dropped; the tables themselves are untouched.
void Report::ClearDatasets() { impl_->bindings.clear(); }

void Report::AddDataset(std::string_view name, const ClientDataset& table,
                        std::vector<std::string> aliases) {
  // Only the table's address is kept, which is why the table must outlive the binding.
  impl_->bindings.push_back({std::string(name), &table, std::move(aliases)});
}

// Returns the first match in band order. An empty name never matches, because it returns null at
// once.
ReportObject* Report::FindObject(std::string_view name) {
  if (!impl_->layout || name.empty()) return nullptr;
  for (auto& band : impl_->layout->bands)
    for (auto& object : band.objects)
      if (SameText(object->Name(), name)) return object.get();
  return nullptr;
}

// Everything that can fail runs before pages_ is touched: the template check, the GUI check, the
// reference check and the layout into a local vector. A throw therefore leaves the earlier pages
// as they were. The result tells whether this run produced pages, not whether pages_ holds any.
bool Report::Prepare(bool append) {
  if (!impl_->layout) throw EReportError("Nenhum modelo de relatório carregado.");
  RequireGui();
  report_detail::CheckReferences(*impl_->layout, impl_->bindings);
  std::vector<Page> pages;
  QtTextMeasure measure;
  report_detail::LayOut(*impl_->layout, impl_->bindings, measure, OnBeforePrint, pages);
  if (!append) pages_.clear();
  for (Page& page : pages) pages_.push_back(std::move(page));
  return !pages.empty();
}

void Report::ExportPdf(const std::string& path, const PdfInfo& info) {
  RequirePages(pages_);
  RequireGui();
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 1200 dpi one millimetre is 1200 / 25.4 ≈ 47.2 device units.
    writer.setResolution(1200);
    writer.setCreator(Q(info.creator));
    writer.setTitle(Q(info.title));
    writer.setDocumentXmpMetadata(XmpMetadata(info));
    // The first page's layout must be set before the painter begins. PaintPages changes it later
    // only when a page's size differs from the one before it.
    writer.setPageLayout(LayoutOf(pages_.front()));
    QPainter painter;
    if (!painter.begin(&writer))
      throw EReportError("Não foi possível gerar o PDF \"" + path + "\".");
    PaintPages(painter, writer, pages_, 1);
    painter.end();
  }
  WriteFileBytes(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

bool Report::Print(const PrintOptions& options) {
  RequirePages(pages_);
  RequireGui();
  // Either a PDF file or a named printer is chosen below. The page layout is applied after that
  // choice.
  QPrinter printer(QPrinter::HighResolution);
  if (!options.output_file.empty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    // Written by the library at its name, which takes no descriptor; the
    // program's own PDFs go through ExportPdf and WriteFileBytes.
    printer.setOutputFileName(Q(options.output_file));
  } else {
    // An unknown name would silently turn into PDF output without a file.
    if (options.printer.empty() || options.printer == "Padrão") {
      // "Padrão" and an empty name both pick the system default. A system without printers raises
      // instead of printing nowhere.
      QPrinterInfo system_default = QPrinterInfo::defaultPrinter();
      if (system_default.isNull()) throw EReportError("Nenhuma impressora instalada.");
      printer.setPrinterName(system_default.printerName());
    } else {
      if (!QPrinterInfo::availablePrinterNames().contains(Q(options.printer)))
        throw EReportError("Impressora \"" + options.printer + "\" não encontrada.");
      printer.setPrinterName(Q(options.printer));
    }
  }
  // Full-page mode puts the origin at the paper's corner, matching operations measured from the
  // paper's top left.
  printer.setFullPage(true);
  printer.setPageLayout(LayoutOf(pages_.front()));
  // Copy counts of zero or below become one.
  printer.setCopyCount(std::max(1, options.copies));
  if (options.show_dialog) {
    RequireWidgets();
    QPrintDialog dialog(&printer);
    // A cancelled dialog returns false before anything is painted.
    if (Runner()(dialog) != QDialog::Accepted) return false;
  }
  // The count is read back because the dialog may have changed it.
  int copies = printer.copyCount();
  int times = 1;
  // When the driver cannot make copies itself, the whole page list is painted `copies` times and
  // the printer's count is set to 1, so copies are not multiplied. Three copies on such a printer
  // paint pages 1..n, 1..n, 1..n.
  if (copies > 1 && !printer.supportsMultipleCopies()) {
    times = copies;
    printer.setCopyCount(1);
  }
  QPainter painter;
  if (!painter.begin(&printer))
    throw EReportError("Não foi possível iniciar a impressão em \"" +
                       printer.printerName().toStdString() +
                       printer.outputFileName().toStdString() + "\".");
  PaintPages(painter, printer, pages_, times);
  // Fails when ending the painter fails or when the printer has entered its error state after
  // painting.
  if (!painter.end() || printer.printerState() == QPrinter::Error)
    throw EReportError("Falha na impressão do relatório.");
  return true;
}

void Report::Preview() {
  RequirePages(pages_);
  RequireWidgets();
  // The preview draws into a printer at high resolution with the same full-page layout as Print,
  // so it shows what printing would.
  QPrinter printer(QPrinter::HighResolution);
  printer.setFullPage(true);
  printer.setPageLayout(LayoutOf(pages_.front()));
  QPrintPreviewDialog dialog(&printer);
  // Runs each time the dialog needs the pages drawn and repaints from pages_. The capture of
  // `this` holds only while the dialog, which is local to this call, exists.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [this](QPrinter* target) {
    QPainter painter(target);
    PaintPages(painter, *target, pages_, 1);
  });
  // Looks up the dialog's preview widget to open it at 100% zoom. If the widget is not found, the
  // dialog keeps its default zoom.
  if (auto* widget = dialog.findChild<QPrintPreviewWidget*>()) {
    widget->setZoomMode(QPrintPreviewWidget::CustomZoom);
    widget->setZoomFactor(1.0);
  }
  // The dialog's result is ignored; the preview only shows the pages.
  Runner()(dialog);
}

}  // namespace vorn
