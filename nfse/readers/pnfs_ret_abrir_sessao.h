#ifndef VORN_NFSE_READERS_PNFS_RET_ABRIR_SESSAO_H_
#define VORN_NFSE_READERS_PNFS_RET_ABRIR_SESSAO_H_

#include <memory>
#include <string>

#include "framework/pcn_leitor.h"
#include "nfse/model/pnfs_enumerados.h"
#include "nfse/readers/pnfs_ret_mensagem.h"

namespace vorn {

using TMsgRetornoAbreSessaoCollectionItem = TMsgRetornoItem;
using TMsgRetornoAbreSessaoCollection = TMsgRetornoColecao;

// The session hash of a session-opening answer, or the messages that
// refused it.
struct TInfAbrirSessao {
  std::string HashIdent;
  TMsgRetornoAbreSessaoCollection MsgRetorno;
};

// Reads the answer to a session-opening request; only EL opens sessions.
// The caller sets Leitor().Arquivo and Provedor, calls LerXml and takes
// InfAbrirSessao(). No answer text makes it crash, hang or raise.
class TretAbrirSessao {
 public:
  TretAbrirSessao();
  TretAbrirSessao(const TretAbrirSessao&) = delete;
  TretAbrirSessao& operator=(const TretAbrirSessao&) = delete;

  TLeitor& Leitor() { return *leitor_; }
  TInfAbrirSessao& InfAbrirSessao() { return *inf_; }
  TnfseProvedor Provedor = TnfseProvedor::proNenhum;

  // False for a provider other than EL and when the reading failed.
  bool LerXml();
  bool LerXML_proEL();

 private:
  std::unique_ptr<TLeitor> leitor_;
  std::unique_ptr<TInfAbrirSessao> inf_;
};

}  // namespace vorn

#endif  // VORN_NFSE_READERS_PNFS_RET_ABRIR_SESSAO_H_
