#ifndef VORN_NFSE_WRITERS_PNFS_NFSE_W_SP_H_
#define VORN_NFSE_WRITERS_PNFS_NFSE_W_SP_H_

#include <string>

#include "nfse/model/pnfs_nfse.h"
#include "nfse/writers/pnfs_nfse_w_class.h"

namespace vorn {

// Writes one RPS in the SP layout: a plain RPS element whose first child
// carries the signature the workflow put in TNFSe.Assinatura beforehand.
// Amounts are written with decimal suppression, so whole amounts carry no
// decimals.
class TNFSeW_SP : public TNFSeWClass {
 public:
  explicit TNFSeW_SP(TNFSeW* owner) : TNFSeWClass(owner) {}

  const char* ClassName() const override { return "TNFSeW_SP"; }
  // What it reads of a note for `provedor`.
  static LeituraLeiaute Leitura(TnfseProvedor provedor);
  std::string ObterNomeArquivo() override;
  bool GerarXml() override;

 private:
  void GerarRPS();
  void GerarChaveRPS();
  void GerarIdentificacaoRPS();
  void GerarValores();
  void GerarTomador();
  void GerarIntermediarioServico();
  void GerarDiscriminacao();
  void GerarConstrucaoCivil();
};

// The fixed-width text that the workflow signs for an SP RPS before the XML
// is written: 86 characters, 102 with an intermediary identified by a CPF or
// CNPJ, one fewer for each ISS that is neither withheld nor normal.
std::string TextoAssinaturaSP(const TNFSe& nfse);

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_PNFS_NFSE_W_SP_H_
