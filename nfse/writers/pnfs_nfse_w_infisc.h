#ifndef VORN_NFSE_WRITERS_PNFS_NFSE_W_INFISC_H_
#define VORN_NFSE_WRITERS_PNFS_NFSE_W_INFISC_H_

#include <string>

#include "nfse/writers/pnfs_nfse_w_class.h"

namespace vorn {

// Writes one document in the Infisc layout: a root "NFS-e" holding one
// "infNFSe" element with its version attribute. One class writes both
// versions of the layout and picks by VersaoNFSe: ve100 writes version 1.00
// (this file), any other value version 1.1 (its own source file). The
// construction site and the carrier groups are alike in both versions.
class TNFSeW_Infisc : public TNFSeWClass {
 public:
  explicit TNFSeW_Infisc(TNFSeW* owner) : TNFSeWClass(owner) {}

  const char* ClassName() const override { return "TNFSeW_Infisc"; }
  // What it reads of a note for `provedor`.
  static LeituraLeiaute Leitura(TnfseProvedor provedor);
  // Each item states its rate as a percentage with two places.
  static constexpr TpcnTipoCampo kTipoAliquotaItem = TpcnTipoCampo::tcDe2;
  std::string ObterNomeArquivo() override;
  bool GerarXml() override;

  // The municipality of a code text: "Name/UF" (whole) or only the name
  // before the slash (cut); empty for a text that is not a code of the table.
  static std::string NomeMunicipio(const std::string& codigo);
  static std::string NomeMunicipioCortado(const std::string& codigo);

 private:
  void GerarNFSeV10();
  void GerarIdentificacaoV10();
  void GerarEmitenteV10();
  void GerarTomadorV10();
  void GerarDetalhamentoV10();
  void GerarTotalV10();
  void GerarCobrancaV10();

  // Version 1.1.
  void GerarNFSeV11();
  void GerarIdentificacaoV11();
  void GerarPrestadorV11();
  void GerarTomadorV11();
  void GerarDetalhamentoV11();
  void GerarDespesasV11();
  void GerarTotalV11();
  void GerarFaturasV11();

  // Both versions.
  void GerarDadosDaObra();
  void GerarTransportadora();

  // Totals of the items' ISS base and ISS, summed while the items are
  // written and written in the total group of the same run.
  double FdTotBCISS = 0;
  double FdTotISS = 0;
};

// The tax regime code of both layout versions; empty for the other regimes.
std::string CodigoRegimeInfisc(TnfseRegimeEspecialTributacao regime);

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_PNFS_NFSE_W_INFISC_H_
