#ifndef VORN_NFSE_READERS_PNFS_RET_ENV_LOTE_H_
#define VORN_NFSE_READERS_PNFS_RET_ENV_LOTE_H_

#include <memory>
#include <string>

#include "framework/pcn_leitor.h"
#include "nfse/model/pnfs_enumerados.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/readers/pnfs_ret_mensagem.h"
#include "platform/base/datetime.h"

namespace vorn {

using TMsgRetornoEnvCollectionItem = TMsgRetornoItem;
using TMsgRetornoEnvCollection = TMsgRetornoColecao;
using TChaveNFeRPSCollectionItem = TChaveNFeRPSItem;
using TChaveNFeRPSCollection = TChaveNFeRPSColecao;

// What a lot-receipt answer says: lot, moment of receipt, protocol, the
// provider's success text, keys and messages in reading order.
struct TInfRec {
  std::string NumeroLote;
  TDateTime DataRecebimento;
  std::string Protocolo;
  std::string Sucesso;
  TMsgRetornoEnvCollection MsgRetorno;
  TInformacoesLote InformacoesLote;
  TChaveNFeRPSCollection ListaChaveNFeRPS;
};

// Whether the provider's receipt names the lot by the number the office
// sent (the ABRASF layout echoes it); others name it their own way (SP
// numbers the lot itself).
bool ReciboEcoaNumeroLote(TnfseProvedor provedor);

// Reads the municipality's answer to a lot send. The caller sets
// Leitor().Arquivo (the answer cut out of its envelope) and Provedor, calls
// LerXml once and takes InfRec(). The reader judges nothing: the operation
// decides from the record whether the lot was accepted.
//
// Answers come from outside: no text makes it crash or hang; only a
// conversion error (EConvertError) of the Giap procedure may escape.
class TretEnvLote {
 public:
  TretEnvLote();
  TretEnvLote(const TretEnvLote&) = delete;
  TretEnvLote& operator=(const TretEnvLote&) = delete;

  TLeitor& Leitor() { return *leitor_; }
  TInfRec& InfRec() { return *inf_rec_; }
  TnfseProvedor Provedor = TnfseProvedor::proNenhum;

  // Prepares the answer, reads it with the provider's procedure, then adds a
  // message per SOAP Fault. The result is the procedure's.
  bool LerXml();

  // The reading procedures, one per layout of answer; each catches what a
  // reading raises and returns false (Giap lets it pass).
  bool LerXml_ABRASF();
  bool LerXML_proAssessorPublica();
  bool LerXml_proISSDSF();
  bool LerXml_proCTA();
  bool LerXml_proEquiplano();
  bool LerXML_proFriburgo();
  bool LerXml_proInfisc();
  bool LerXml_proEL();
  bool LerXml_proNFSeBrasil();
  bool LerXml_proGoverna();
  bool LerXml_proCONAM();
  bool LerXml_proSP();
  bool LerXML_proSmarapd();
  bool LerXML_proIPM();
  bool LerXML_proGiap();

 private:
  // The "Cabecalho" of ISSDSF and CTA (level 2) and their literal
  // "Alertas"/"Erros" lists; `descricao_ou_erro` is CTA's fallback to the
  // error's own text when its description is empty.
  void LerCabecalhoDSF();
  void LerListaLiteral(const std::string& lista, const std::string& elemento,
                       bool descricao_ou_erro);
  TChaveNFeRPS& NovaChave();

  std::unique_ptr<TLeitor> leitor_;
  std::unique_ptr<TInfRec> inf_rec_;
};

}  // namespace vorn

#endif  // VORN_NFSE_READERS_PNFS_RET_ENV_LOTE_H_
