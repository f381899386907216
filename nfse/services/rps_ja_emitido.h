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

// The end of the first line of an operation's message that says, as the
// municipality does, that an RPS of its lot is already an invoice.
inline constexpr char kRpsJaEmitidoAviso[] =
    ": consulte a nota na prefeitura antes de enviar o RPS de novo";

// Whether an operation's message `mensagem` begins by saying so (its line
// breaks as they are, or already turned into "-").
bool DizRpsJaEmitido(const std::string& mensagem);

}  // namespace vorn

#endif  // VORN_NFSE_SERVICES_RPS_JA_EMITIDO_H_
