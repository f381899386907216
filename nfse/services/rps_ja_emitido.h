#ifndef VORN_NFSE_SERVICES_RPS_JA_EMITIDO_H_
#define VORN_NFSE_SERVICES_RPS_JA_EMITIDO_H_

#include <string>

#include "nfse/model/pnfs_enumerados.h"
#include "nfse/readers/pnfs_ret_mensagem.h"

namespace vorn {

// An answer that refuses an RPS because the municipality already made it an
// invoice is no refusal: an office that reads one and sends the RPS again
// under a new number issues a second invoice for the same service.

// The first message of `mensagens` by which `provedor` says that an RPS is
// already an invoice; null when none says so.
const TMsgRetornoItem* MensagemRpsJaEmitido(TnfseProvedor provedor,
                                            const TMsgRetornoColecao& mensagens);

// The invoice's number such a message gives; empty when it gives none.
std::string NotaDoRpsJaEmitido(TnfseProvedor provedor, const TMsgRetornoItem& mensagem);

}  // namespace vorn

#endif  // VORN_NFSE_SERVICES_RPS_JA_EMITIDO_H_
