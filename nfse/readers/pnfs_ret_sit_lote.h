#ifndef VORN_NFSE_READERS_PNFS_RET_SIT_LOTE_H_
#define VORN_NFSE_READERS_PNFS_RET_SIT_LOTE_H_

#include <memory>
#include <string>

#include "framework/pcn_leitor.h"
#include "nfse/model/pnfs_enumerados.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/readers/pnfs_ret_mensagem.h"

namespace vorn {

using TMsgRetornoSitCollectionItem = TMsgRetornoItem;
using TMsgRetornoSitCollection = TMsgRetornoColecao;

// What a lot-situation answer says. `Situacao` follows the ABRASF codes
// ("1" not received, "2" not processed yet, "3" processed with errors, "4"
// processed) where the layout's procedure maps them; "Erro" after an ABRASF
// message or Fault; Equiplano and EL pass their own codes through.
// The message list owns its items, so the record cannot be copied.
struct TInfSit {
  std::string NumeroLote;
  std::string Situacao;
  std::string Sucesso;
  TMsgRetornoSitCollection MsgRetorno;
  TInformacoesLote InformacoesLote;
};

// Reads the municipality's answer to a lot-situation query. The caller sets
// Leitor().Arquivo (the answer cut out of its envelope) and Provedor, calls
// LerXml once and takes InfSit(); the query decides from the code whether to
// ask again.
//
// Answers come from outside: no text makes it crash, hang or raise.
class TretSitLote {
 public:
  TretSitLote();
  TretSitLote(const TretSitLote&) = delete;
  TretSitLote& operator=(const TretSitLote&) = delete;

  TLeitor& Leitor() { return *leitor_; }
  TInfSit& InfSit() { return *inf_sit_; }
  TnfseProvedor Provedor = TnfseProvedor::proNenhum;

  // Prepares the answer and reads it with the provider's procedure, whose
  // result it returns: false when the procedure caught a failure or has
  // nothing to read.
  bool LerXml();

  bool LerXml_ABRASF();
  bool LerXml_proCONAM();
  bool LerXML_proEquiplano();
  bool LerXML_proEL();
  bool LerXML_proInfisc();
  bool LerXml_proSP();
  // These providers' answers are not read.
  bool LerXml_proISSDSF();
  bool LerXml_proNFSeBrasil();
  bool LerXML_proAssessorPublico();

 private:
  std::unique_ptr<TLeitor> leitor_;
  std::unique_ptr<TInfSit> inf_sit_;
};

}  // namespace vorn

#endif  // VORN_NFSE_READERS_PNFS_RET_SIT_LOTE_H_
