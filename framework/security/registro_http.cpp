/*
 * Binds the three HTTP library selectors to factories in the facade's registry. httpWinINet and
 * httpWinHttp both produce a TDFeHttpWinHttp.
 */
#include "framework/security/registro_http.h"

#include "framework/security/vorn_dfe_http_indy.h"
#include "framework/security/vorn_dfe_http_win_http.h"
#include "framework/vorn_dfe_ssl_classes.h"

namespace vorn {

void RegistrarBibliotecasHttp() {
  RegistrarClasseHttp(TSSLHttpLib::httpWinINet, &CriarInstancia<TDFeSSLHttpClass, TDFeHttpWinHttp>);
  RegistrarClasseHttp(TSSLHttpLib::httpWinHttp, &CriarInstancia<TDFeSSLHttpClass, TDFeHttpWinHttp>);
  RegistrarClasseHttp(TSSLHttpLib::httpIndy, &CriarInstancia<TDFeSSLHttpClass, TDFeHttpIndy>);
}

}  // namespace vorn
