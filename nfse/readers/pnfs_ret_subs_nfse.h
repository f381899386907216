#ifndef VORN_NFSE_READERS_PNFS_RET_SUBS_NFSE_H_
#define VORN_NFSE_READERS_PNFS_RET_SUBS_NFSE_H_

#include <memory>

#include "framework/pcn_leitor.h"
#include "nfse/model/pnfs_enumerados.h"
#include "nfse/readers/pnfs_ret_mensagem.h"

namespace vorn {

using TMsgRetornoSubsCollectionItem = TMsgRetornoItem;
using TMsgRetornoSubsCollection = TMsgRetornoColecao;
using TNotaSubstituidoraCollectionItem = TNotaRetornoItem;
using TNotaSubstituidoraCollection = TNotaRetornoColecao;

// Reads the municipality's answer to a substitution request: its messages.
// The caller sets Leitor().Arquivo (the answer cut out of its envelope) and
// Provedor, calls LerXml once and takes MsgRetorno(); the operation counts
// the substitution as done when the provider's answer came with no message
// text, so an answer that is not read yields a message of its own.
//
// Answers come from outside: no text makes it crash, hang or raise.
class TretSubsNFSe {
 public:
  TretSubsNFSe();
  TretSubsNFSe(const TretSubsNFSe&) = delete;
  TretSubsNFSe& operator=(const TretSubsNFSe&) = delete;

  TLeitor& Leitor() { return *leitor_; }
  TMsgRetornoSubsCollection& MsgRetorno() { return *mensagens_; }
  // Not filled by any reading.
  TNotaSubstituidoraCollection& NotaSubstituidora() { return *notas_; }
  TnfseProvedor Provedor = TnfseProvedor::proNenhum;
  // The last reading found the provider's substitution answer.
  bool RespostaEncontrada() const { return resposta_encontrada_; }

  // Prepares the answer (its xml:lang attributes stay) and reads it: true
  // when the ABRASF reading finished, false when it caught a failure or the
  // provider's answer is not read.
  bool LerXml();

  bool LerXml_ABRASF();
  // The providers whose answer has no reading: one message that holds the
  // answer, and false.
  bool LerXml_SemLeitura();

 private:
  std::unique_ptr<TLeitor> leitor_;
  std::unique_ptr<TMsgRetornoSubsCollection> mensagens_;
  std::unique_ptr<TNotaSubstituidoraCollection> notas_;
  bool resposta_encontrada_ = false;
};

}  // namespace vorn

#endif  // VORN_NFSE_READERS_PNFS_RET_SUBS_NFSE_H_
