#ifndef VORN_NFSE_WRITERS_PNFS_NFSE_W_ABRASF_V2_H_
#define VORN_NFSE_WRITERS_PNFS_NFSE_W_ABRASF_V2_H_

#include <string>

#include "nfse/writers/pnfs_nfse_w_class.h"
#include "platform/base/datetime.h"

namespace vorn {

// Writes one RPS in the ABRASF 2 layout (the Rps element holding the
// declaration of service provision) for the providers mapped to loABRASFv2;
// provider differences are branches on Provedor inside the group writers.
class TNFSeW_ABRASFv2 : public TNFSeWClass {
 public:
  explicit TNFSeW_ABRASFv2(TNFSeW* owner) : TNFSeWClass(owner) {}

  const char* ClassName() const override { return "TNFSeW_ABRASFv2"; }
  // What it reads of a note for `provedor`.
  static LeituraLeiaute Leitura(TnfseProvedor provedor);
  std::string ObterNomeArquivo() override;
  bool GerarXml() override;

 private:
  void GerarInfDeclaracaoPrestacaoServico();
  void GerarRps();
  void GerarIdentificacaoRps();
  void GerarRpsSubstituido();
  void GerarCompetencia();
  void GerarServico();
  void GerarValores();
  void GerarListaServicos();
  void GerarValoresServico();
  void GerarPrestador();
  void GerarTomador();
  void GerarIntermediarioServico();
  void GerarConstrucaoCivil();

  std::string IdRps() const;
  std::string AberturaDeclaracao() const;
  std::string AberturaRps() const;
  // Cnpj for more than 11 digits, else Cpf, inside a CpfCnpj group.
  void GerarCpfCnpj(const std::string& documento, const char* id);
};

// The competence text as a date: the short date format of the regional
// settings, yyyy-mm-dd, an ISO date-time or the date-time text the readers
// store. Zero (no date) when it is none of them; never raises.
TDateTime CompetenciaComoData(const std::string& competencia);

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_PNFS_NFSE_W_ABRASF_V2_H_
