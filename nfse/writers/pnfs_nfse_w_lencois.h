#ifndef VORN_NFSE_WRITERS_PNFS_NFSE_W_LENCOIS_H_
#define VORN_NFSE_WRITERS_PNFS_NFSE_W_LENCOIS_H_

#include <string>

#include "nfse/writers/pnfs_nfse_w_class.h"

namespace vorn {

// Writes one RPS in the Lencois layout: a root Nota with the provider's own
// element names, the invoice number and date, the taker, the place of
// execution, the description and the values (rates with six decimals,
// indicators as numeric codes).
class TNFSeW_Lencois : public TNFSeWClass {
 public:
  explicit TNFSeW_Lencois(TNFSeW* owner) : TNFSeWClass(owner) {}

  const char* ClassName() const override { return "TNFSeW_Lencois"; }
  // What it reads of a note for `provedor`.
  static LeituraLeiaute Leitura(TnfseProvedor provedor);
  std::string ObterNomeArquivo() override;
  bool GerarXml() override;

 private:
  void GerarNota();
  void GerarTomador();
  void GerarValores();
};

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_PNFS_NFSE_W_LENCOIS_H_
