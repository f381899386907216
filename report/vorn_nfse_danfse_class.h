#ifndef VORN_REPORT_VORN_NFSE_DANFSE_CLASS_H_
#define VORN_REPORT_VORN_NFSE_DANFSE_CLASS_H_

#include <string>

#include "nfse/model/pnfs_enumerados.h"
#include "nfse/services/vorn_nfse_danfse.h"
#include "report/vorn_dfe_report.h"

namespace vorn {

class TNFSe;
class TNotasFiscais;
class TVornNFSe;

// The invoice report (DANFSe) as the invoice component sees it, whatever
// report technology stands behind it: linked to one invoice component, it
// shows, prints or exports one note, or every note of that component. A
// concrete report overrides the three operations.
class TVornNFSeDANFSeClass : public TVornDFeReport, public IVornNFSeDANFSe {
 public:
  TVornNFSeDANFSeClass() = default;
  ~TVornNFSeDANFSeClass() override;
  const char* ClassName() const override { return "TVornNFSeDANFSeClass"; }

  // The linked invoice component; not owned. The link clears itself when
  // that component is destroyed. The component's own DANFSE is set by the
  // caller.
  TVornNFSe* VornNFSe() const { return FVornNFSe; }
  void SetVornNFSe(TVornNFSe* AValue);
  // The linked component's notes (null without a link). The component does
  // not hold its collection yet, so the caller hands it over here; a
  // collection of another component is not used.
  TNotasFiscais* NotasFiscais() const;
  void SetNotasFiscais(TNotasFiscais* AValue) { FNotasFiscais = AValue; }

  std::string PrestLogo;  // the provider's logo: a file name or the picture's bytes
  std::string Prefeitura;
  bool ImprimeCanhoto = false;
  bool FormatarNumeroDocumentoNFSe = true;
  // Kept for the program's settings; the templates decide the layout and
  // the note tells whether it is cancelled.
  std::string RazaoSocial, UF, Endereco, Complemento, Fone, Municipio, InscMunicipal,
      EMail_Prestador;
  std::string OutrasInformacaoesImp;
  std::string T_InscEstadual, T_InscMunicipal, T_Fone, T_Endereco, T_Complemento, T_Email;
  std::string Atividade;
  bool Cancelada = false;
  TTipoDANFSE TipoDANFSE = TTipoDANFSE::tpPadrao;
  int TamanhoFonte = 6;

  TnfseProvedor Provedor() const override { return FProvedor; }
  void SetProvedor(TnfseProvedor AValue) override { FProvedor = AValue; }

  // One note, or every note of the linked component when null. This base
  // raises the operation's name.
  virtual void VisualizarDANFSe(TNFSe* NFSe = nullptr);
  void ImprimirDANFSe(TNFSe* NFSe = nullptr) override;
  void ImprimirDANFSePDF(TNFSe* NFSe = nullptr) override;
  std::string ArquivoPDF() const override { return TVornDFeReport::ArquivoPDF(); }

  // The folder rule of the component's file settings, for the first note.
  std::string AplicarSeparadorPathPDF(const std::string& aPath) override;
  void Notification(TVornComponent* AComponent, TOperation Operation) override;

 private:
  TVornNFSe* FVornNFSe = nullptr;
  TVornComponent* FVornNFSeBase = nullptr;  // the same object, seen as its base
  TNotasFiscais* FNotasFiscais = nullptr;
  TnfseProvedor FProvedor = TnfseProvedor::proNenhum;
};

}  // namespace vorn

#endif  // VORN_REPORT_VORN_NFSE_DANFSE_CLASS_H_
