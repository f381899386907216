#include "nfse/services/cancelamento_confirmado.h"

#include <string_view>
#include <vector>

#include "nfse/readers/pnfs_ret_nfse.h"
#include "nfse/services/mescla_nfse.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

// The codes with which a municipality refuses to cancel an invoice already
// cancelled: ABRASF's "Nfse ja cancelada", IPM's.
constexpr std::string_view kCodigosNotaJaCancelada[] = {"E79", "00183"};

bool Cancelada(const TNFSe& nfse) {
  return nfse.Cancelada == TnfseSimNao::snSim || nfse.Status == TnfseStatusRPS::srCancelado;
}

}  // namespace

std::string CancelamentoNaoMostrado(const TListaNFSe& lista, const std::string& numero) {
  std::vector<std::string> notas;
  for (int i = 0; i < lista.CompNFSe.Count(); ++i) {
    const TNFSe& nfse = lista.CompNFSe[i].NFSe;
    // An invoice without its number proves nothing of any invoice.
    if (Trim(nfse.Numero).empty()) continue;
    if (MesmoNumero(nfse.Numero, numero) && Cancelada(nfse)) return "";
    const std::string& rps = nfse.IdentificacaoRps.Numero;
    notas.push_back("a nota " + Trim(nfse.Numero) + (rps.empty() ? "" : " (RPS " + rps + ")") +
                    (Cancelada(nfse) ? " cancelada" : " sem cancelamento"));
  }
  if (notas.empty()) return "nenhuma nota";
  std::string texto = notas.front();
  for (size_t i = 1; i < notas.size(); ++i)
    texto += (i + 1 == notas.size() ? " e " : ", ") + notas[i];
  return texto;
}

std::string MensagemDeNotaJaCancelada(const TMsgRetornoColecao& mensagens) {
  for (int i = 0; i < mensagens.Count(); ++i) {
    const TMsgRetornoItem& m = mensagens[i];
    const std::string codigo = Trim(m.Codigo);
    for (std::string_view c : kCodigosNotaJaCancelada) {
      if (codigo != c) continue;
      // IPM's text starts with its code.
      const std::string texto = Trim(m.Mensagem);
      return texto.starts_with(codigo) ? texto : codigo + " - " + texto;
    }
  }
  return "";
}

}  // namespace vorn
