#ifndef VORN_NFSE_WRITERS_PNFS_NFSE_W_CONAM_H_
#define VORN_NFSE_WRITERS_PNFS_NFSE_W_CONAM_H_

#include <string>

#include "nfse/writers/pnfs_nfse_w_class.h"

namespace vorn {

// Writes one RPS in the CONAM layout: the single record Reg20Item, with an
// optional Reg30 of federal taxes. The send request puts the records of a lot
// in its own envelope and works out the lot totals itself.
class TNFSeW_CONAM : public TNFSeWClass {
 public:
  explicit TNFSeW_CONAM(TNFSeW* owner) : TNFSeWClass(owner) {}

  const char* ClassName() const override { return "TNFSeW_CONAM"; }
  // What it reads of a note for `provedor`.
  static LeituraLeiaute Leitura(TnfseProvedor provedor);
  std::string ObterNomeArquivo() override;
  bool GerarXml() override;

  // Records and TributoValor sum of the last Reg30 written; a run that writes
  // no Reg30 leaves them as they were.
  int QtdReg30 = 0;
  double ValReg30 = 0;

 private:
  void GerarRps();
  void GerarReg20Item();
  void GerarReg30();
};

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_PNFS_NFSE_W_CONAM_H_
