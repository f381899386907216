#ifndef VORN_NFSE_WRITERS_PNFS_NFSE_W_EQUIPLANO_H_
#define VORN_NFSE_WRITERS_PNFS_NFSE_W_EQUIPLANO_H_

#include <string>

#include "nfse/writers/pnfs_nfse_w_class.h"

namespace vorn {

// Writes one RPS in the Equiplano layout: the root rps with the receipt's
// identification, the taker, the service list, the totals and the federal
// retentions, every tag carrying Prefixo4. An item-list code that has no
// sub-item cannot be written in this layout: GerarXml raises EConvertError
// before any XML is written.
class TNFSeW_Equiplano : public TNFSeWClass {
 public:
  explicit TNFSeW_Equiplano(TNFSeW* owner) : TNFSeWClass(owner) {}

  const char* ClassName() const override { return "TNFSeW_Equiplano"; }
  // What it reads of a note for `provedor`.
  static LeituraLeiaute Leitura(TnfseProvedor provedor);
  std::string ObterNomeArquivo() override;
  bool GerarXml() override;

 private:
  struct ItemLista {
    std::string item;
    std::string subitem;
  };

  void GerarRps(const ItemLista& codigo);
  void GerarIdentificacaoRps();
  void GerarTomador();
  void GerarListaServicos(const ItemLista& codigo);
  void GerarValores();
  ItemLista ItemESubitem() const;
};

}  // namespace vorn

#endif  // VORN_NFSE_WRITERS_PNFS_NFSE_W_EQUIPLANO_H_
