/*
 * Tests TVornDFeReport's defaults, settings and number formatting. The first test reads the
 * defaults of a bare report. It then prints a note with the default credit through a Montagem and
 * reads that credit back from the page text, the Creator field and the XMP metadata. The second
 * test runs a table of cases that each change one setting and return one text. They cover clamped
 * decimal places, copy counts, the PDF folder, and quantities and unit values under Brazilian
 * separators or a user mask.
 */
#include "report/vorn_dfe_report.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "danfse_fixture.h"
#include "platform/base/files.h"
#include "platform/base/text.h"

namespace vorn {
namespace {

TEST(VornDFeReport, Defaults) {
  TVornDFeReport r;
  EXPECT_EQ(r.NumCopias(), 1);
  EXPECT_TRUE(r.MostraPreview);
  EXPECT_FALSE(r.MostraSetup);
  EXPECT_TRUE(r.MostraStatus);
  EXPECT_FALSE(r.UsaSeparadorPathPDF);
  // The default credit: printed in the footer and written as the PDF's
  // author and creator.
  ASSERT_FALSE(Trim(r.Sistema).empty());
  // Sistema replaces the "Sistema Horizonte" that Montagem sets, so the PDF is searched for the
  // default credit.
  const std::string pasta = teste::PastaNova("credito_padrao");
  teste::Montagem m(pasta);
  m.relatorio->Sistema = r.Sistema;
  NotaFiscal& n = m.notas->Add();
  teste::PreencherNota(n.NFSe());
  // ImprimirDANFSePDF writes the file, and ArquivoPDF then names it.
  m.relatorio->ImprimirDANFSePDF(&n.NFSe());
  const std::string pdf = m.relatorio->ArquivoPDF();
  ASSERT_FALSE(pdf.empty());
  EXPECT_NE(teste::TextoPdf(pdf).find(r.Sistema), std::string::npos);
  // The creator in the document's information; author and creator tool in
  // its metadata.
  std::istringstream info(teste::Shell("pdfinfo '" + pdf + "'"));
  bool criador = false;
  for (std::string linha; std::getline(info, linha);) {
    // Only lines starting with "Creator:" count; substr(8) drops that 8-character label before
    // trimming.
    if (linha.rfind("Creator:", 0) != 0) continue;
    EXPECT_EQ(Trim(linha.substr(8)), r.Sistema) << linha;
    criador = true;
  }
  // Fails if pdfinfo printed no Creator line at all.
  EXPECT_TRUE(criador);
  const std::string meta = teste::Shell("pdfinfo -meta '" + pdf + "'");
  EXPECT_NE(meta.find("<dc:creator><rdf:Seq><rdf:li>" + r.Sistema + "</rdf:li>"), std::string::npos)
      << meta;
  EXPECT_NE(meta.find("<xmp:CreatorTool>" + r.Sistema + "</xmp:CreatorTool>"), std::string::npos)
      << meta;
  // The bare report printed nothing, so it names no PDF file.
  EXPECT_EQ(r.ArquivoPDF(), "");
  EXPECT_DOUBLE_EQ(r.MargemInferior, 0.8);
  EXPECT_DOUBLE_EQ(r.MargemSuperior, 0.8);
  EXPECT_DOUBLE_EQ(r.MargemEsquerda, 0.6);
  EXPECT_DOUBLE_EQ(r.MargemDireita, 0.51);
  EXPECT_FALSE(r.ExpandeLogoMarca);
  // Quantities and unit values default to two decimals with grouping masks.
  EXPECT_EQ(r.CasasDecimais().Formato, TDetFormato::tdetInteger);
  EXPECT_EQ(r.CasasDecimais().qCom(), 2);
  EXPECT_EQ(r.CasasDecimais().vUnCom(), 2);
  EXPECT_EQ(r.CasasDecimais().MaskqCom, ",0.00");
  EXPECT_EQ(r.CasasDecimais().MaskvUnCom, ",0.00");
}

// Each row changes a fresh report and reads one text back.
TEST(VornDFeReport, SettingsAndFormatting) {
  // The folder expected when the set value is empty or blank: ProgramFolder() plus "pdf/".
  const std::string pdfPadrao = PathJoin(ProgramFolder(), "pdf/");
  struct Caso {
    const char* nome;
    // The lambdas take auto&, which std::function fixes to TVornDFeReport&.
    std::function<std::string(TVornDFeReport&)> passo;
    std::string esperado;
  };
  // The clamped cases set the ranges: qCom stays within 0..4 and vUnCom within 0..10. A negative
  // copy count is ignored, while 0 is kept.
  const Caso casos[] = {
      {"qCom 7 reads 4",
       [](auto& r) {
         r.CasasDecimais().SetqCom(7);
         return std::to_string(r.CasasDecimais().qCom());
       },
       "4"},
      {"qCom -1 reads 0",
       [](auto& r) {
         r.CasasDecimais().SetqCom(-1);
         return std::to_string(r.CasasDecimais().qCom());
       },
       "0"},
      {"vUnCom 12 reads 10",
       [](auto& r) {
         r.CasasDecimais().SetvUnCom(12);
         return std::to_string(r.CasasDecimais().vUnCom());
       },
       "10"},
      {"vUnCom -3 reads 0",
       [](auto& r) {
         r.CasasDecimais().SetvUnCom(-3);
         return std::to_string(r.CasasDecimais().vUnCom());
       },
       "0"},
      {"copies -1 ignored",
       [](auto& r) {
         r.SetNumCopias(3);
         r.SetNumCopias(-1);
         return std::to_string(r.NumCopias());
       },
       "3"},
      {"copies 0 accepted",
       [](auto& r) {
         r.SetNumCopias(0);
         return std::to_string(r.NumCopias());
       },
       "0"},
      {"pdf folder trimmed with separator",
       [](auto& r) {
         // Surrounding blanks are trimmed and one "/" is added.
         r.SetPathPDF("  /tmp/notas  ");
         return r.PathPDF();
       },
       "/tmp/notas/"},
      {"pdf folder keeps its separator",
       [](auto& r) {
         r.SetPathPDF("/tmp/notas/");
         return r.PathPDF();
       },
       "/tmp/notas/"},
      {"empty pdf folder is the default",
       [](auto& r) {
         r.SetPathPDF("");
         return r.PathPDF();
       },
       pdfPadrao},
      {"blank pdf folder is the default",
       [](auto& r) {
         r.SetPathPDF("   ");
         return r.PathPDF();
       },
       pdfPadrao},
      {"separator on: base passes through",
       [](auto& r) {
         r.UsaSeparadorPathPDF = true;
         r.SetPathPDF("/tmp/x");
         return r.PathPDF();
       },
       "/tmp/x/"},
      {"whole quantity plain", [](auto& r) { return r.FormatarQuantidade(3); }, "3"},
      {"whole quantity forced", [](auto& r) { return r.FormatarQuantidade(3, true); }, "3,00"},
      {"fraction masked", [](auto& r) { return r.FormatarQuantidade(1234.5); }, "1.234,50"},
      {"negative fraction plain", [](auto& r) { return r.FormatarQuantidade(-1.5); }, "-1,5"},
      {"negative fraction forced", [](auto& r) { return r.FormatarQuantidade(-1.5, true); },
       "-1,50"},
      {"zero decimals no grouping",
       [](auto& r) {
         // With no decimals, 1234.5 rounds up to 1235 and the grouping separator also disappears.
         r.CasasDecimais().SetqCom(0);
         return r.FormatarQuantidade(1234.5);
       },
       "1235"},
      {"three decimals",
       [](auto& r) {
         r.CasasDecimais().SetqCom(3);
         return r.FormatarQuantidade(1234.5678);
       },
       "1.234,568"},
      {"user mask",
       [](auto& r) {
         // In mask mode the mask alone decides the digits: 2.25 under "0.0###" keeps its two
         // decimals.
         r.CasasDecimais().Formato = TDetFormato::tdetMascara;
         r.CasasDecimais().MaskqCom = "0.0###";
         return r.FormatarQuantidade(2.25);
       },
       "2,25"},
      {"user mask ignores qCom",
       [](auto& r) {
         // qCom 4 would give four decimals, but the mask "#,##0.0" wins and yields 1.234,6.
         r.CasasDecimais().Formato = TDetFormato::tdetMascara;
         r.CasasDecimais().SetqCom(4);
         r.CasasDecimais().MaskqCom = "#,##0.0";
         return r.FormatarQuantidade(1234.56);
       },
       "1.234,6"},
      {"unit value 4 decimals",
       [](auto& r) {
         r.CasasDecimais().SetvUnCom(4);
         return r.FormatarValorUnitario(0.1234);
       },
       "0,1234"},
      {"unit value whole still masked", [](auto& r) { return r.FormatarValorUnitario(3); }, "3,00"},
      {"unit value user mask",
       [](auto& r) {
         // A mask without "," prints no grouping, so 1234.5 reads 1234,500.
         r.CasasDecimais().Formato = TDetFormato::tdetMascara;
         r.CasasDecimais().MaskvUnCom = "0.000";
         return r.FormatarValorUnitario(1234.5);
       },
       "1234,500"},
  };
  for (const Caso& c : casos) {
    TVornDFeReport r;
    EXPECT_EQ(c.passo(r), c.esperado) << c.nome;
  }
}

}  // namespace
}  // namespace vorn
