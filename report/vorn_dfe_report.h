#ifndef VORN_REPORT_VORN_DFE_REPORT_H_
#define VORN_REPORT_VORN_DFE_REPORT_H_

#include <memory>
#include <string>

#include "framework/pcn_conversao.h"
#include "platform/base/component.h"

namespace vorn {

// The credit printed in the footer and written into PDFs when the program
// sets no system name of its own.
inline constexpr const char* kSistemaPadrao = "Emitido com vorn-nfse";

// How many decimals quantities and unit values print with: by count
// (tdetInteger) or by the user's masks (tdetMascara). Owned by its report.
class TCasasDecimais {
 public:
  TDetFormato Formato = TDetFormato::tdetInteger;
  std::string MaskqCom = ",0.00";
  std::string MaskvUnCom = ",0.00";

  int qCom() const { return FqCom; }
  void SetqCom(int AValue);  // kept within 0..4
  int vUnCom() const { return FvUnCom; }
  void SetvUnCom(int AValue);  // kept within 0..10

 private:
  int FqCom = 2;
  int FvUnCom = 2;
};

// Base of the report components: print settings, the PDF folder and the
// last PDF written, footer texts, margins and the decimals of quantities
// and unit values. It prints nothing itself.
class TVornDFeReport : public TVornComponent {
 public:
  TVornDFeReport();
  const char* ClassName() const override { return "TVornDFeReport"; }

  // Settings any value of which is valid. The margins are kept for the
  // program's settings; templates carry their own.
  std::string Impressora;  // empty: the system's default printer
  std::string NomeDocumento;
  bool MostraPreview = true;
  bool MostraSetup = false;
  bool MostraStatus = true;
  bool UsaSeparadorPathPDF = false;
  std::string Logo;  // a file name, or the picture's bytes
  std::string Sistema = kSistemaPadrao;
  std::string Usuario;
  std::string Fax;
  std::string Site;
  std::string Email;
  double MargemInferior = 0.8;
  double MargemSuperior = 0.8;
  double MargemEsquerda = 0.6;
  double MargemDireita = 0.51;
  bool ExpandeLogoMarca = false;

  int NumCopias() const { return FNumCopias; }
  void SetNumCopias(int AValue);  // a negative value is ignored

  // The folder for PDF files, ending in "/": the stored folder, else the
  // program's folder + "pdf/"; with UsaSeparadorPathPDF passed through
  // AplicarSeparadorPathPDF.
  std::string PathPDF();
  // Stored trimmed, with a "/" added; empty stays empty.
  void SetPathPDF(const std::string& AValue);
  // The last PDF file a derived report wrote.
  const std::string& ArquivoPDF() const { return FArquivoPDF; }

  TCasasDecimais& CasasDecimais() { return *FCasasDecimais; }
  const TCasasDecimais& CasasDecimais() const { return *FCasasDecimais; }

  virtual std::string AplicarSeparadorPathPDF(const std::string& aPath);
  // Masked when the value has a positive fraction or decimals are forced,
  // else the plain conversion (a whole or a negative fractional value).
  virtual std::string FormatarQuantidade(double dValor, bool dForcarDecimais = false);
  virtual std::string FormatarValorUnitario(double dValor);

 protected:
  void SetArquivoPDF(const std::string& AValue) { FArquivoPDF = AValue; }

 private:
  int FNumCopias = 1;
  std::string FPathPDF;
  std::string FArquivoPDF;
  std::unique_ptr<TCasasDecimais> FCasasDecimais;
};

}  // namespace vorn

#endif  // VORN_REPORT_VORN_DFE_REPORT_H_
