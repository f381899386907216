#ifndef VORN_REPORT_VORN_NFSE_DANFSE_FR_H_
#define VORN_REPORT_VORN_NFSE_DANFSE_FR_H_

#include <memory>
#include <optional>
#include <string>

#include "framework/vorn_dfe_exception.h"
#include "platform/dataset/client_dataset.h"
#include "report/vorn_nfse_danfse_class.h"

namespace vorn {

class Report;
class ReportObject;
struct PrintOptions;

// What keeps the invoice report from preparing: no template, a template
// file that is missing or cannot be read, a logo that cannot be used, no
// linked invoice component.
class EVornNFSeDANFSeFR : public EVornDFeException {
 public:
  using EVornDFeException::EVornDFeException;
  const char* ClassName() const override { return "EVornNFSeDANFSeFR"; }
};

// The invoice report (DANFSe) on the report engine: loads the template,
// fills seven tables from a note, and previews, prints or writes one PDF per
// note. The tables and their field names are the contract with the
// template (report/templates/nfse.fr3 is the default one).
class TVornNFSeDANFSeFR : public TVornNFSeDANFSeClass {
 public:
  TVornNFSeDANFSeFR();
  ~TVornNFSeDANFSeFR() override;
  const char* ClassName() const override { return "TVornNFSeDANFSeFR"; }

  // A template file name ending in ".fr3" (any letter case), or the
  // template's own text.
  std::string FastFile;
  // Offered to templates; the report itself does not apply it.
  int EspessuraBorda = 1;

  // The report prepared with every note of the linked component; null with
  // a blank FastFile or when there was nothing to prepare.
  Report* PreparedReport();
  TVornNFSeDANFSeFR* DANFSeClassOwner() { return this; }

  // Preview with MostraPreview, else print with NumCopias, MostraSetup and
  // Impressora (empty: the system's default printer).
  void ImprimirDANFSe(TNFSe* NFSe = nullptr) override;
  // One file per note: PathPDF + the note's identifier + "-nfse.pdf"; the
  // template and the logos are read once for all the notes.
  void ImprimirDANFSePDF(TNFSe* NFSe = nullptr) override;

  // Fills the seven tables from the note; needs the linked component, and
  // logos that can be used (PrestLogo, Logo).
  void CarregarDados(const TNFSe& NFSe);
  // Loads the template and prepares the pages of the note, or of every note
  // of the linked component when null. True when pages were produced. The
  // template and the logos are read once for all the notes.
  bool PrepararRelatorio(TNFSe* NFSe);
  // Shows the receipt stub only with ImprimeCanhoto (EL's template decides).
  void AntesDeImprimirObjeto(ReportObject& Objeto);

  const ClientDataset& cdsIdentificacao() const { return FIdentificacao; }
  const ClientDataset& cdsPrestador() const { return FPrestador; }
  const ClientDataset& cdsTomador() const { return FTomador; }
  const ClientDataset& cdsServicos() const { return FServicos; }
  const ClientDataset& cdsParametros() const { return FParametros; }
  const ClientDataset& cdsTransportadora() const { return FTransportadora; }
  const ClientDataset& cdsItensServico() const { return FItensServico; }

 protected:
  // Sends the prepared pages to the printer; tests redirect it to a file.
  virtual void EnviarParaImpressora(Report& Relatorio, const PrintOptions& Opcoes);

 private:
  struct Logos {
    Bytes prestador, prefeitura;
  };
  // The scope of one report: what it reads from files is read once for all
  // of its notes and dropped at the end of the outermost, so that a file
  // changed meanwhile counts at the next report.
  class UmRelatorio;

  void CriarDataSets();
  void CarregarModelo();
  const Logos& LogosDoRelatorio();
  bool PrepararNota(const TNFSe& NFSe, bool junto);
  TVornNFSe& ExigirVornNFSe() const;
  std::string SistemaOuPadrao() const;

  ClientDataset FIdentificacao, FPrestador, FTomador, FServicos, FParametros, FTransportadora,
      FItensServico;
  std::unique_ptr<Report> FReport;
  std::optional<Logos> FLogos;  // the current report's, once read
  int FRelatorios = 0;          // UmRelatorio scopes open
};

}  // namespace vorn

#endif  // VORN_REPORT_VORN_NFSE_DANFSE_FR_H_
