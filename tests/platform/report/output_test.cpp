/*
 * Tests the report's output paths: PDF export, printing to a file, the print dialog, the preview,
 * and preparing without an application. The output is checked externally by running the `pdfinfo`
 * and `pdftotext` tools through `Shell`. The fixture fills a one-row table with a name, a currency
 * value and a PNG logo. Its 280 mm title pushes the summary onto a second page. Dialogs are routed
 * through `SetReportDialogRunner`, so tests can answer or inspect them without a user and then
 * restore the previous runner.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "platform/base/files.h"
#include "platform/report/dialog_runner.h"
#include "report_fixture.h"

namespace vorn {
namespace {

// Returns the command's standard output only, or an empty string when `popen` fails. Callers that
// need stderr redirect it themselves.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The value of one "Key: value" line of pdfinfo.
std::string InfoField(const std::string& pdf, const std::string& key) {
  std::string info = Shell("pdfinfo '" + pdf + "'");
  size_t at = info.find("\n" + key + ":");
  if (at == std::string::npos) return "<" + key + " missing>";
  // The start skips the newline, key and colon, then the padding spaces. "\nPages:          2\n"
  // gives "2". A missing key returns a placeholder naming it, so the failed assertion shows which
  // key was absent.
  size_t start = info.find_first_not_of(' ', at + key.size() + 2);
  return info.substr(start, info.find('\n', start) - start);
}

std::string Tmp(const std::string& name) { return PathJoin(VORN_TEST_TMP, name); }

// An 8×4 red image encoded as PNG in memory, used as the logo blob.
Bytes Png() {
  QImage image(8, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return Bytes(bytes.constData(), bytes.size());
}

// An invoice-like report of two pages: a name, a value and a logo.
class OutputTest : public ::testing::Test {
 protected:
  // The 280 mm title leaves no room for the summary, so preparation gives the two pages that the
  // PDF test expects.
  void SetUp() override {
    table_.AddField("Nome", FieldType::String, 60);
    table_.AddField("Valor", FieldType::Currency);
    table_.AddField("Logo", FieldType::Blob);
    table_.CreateDataSet();
    Fill(Png());
    report_.LoadFromText(Template(R"(
      <title height="280">
        <image name="Logo" left="0" top="0" width="40" height="20" field="P.Logo"/>
        <text left="0" top="25" width="150" height="8" size="14" bold="true">[P.Nome]</text>
        <text left="0" top="35" width="60" height="6" align="right" frame="true">[P.Valor:,0.00]</text>
      </title>
      <summary height="10"><text width="100" height="5">segunda página</text></summary>)"));
    report_.AddDataset("P", table_, {"Nome", "Valor", "Logo"});
  }
  // The table is emptied first, so after each call it holds exactly one row.
  void Fill(const Bytes& logo) {
    table_.EmptyDataSet();
    table_.Append();
    table_.SetString("Nome", "Padaria São João Ł");
    table_.SetCurrency("Valor", Currency::FromRaw(12345600));
    table_.SetBlob("Logo", logo);
    table_.Post();
  }

  ClientDataset table_;
  Report report_;
};

TEST_F(OutputTest, PdfHoldsTheTextsAndTheMetadata) {
  ASSERT_TRUE(report_.Prepare(false));
  ASSERT_EQ(report_.Pages().size(), 2u);
  std::string pdf = Tmp("nota.pdf");
  // The test expects the fourth string as the PDF's Creator and finds the second and third in the
  // XMP metadata from `pdfinfo -meta`.
  report_.ExportPdf(
      pdf, {"Nota", "Escritório Contábil", "Nota Fiscal de Serviço Eletrônica", "Sistema Emissor"});
  std::string text = Shell("pdftotext -layout '" + pdf + "' -");
  EXPECT_NE(text.find("Padaria São João Ł"), std::string::npos) << text;
  EXPECT_NE(text.find("1.234,56"), std::string::npos) << text;
  EXPECT_EQ(InfoField(pdf, "Pages"), "2");
  EXPECT_EQ(InfoField(pdf, "Creator"), "Sistema Emissor");
  std::string meta = Shell("pdfinfo -meta '" + pdf + "'");
  EXPECT_NE(meta.find("Escritório Contábil"), std::string::npos) << meta;
  EXPECT_NE(meta.find("Nota Fiscal de Serviço Eletrônica"), std::string::npos) << meta;
}

TEST_F(OutputTest, BadOrEmptyLogoStillGivesThePdf) {
  struct Case {
    const char* name;
    Bytes logo;
  };
  // Neither bytes that do not decode as an image nor an empty blob may stop the export or lose the
  // text.
  const Case cases[] = {{"undecodable", "isto não é imagem"}, {"empty", ""}};
  for (const Case& c : cases) {
    Fill(c.logo);
    ASSERT_TRUE(report_.Prepare(false)) << c.name;
    std::string pdf = Tmp(std::string("logo-") + c.name + ".pdf");
    report_.ExportPdf(pdf, {});
    EXPECT_NE(Shell("pdftotext '" + pdf + "' -").find("Padaria"), std::string::npos) << c.name;
  }
}

TEST_F(OutputTest, PrintsToAPdfFileCopiesAndRejectsUnknownPrinters) {
  ASSERT_TRUE(report_.Prepare(false));
  struct Case {
    const char* name;
    int copies;
    const char* pages;
  };
  // Two copies of a two-page report give 4 pages. Zero copies still prints once, giving 2.
  const Case cases[] = {{"two_copies", 2, "4"}, {"zero_copies", 0, "2"}};
  for (const Case& c : cases) {
    std::string pdf = Tmp(std::string("impresso-") + c.name + ".pdf");
    PrintOptions options;
    options.copies = c.copies;
    options.output_file = pdf;
    EXPECT_TRUE(report_.Print(options)) << c.name;
    EXPECT_EQ(InfoField(pdf, "Pages"), c.pages) << c.name;
  }
  // Only checked on a machine with no printers, where default options must raise rather than
  // report success.
  if (QPrinterInfo::availablePrinterNames().isEmpty()) {
    PrintOptions system_default;  // no printer installed: never a silent success
    EXPECT_THROW(report_.Print(system_default), EReportError);
  }
  PrintOptions unknown;
  unknown.printer = "Impressora Inexistente";
  try {
    report_.Print(unknown);
    FAIL() << "no exception";
  } catch (const EReportError& e) {
    EXPECT_NE(std::string(e.what()).find("\"Impressora Inexistente\""), std::string::npos)
        << e.what();
  }
}

TEST_F(OutputTest, PrintDialogGoesThroughTheSeam) {
  ASSERT_TRUE(report_.Prepare(false));
  int answer = QDialog::Rejected;
  int shown = 0;
  // The stub counts calls and returns the current `answer`. The runner it replaces is restored at
  // the end.
  DialogRunner previous = SetReportDialogRunner([&](QDialog&) {
    ++shown;
    return answer;
  });
  PrintOptions options;
  options.show_dialog = true;
  options.output_file = Tmp("dialogo.pdf");
  DeleteFile(options.output_file);
  // A rejected dialog makes `Print` return false without writing the file, which was deleted above
  // so a stale one cannot pass.
  EXPECT_FALSE(report_.Print(options));
  EXPECT_FALSE(FileExists(options.output_file));
  answer = QDialog::Accepted;
  EXPECT_TRUE(report_.Print(options));
  EXPECT_TRUE(FileExists(options.output_file));
  EXPECT_EQ(shown, 2);
  SetReportDialogRunner(previous);
}

TEST_F(OutputTest, PreviewOpensAtFullSizeAndCloses) {
  ASSERT_TRUE(report_.Prepare(false));
  double zoom = 0;
  DialogRunner previous = SetReportDialogRunner([&](QDialog& dialog) {
    // A zero-delay timer fires once `exec` runs its event loop. It reads the preview widget's zoom
    // and then rejects the dialog, so `exec` returns.
    QTimer::singleShot(0, &dialog, [&] {
      if (auto* widget = dialog.findChild<QPrintPreviewWidget*>()) zoom = widget->zoomFactor();
      dialog.reject();
    });
    return dialog.exec();
  });
  report_.Preview();
  SetReportDialogRunner(previous);
  EXPECT_DOUBLE_EQ(zoom, 1.0);
}

TEST(ReportWithoutApplication, RaisesInsteadOfAborting) {
  // In the child run, `main` skips creating the application. `Prepare` must then raise
  // `EReportError` rather than abort the process.
  if (getenv("VORN_REPORT_NO_APP")) {
    Report report;
    report.LoadFromText(Template("<title height=\"5\"><text>a</text></title>"));
    EXPECT_THROW(report.Prepare(false), EReportError);
    return;
  }
  std::string self = ProgramFileName();
  // The test reruns its own binary filtered to this test. `2>&1` collects stderr and "rc=$?"
  // records the exit status, so both the pass line and a zero exit code can be checked.
  std::string out = Shell("VORN_REPORT_NO_APP=1 '" + self +
                          "' --gtest_filter=ReportWithoutApplication.* 2>&1; echo rc=$?");
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
}

}  // namespace
}  // namespace vorn
