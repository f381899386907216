#include "app/aviso_envio.h"

#include "nfse/services/rps_ja_emitido.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"

namespace vorn {

namespace {

std::string OQueFoi(const EnvioEmDuvida& e) {
  switch (e.tipo) {
    case EnvioEmDuvida::Tipo::kLote:
      return "o lote " + e.lote + " (RPS " + e.rps + ")";
    case EnvioEmDuvida::Tipo::kGeracao:
      return "o RPS " + e.rps;
    case EnvioEmDuvida::Tipo::kCancelamento:
      return "o cancelamento da nota " + e.nota;
    case EnvioEmDuvida::Tipo::kSubstituicao:
      return "a substituição da nota " + e.nota + " pelo RPS " + e.rps;
  }
  return {};
}

}  // namespace

std::string FalhaDoEnvio(const std::string& erro, const TNotasFiscais& notas,
                         const EnvioEmDuvida& envio, const bool incerto) {
  if (envio.tipo != EnvioEmDuvida::Tipo::kCancelamento && notas.Count() > 0) {
    const NotaFiscal& nota = notas.Items(0);
    // What the caller names (every RPS of a lot) before the first note's.
    const std::string& rps = envio.rps.empty() ? nota.NFSe().IdentificacaoRps.Numero : envio.rps;
    // Issued: trying again would issue it twice.
    if (nota.Confirmada())
      return "A nota " + nota.NFSe().Numero + " (RPS " + rps +
             ") foi autorizada pela prefeitura, mas não pôde ser registrada: " + erro;
    const std::string& lote = envio.lote.empty() ? notas.NumeroLote : envio.lote;
    // Processed with errors: the refusal is certain.
    if (nota.NFSe().Situacao == "3")
      return "O lote " + lote + " foi processado pela prefeitura com erros, e o RPS " + rps +
             " não virou nota: " + erro;
    // The municipality said the RPS is already an invoice: no doubt beside it.
    if (!nota.NFSe().Protocolo.empty() && DizRpsJaEmitido(erro))
      return erro + " - o lote " + lote + " foi recebido pela prefeitura com o protocolo " +
             nota.NFSe().Protocolo;
    if (!nota.NFSe().Protocolo.empty()) {
      return erro + " - o lote " + lote + " foi recebido pela prefeitura com o protocolo " +
             nota.NFSe().Protocolo + ", e o RPS " + rps +
             " pode já ser uma nota: confira na prefeitura antes de " + envio.antes_de;
    }
  }
  if (!incerto) return erro;
  return erro + " - " + OQueFoi(envio) +
         " pode ter chegado à prefeitura: confira na prefeitura se foi processado antes de " +
         envio.antes_de;
}

}  // namespace vorn
