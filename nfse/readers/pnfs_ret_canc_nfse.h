#ifndef VORN_NFSE_READERS_PNFS_RET_CANC_NFSE_H_
#define VORN_NFSE_READERS_PNFS_RET_CANC_NFSE_H_

#include <memory>
#include <string>

#include "framework/pcn_leitor.h"
#include "nfse/model/pnfs_enumerados.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/readers/pnfs_ret_mensagem.h"
#include "platform/base/datetime.h"

namespace vorn {

using TMsgRetornoCancCollectionItem = TMsgRetornoItem;
using TMsgRetornoCancCollection = TMsgRetornoColecao;
using TNotasCanceladasCollectionItem = TNotaRetornoItem;
using TNotasCanceladasCollection = TNotaRetornoColecao;

// What a cancellation answer says. The operation counts the cancellation as
// done from `DataHora` (> 0) or `Sucesso`, so a reading sets them only from
// what the answer confirms.
struct TInfCanc {
  TPedidoCancelamento Pedido;
  TDateTime DataHora;
  std::string Confirmacao;
  std::string Sucesso;
  std::string Protocolo;
  std::string MsgCanc;
  TMsgRetornoCancCollection MsgRetorno;
  TNotasCanceladasCollection NotasCanceladas;
  TInformacoesLote InformacoesLote;
};

// Reads the municipality's answer to a cancellation request. The caller
// sets Leitor().Arquivo (the answer cut out of its envelope), Provedor and
// VersaoXML, calls LerXml once and takes InfCanc(); the reader judges
// nothing.
//
// Answers come from outside: no text makes it crash or hang; only a
// conversion error (EConvertError) of the Giap or eGoverneISS procedure may
// escape.
class TretCancNFSe {
 public:
  TretCancNFSe();
  TretCancNFSe(const TretCancNFSe&) = delete;
  TretCancNFSe& operator=(const TretCancNFSe&) = delete;

  TLeitor& Leitor() { return *leitor_; }
  TInfCanc& InfCanc() { return *inf_canc_; }
  TnfseProvedor Provedor = TnfseProvedor::proNenhum;
  // The provider's layout version; no reading depends on it.
  std::string VersaoXML;

  // Prepares the answer and reads it with the provider's procedure, whose
  // result it returns: false when the procedure caught a failure.
  bool LerXml();

  // The ABRASF reading, with its provider branches, then the SOAP Faults.
  bool LerXml_ABRASF();
  bool LerXml_proISSDSF();
  bool LerXML_proEquiplano();
  bool LerXml_proEL();
  bool LerXML_proEGoverneISS();
  bool LerXml_proInfisc();
  bool LerXml_proNFSeBrasil();
  bool LerXml_proCONAM();
  bool LerXml_proGoverna();
  bool LerXml_proSP();
  bool LerXml_proSMARAPD();
  bool LerXml_proGIAP();

 private:
  // The branches of the ABRASF reading.
  void LerAbrasfISSNET();
  void LerAbrasfGINFES();
  void LerAbrasfDSFSJC();
  void LerAbrasfGeral();

  std::unique_ptr<TLeitor> leitor_;
  std::unique_ptr<TInfCanc> inf_canc_;
};

}  // namespace vorn

#endif  // VORN_NFSE_READERS_PNFS_RET_CANC_NFSE_H_
