#ifndef VORN_NFSE_WRITERS_PNFS_NFSE_W_EGOVERNEISS_H_
#define VORN_NFSE_WRITERS_PNFS_NFSE_W_EGOVERNEISS_H_

#include <string>

#include "nfse/writers/pnfs_nfse_w_class.h"

namespace vorn {

// Writes one RPS in the EGoverneISS layout: a flat rgm:NotaFiscal record
// whose parts carry the layout's fixed prefixes rgm:, rgm1: and rgm2:
// (Prefixo4 has no effect), with Boolean indicators written "true"/"false".
// No namespace is declared in the text.
class TNFSeW_EGoverneISS : public TNFSeWClass {
 public:
  explicit TNFSeW_EGoverneISS(TNFSeW* owner) : TNFSeWClass(owner) {}

  const char* ClassName() const override { return "TNFSeW_EGoverneISS"; }
  // What it reads of a note for `provedor`.
  static LeituraLeiaute Leitura(TnfseProvedor provedor);
  std::string ObterNomeArquivo() override;
  bool GerarXml() override;

 private:
  void GerarNotaFiscal();
  void GerarPrestacaoServico();
  void GerarTomador();
  void GerarValores();
};

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_PNFS_NFSE_W_EGOVERNEISS_H_
