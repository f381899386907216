#ifndef VORN_NFSE_MODEL_LEITURA_LEIAUTE_H_
#define VORN_NFSE_MODEL_LEITURA_LEIAUTE_H_

#include <cstdint>
#include <string>

#include "nfse/model/pnfs_nfse.h"
#include "platform/base/currency.h"

namespace vorn {

enum class UnidadeAliquota : uint8_t { kPercentual, kFracao };

// Where a layout's RPS takes PIS, COFINS, INSS, IR and CSLL from.
enum class LugarRetencoes : uint8_t { kNota, kItens, kNenhum };

// A rate as the writer takes it from the note and as the RPS states it:
// 5 % is 5 as a percentage and 0.05 as a fraction.
struct AliquotaDoLeiaute {
  UnidadeAliquota na_nota = UnidadeAliquota::kPercentual;
  UnidadeAliquota no_rps = UnidadeAliquota::kPercentual;
  int casas_no_rps = 4;
};

// What a writer reads of a note, so that whoever fills a note fills what
// the writer reads, in the writer's unit, and refuses a value the RPS has no
// place for instead of sending the invoice without it. Each writer states
// its own (nfse/writers); what it does not read stays as the note has it.
struct LeituraLeiaute {
  using Item = TItemServicoCollectionItem;

  const char* nome = "";
  // False for a provider whose layout has no writer: nothing can be sent.
  bool escritor = true;
  // DataEmissaoRps, the RPS's own issue date, besides DataEmissao.
  bool data_emissao_rps = false;
  // The rate the RPS states, on the note and on the items where they carry
  // one; `casas_no_rps` holds for both.
  AliquotaDoLeiaute aliquota;
  // Each item carries the rate, in `aliquota.na_nota`.
  bool aliquota_nos_itens = false;
  // The item fields the writer takes the item's description, total,
  // unconditional discount, base and ISS from; null: none. The note's
  // discount goes to the items in their order.
  std::string Item::*descricao_item = nullptr;
  Currency Item::*valor_item = nullptr;
  Currency Item::*desconto_item = nullptr;
  Currency Item::*base_item = nullptr;
  Currency Item::*iss_item = nullptr;
  // The item field the writer takes the item's share of the retained ISS
  // from; null: none.
  Currency Item::*iss_retido_item = nullptr;
  // The federal retentions: the note's, the items' (each item its share), or
  // none (the invoice goes without them).
  LugarRetencoes retencoes = LugarRetencoes::kNota;
  // How many services (the row's receivables) the RPS has places for; 0:
  // any number.
  int servicos = 0;
  // The service field the writer takes the service's description from,
  // besides Discriminacao; null: none.
  std::string TDadosServico::*descricao_servico = nullptr;
  // Places for Valores.DescontoIncondicionado and Valores.ValorIssRetido.
  bool desconto_incondicionado = true;
  bool iss_retido = true;
  // The RPS tells only whether the note's ISS is retained: a retained ISS
  // other than the note's ISS has no place.
  bool iss_retido_so_indicado = false;
  // The issuer's municipality, PrestadorServico.Endereco.CodigoMunicipio,
  // which is also where the writer tells whether the service is taxed.
  bool municipio_prestador = false;
  // The issuer's name, address and phone, PrestadorServico.
  bool dados_prestador = false;
  // A taker without a CPF or CNPJ (a name only, a foreign company).
  bool tomador_sem_documento = true;
};

// The rate `percentual` (5 for 5 %) in `unidade`, to the note's four places.
Currency AliquotaNaUnidade(Currency percentual, UnidadeAliquota unidade);

}  // namespace vorn

#endif  // VORN_NFSE_MODEL_LEITURA_LEIAUTE_H_
