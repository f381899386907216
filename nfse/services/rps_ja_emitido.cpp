/*
 * Recognises provider answers that refuse an RPS because the municipality already made it an
 * invoice, and reads that invoice's number from them. A table maps sets of providers to the answer
 * code they use for this case, with kAbrasf passed to LinhaDoProvedor as the fallback row; an
 * empty code marks layouts where no code is matched. MensagemRpsJaEmitido finds the message first,
 * then NotaDoRpsJaEmitido takes the number from its key or, for rows that allow it, from the end
 * of its text. DizRpsJaEmitido tests an operation's composed message for the same warning.
 */
#include "nfse/services/rps_ja_emitido.h"

#include <string>
#include <string_view>

#include "nfse/model/conjunto_provedores.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

using P = TnfseProvedor;

// The code of each layout's "RPS already an invoice" answer.
struct CodigoJaEmitido {
  ConjuntoProvedores provedores;
  std::string_view codigo;
  // The description ends with the invoice's number ("RPS ja convertido em
  // NFS-e 9001").
  bool numero_no_texto;
};
constexpr CodigoJaEmitido kCodigos[] = {
    {{P::proSP, P::proNotaBlu}, "1305", true},
    {{P::proIPM}, "00220", false},
    // Layouts of their own, whose codes mean other things.
    {{P::proIssDSF, P::proCTA, P::proEquiplano, P::proInfisc, P::proInfiscv11, P::proEL,
      P::proNFSeBrasil, P::proGoverna, P::proCONAM, P::proSMARAPD, P::proGiap,
      P::proAssessorPublico},
     "",
     false},
};
// ABRASF's "RPS ja informado".
constexpr CodigoJaEmitido kAbrasf{{}, "E10", false};

bool EhDigito(char c) { return c >= '0' && c <= '9'; }

// The number that ends `texto` ("... NFS-e 9001." gives "9001").
std::string NumeroFinal(std::string_view texto) {
  size_t fim = texto.size();
  while (fim > 0 && !EhDigito(texto[fim - 1]) && texto[fim - 1] != ' ') --fim;
  size_t inicio = fim;
  while (inicio > 0 && EhDigito(texto[inicio - 1])) --inicio;
  // No digits, or digits glued to a non-space ("NFS-e9001": 'e' precedes them), give an empty
  // result.
  if (inicio == fim || (inicio > 0 && texto[inicio - 1] != ' ')) return {};
  return std::string(texto.substr(inicio, fim - inicio));
}

}  // namespace

const TMsgRetornoItem* MensagemRpsJaEmitido(TnfseProvedor provedor,
                                            const TMsgRetornoColecao& mensagens) {
  const CodigoJaEmitido& linha = LinhaDoProvedor(kCodigos, provedor, kAbrasf);
  // Layouts with an empty code never report the case, whatever their messages hold.
  if (linha.codigo.empty()) return nullptr;
  for (int i = 0; i < mensagens.Count(); ++i)
    if (SameText(Trim(mensagens[i].Codigo), linha.codigo)) return &mensagens[i];
  return nullptr;
}

std::string NotaDoRpsJaEmitido(TnfseProvedor provedor, const TMsgRetornoItem& mensagem) {
  const std::string chave = Trim(mensagem.ChaveNFeRPS.Numero);
  if (!chave.empty()) return chave;
  // The key's number wins over the text; the ABRASF fallback row never reads the text.
  if (!LinhaDoProvedor(kCodigos, provedor, kAbrasf).numero_no_texto) return {};
  return NumeroFinal(Trim(mensagem.Mensagem));
}

bool DizRpsJaEmitido(const std::string& mensagem) {
  const size_t aviso = mensagem.find(kRpsJaEmitidoAviso);
  if (aviso == std::string::npos) return false;
  const size_t inicio = mensagem.find("RPS");
  // The text must open with one of the two phrasings, its first "RPS" and then " já é uma nota na
  // prefeitura" must both come before the warning, and no line break may come earlier. When breaks
  // were turned into "-", find_first_of gives npos, which is greater than any position.
  return (mensagem.starts_with("O RPS ") || mensagem.starts_with("Um RPS do lote")) &&
         inicio < aviso && mensagem.find(" já é uma nota na prefeitura", inicio) < aviso &&
         mensagem.find_first_of("\r\n") > aviso;
}

}  // namespace vorn
