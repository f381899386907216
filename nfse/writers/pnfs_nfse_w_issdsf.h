#ifndef VORN_NFSE_WRITERS_PNFS_NFSE_W_ISSDSF_H_
#define VORN_NFSE_WRITERS_PNFS_NFSE_W_ISSDSF_H_

#include <string>

#include "nfse/writers/pnfs_nfse_w_class.h"

namespace vorn {

// Writes one RPS in the ISSDSF layout: a single unprefixed RPS element whose
// first child, Assinatura, is the SHA-1 of a fixed-width text made of the
// note's key fields. Municipalities go out as SIAFI codes and names.
class TNFSeW_ISSDSF : public TNFSeWClass {
 public:
  explicit TNFSeW_ISSDSF(TNFSeW* owner) : TNFSeWClass(owner) {}

  const char* ClassName() const override { return "TNFSeW_ISSDSF"; }
  // What it reads of a note for `provedor`.
  static LeituraLeiaute Leitura(TnfseProvedor provedor);
  std::string ObterNomeArquivo() override;
  bool GerarXml() override;

  // Outputs of the last generation: "N" or "C" from the status, and "A",
  // "R" or "" from the ISS withholding.
  std::string Situacao;
  std::string TipoRecolhimento;

  // The fixed-width text whose digest is written in Assinatura (94
  // characters, 93 when the ISS is neither withheld nor normal).
  std::string TextoAssinatura() const;

 private:
  void GerarRPS();
  void GerarPrestador();
  void GerarIdentificacaoRPS();
  void GerarRPSSubstituido();
  void GerarTomador();
  void GerarServico();
  void GerarIntermediarioServico();
  void GerarDeducoesEItens();

  // SIAFI codes worked out before anything is written, so that a code that
  // cannot be read stops the run with no half-written RPS.
  std::string cidade_tomador_;
  std::string municipio_prestacao_;
};

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_PNFS_NFSE_W_ISSDSF_H_
