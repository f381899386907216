#ifndef VORN_NFSE_READERS_PNFS_RET_MENSAGEM_H_
#define VORN_NFSE_READERS_PNFS_RET_MENSAGEM_H_

#include <string>

#include "nfse/model/pnfs_colecao.h"
#include "nfse/model/pnfs_nfse.h"

namespace vorn {

// The records every answer reader fills: one message item and one key item,
// each kept in an owning TColecao. Each reader names them after its own
// answer through aliases, so that all of them share one type and the
// helpers of pnfs_ret_estruturas.h serve every reader.

// One message of a municipality's answer, in reading order.
class TMsgRetornoItem : public TColecaoItem {
 public:
  std::string Codigo;
  std::string Mensagem;
  std::string Correcao;
  // The RPS the message refers to ("Tipo" is trRPS unless read).
  TMsgRetornoIdentificacaoRps IdentificacaoRps;
  // The invoice and RPS keys some layouts attach to a message.
  TChaveNFeRPS ChaveNFeRPS;
  // The municipality's alert beside its result, not a refusal.
  bool Alerta = false;
  // Filled by the lot-situation reader only.
  std::string chvAcessoNFSe;
  std::string sit;
};
using TMsgRetornoColecao = TColecao<TMsgRetornoItem>;

// One invoice and RPS key returned by an answer.
class TChaveNFeRPSItem : public TColecaoItem {
 public:
  TChaveNFeRPS ChaveNFeRPS;
};
using TChaveNFeRPSColecao = TColecao<TChaveNFeRPSItem>;

// One invoice an answer names as cancelled or as the substitute.
class TNotaRetornoItem : public TColecaoItem {
 public:
  std::string NumeroNota;
  std::string CodigoVerficacao;  // spelt so by the callers that read it
  std::string InscricaoMunicipalPrestador;
};
using TNotaRetornoColecao = TColecao<TNotaRetornoItem>;

}  // namespace vorn

#endif  // VORN_NFSE_READERS_PNFS_RET_MENSAGEM_H_
