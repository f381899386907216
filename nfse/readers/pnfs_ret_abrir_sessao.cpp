/*
 * Reads a session-opening answer. LerXml prepares the reader for the provider, and only for EL
 * does it read the returned hash and messages inside LerProtegido.
 */
#include "nfse/readers/pnfs_ret_abrir_sessao.h"

#include "nfse/readers/pnfs_ret_estruturas.h"
#include "nfse/readers/pnfs_ret_preparacao.h"

namespace vorn {

// Both owned objects exist from construction on, so the accessors never dereference null.
TretAbrirSessao::TretAbrirSessao()
    : leitor_(std::make_unique<TLeitor>()), inf_(std::make_unique<TInfAbrirSessao>()) {}

bool TretAbrirSessao::LerXml() {
  PrepararLeitor(Leitor(), Provedor);
  return Provedor == TnfseProvedor::proEL && LerXML_proEL();
}

bool TretAbrirSessao::LerXML_proEL() {
  return LerProtegido([this] {
    TLeitor& leitor = Leitor();
    InfAbrirSessao().HashIdent = leitor.rCampoStr("return");
    LerMensagensEL(leitor, InfAbrirSessao().MsgRetorno, true);
    return true;
  });
}

}  // namespace vorn
