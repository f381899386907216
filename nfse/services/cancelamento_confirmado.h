#ifndef VORN_NFSE_SERVICES_CANCELAMENTO_CONFIRMADO_H_
#define VORN_NFSE_SERVICES_CANCELAMENTO_CONFIRMADO_H_

#include <string>

#include "nfse/readers/pnfs_ret_mensagem.h"

namespace vorn {

struct TListaNFSe;

// What an answer shows of the cancellation of invoice `numero`: empty when
// one of its invoices is that one, cancelled; else what its invoices are
// ("a nota 70001 sem cancelamento", "a nota 79999 (RPS 777777) sem
// cancelamento", "nenhuma nota"). A query that succeeds proves nothing
// more than what it returns.
std::string CancelamentoNaoMostrado(const TListaNFSe& lista, const std::string& numero);

// The message of an answer that refuses a cancellation because the
// invoice is already cancelled, as "código - texto"; empty when there is
// none.
std::string MensagemDeNotaJaCancelada(const TMsgRetornoColecao& mensagens);

}  // namespace vorn

#endif  // VORN_NFSE_SERVICES_CANCELAMENTO_CONFIRMADO_H_
