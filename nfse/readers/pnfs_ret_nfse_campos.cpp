/*
 * Copies a read invoice into the merge target: each listed field by plain assignment through the
 * shared visitor, then appends every payment parcel.
 */
#include "nfse/readers/pnfs_ret_nfse_campos.h"

namespace vorn {

void CopiarNotaLida(const TNFSe& lida, TNFSe& item) {
  VisitarCamposCopiados(lida, item, [](const char*, const auto& de, auto& para) { para = de; });
  for (const TParcelasCollectionItem& parcela : lida.CondicaoPagamento.Parcelas) {
    TParcelasCollectionItem& nova = item.CondicaoPagamento.Parcelas.New();
    nova.Parcela = parcela.Parcela;
    nova.DataVencimento = parcela.DataVencimento;
    nova.Valor = parcela.Valor;
  }
}

}  // namespace vorn
