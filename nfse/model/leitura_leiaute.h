#ifndef VORN_NFSE_MODEL_LEITURA_LEIAUTE_H_
#define VORN_NFSE_MODEL_LEITURA_LEIAUTE_H_

#include <cstdint>
#include <string>

#include "nfse/model/conjunto_provedores.h"
#include "nfse/model/pnfs_enumerados.h"
#include "nfse/model/pnfs_nfse.h"
#include "platform/base/currency.h"

namespace vorn {

enum class UnidadeAliquota : uint8_t { kPercentual, kFracao };

// A rate as the writer takes it from the note and as the RPS states it:
// 5 % is 5 as a percentage and 0.05 as a fraction.
struct AliquotaDoLeiaute {
  UnidadeAliquota na_nota;
  UnidadeAliquota no_rps;
  int casas_no_rps;
};

// What a layout's writer reads of a note, so that whoever fills a note fills
// what the writer reads, in the writer's unit, and refuses a value the RPS
// has no place for instead of sending the invoice without it. One row per
// layout; a provider whose writer branch reads otherwise has its own row.
struct LeituraLeiaute {
  ConjuntoProvedores provedores;  // empty: the layout's row
  TLayOutXML leiaute;
  const char* nome;
  // DataEmissaoRps, the RPS's own issue date, besides DataEmissao.
  bool data_emissao_rps;
  // The rate the RPS states: the note's, or the items' where only the items
  // carry one.
  AliquotaDoLeiaute aliquota;
  // Each item carries the rate, in `aliquota.na_nota`.
  bool aliquota_nos_itens;
  // The item field the writer takes the item's description from; null:
  // Descricao.
  std::string TItemServicoCollectionItem::*descricao_item;
  // The item field the writer takes the item's total from; null: none.
  Currency TItemServicoCollectionItem::*valor_item;
  // Places for Valores.DescontoIncondicionado and Valores.ValorIssRetido.
  bool desconto_incondicionado;
  bool iss_retido;
  // The issuer's municipality, PrestadorServico.Endereco.CodigoMunicipio,
  // which is also where the writer tells whether the service is taxed.
  bool municipio_prestador = false;
  // The retained ISS is the note's ISS under a flag that says so: the RPS
  // has no amount of its own for it.
  bool iss_retido_e_o_iss = false;
};

// The row of `provedor`'s layout; for a provider outside the table, the
// ABRASF row, which reads what the builder has always filled.
const LeituraLeiaute& LeituraDoProvedor(TnfseProvedor provedor);

// The rate `percentual` (5 for 5 %) in `unidade`, to the note's four places.
Currency AliquotaNaUnidade(Currency percentual, UnidadeAliquota unidade);

}  // namespace vorn

#endif  // VORN_NFSE_MODEL_LEITURA_LEIAUTE_H_
