#ifndef VORN_NFSE_WRITERS_PNFS_NFSE_W_GOVERNA_H_
#define VORN_NFSE_WRITERS_PNFS_NFSE_W_GOVERNA_H_

#include <string>

#include "nfse/writers/pnfs_nfse_w_class.h"

namespace vorn {

// Writes one RPS in the Governa layout: a LoteRps envelope with the
// provider's registration and access key around one Rps/InfRps of short
// abbreviated elements, money with a decimal comma. Group tags carry
// Prefixo4, the elements inside InfRps and ItemRps carry Prefixo3.
class TNFSeW_Governa : public TNFSeWClass {
 public:
  explicit TNFSeW_Governa(TNFSeW* owner) : TNFSeWClass(owner) {}

  const char* ClassName() const override { return "TNFSeW_Governa"; }
  // What it reads of a note for `provedor`.
  static LeituraLeiaute Leitura(TnfseProvedor provedor);
  std::string ObterNomeArquivo() override;
  bool GerarXml() override;

 private:
  void GerarRps();
  void GerarTomador();
  void GerarServico();
  void GerarItensRps();
  // True for the municipality whose provider uses the newer file versions.
  bool MunicipioVersaoNova() const;
};

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_PNFS_NFSE_W_GOVERNA_H_
