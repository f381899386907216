/*
 * Reads substitution answers. LerXml prepares the text while keeping xml:lang, then sends the
 * listed providers to a stub that records the raw answer as a message and fails, and all others to
 * the ABRASF reading. That reading records whether the SubstituirNfseResposta root was present,
 * collects the root's messages, then reads Faults.
 */
#include "nfse/readers/pnfs_ret_subs_nfse.h"

#include "nfse/model/conjunto_provedores.h"
#include "nfse/readers/pnfs_ret_estruturas.h"
#include "nfse/readers/pnfs_ret_preparacao.h"

namespace vorn {

namespace {

using P = TnfseProvedor;

constexpr ConjuntoProvedores kProvedoresSemLeitura = {
    P::proIssDSF, P::proEquiplano, P::proEL, P::proInfisc, P::proInfiscv11, P::proNFSeBrasil,
};

}  // namespace

TretSubsNFSe::TretSubsNFSe()
    : leitor_(std::make_unique<TLeitor>()),
      mensagens_(std::make_unique<TMsgRetornoSubsCollection>()),
      notas_(std::make_unique<TNotaSubstituidoraCollection>()) {}

bool TretSubsNFSe::LerXml() {
  PrepararLeitor(Leitor(), Provedor, /*remover_xml_lang=*/false);
  return kProvedoresSemLeitura.Contem(Provedor) ? LerXml_SemLeitura() : LerXml_ABRASF();
}

bool TretSubsNFSe::LerXml_ABRASF() {
  TLeitor& leitor = Leitor();
  // Reset before reading, so a failure inside leaves false rather than an earlier reading's value.
  resposta_encontrada_ = false;
  const bool resultado = LerProtegido([&] {
    resposta_encontrada_ = !leitor.rExtrai(1, "SubstituirNfseResposta").empty();
    if (resposta_encontrada_) LerMensagensDaRaizAbrasf(leitor, MsgRetorno());
    return true;
  });
  // Faults are read outside the guarded block, so they are collected even when the root reading
  // failed.
  LerFaults(leitor, MsgRetorno(), FormaFault::kSimples);
  return resultado;
}

// Without a reading nothing would show that the substitution was refused,
// and the operation would report it as done.
bool TretSubsNFSe::LerXml_SemLeitura() {
  AdicionarMensagem(MsgRetorno(), "", "Resposta do provedor não lida", Leitor().Arquivo());
  return false;
}

}  // namespace vorn
