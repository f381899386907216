#ifndef VORN_NFSE_WRITERS_PNFS_NFSE_W_IPM_H_
#define VORN_NFSE_WRITERS_PNFS_NFSE_W_IPM_H_

#include <string>

#include "nfse/writers/pnfs_nfse_w_class.h"

namespace vorn {

// Writes one RPS in the IPM layout: a root nfse carrying the RPS number as
// its identifying attribute, then the RPS identification, the totals (nf),
// provider, taker, service lines and payment form, with lower-case
// underscore tags, decimal commas and day/month/year dates. No tag carries
// a prefix.
class TNFSeW_IPM : public TNFSeWClass {
 public:
  explicit TNFSeW_IPM(TNFSeW* owner) : TNFSeWClass(owner) {}

  const char* ClassName() const override { return "TNFSeW_IPM"; }
  // What it reads of a note for `provedor`.
  static LeituraLeiaute Leitura(TnfseProvedor provedor);
  std::string ObterNomeArquivo() override;
  bool GerarXml() override;

 private:
  void GerarNfse();
  void GerarTeste();
  void GerarRps();
  void GerarNf();
  void GerarPrestador();
  void GerarTomador();
  void GerarItens();
  void GerarFormaPagamento();
};

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_PNFS_NFSE_W_IPM_H_
