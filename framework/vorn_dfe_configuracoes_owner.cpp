/*
 * Default bodies for TConfiguracoesOwner's facade: each setter passes its argument to the setter
 * of the same name on the TDFeSSL that the subclass's SSL() returns, and SSLCertCNPJ returns that
 * object's CertCNPJ(). A subclass that overrides one of these methods takes that call away from
 * SSL().
 */
#include "framework/vorn_dfe_configuracoes_owner.h"

#include "framework/vorn_dfe_ssl.h"

namespace vorn {

void TConfiguracoesOwner::SSLSetCryptLib(TSSLCryptLib v) { SSL().SetSSLCryptLib(v); }
void TConfiguracoesOwner::SSLSetHttpLib(TSSLHttpLib v) { SSL().SetSSLHttpLib(v); }
void TConfiguracoesOwner::SSLSetXmlSignLib(TSSLXmlSignLib v) { SSL().SetSSLXmlSignLib(v); }
void TConfiguracoesOwner::SSLSetProxyHost(const std::string& v) { SSL().SetProxyHost(v); }
void TConfiguracoesOwner::SSLSetProxyPort(const std::string& v) { SSL().SetProxyPort(v); }
void TConfiguracoesOwner::SSLSetProxyUser(const std::string& v) { SSL().SetProxyUser(v); }
void TConfiguracoesOwner::SSLSetProxyPass(const std::string& v) { SSL().SetProxyPass(v); }
void TConfiguracoesOwner::SSLSetSSLType(TSSLType v) { SSL().SetSSLType(v); }
void TConfiguracoesOwner::SSLSetTimeOut(int32_t v) { SSL().SetTimeOut(v); }
void TConfiguracoesOwner::SSLSetTimeOutPorThread(bool v) { SSL().SetTimeOutPorThread(v); }
void TConfiguracoesOwner::SSLSetNumeroSerie(const std::string& v) { SSL().SetNumeroSerie(v); }
void TConfiguracoesOwner::SSLSetArquivoPFX(const std::string& v) { SSL().SetArquivoPFX(v); }
void TConfiguracoesOwner::SSLSetArquivoCA(const std::string& v) { SSL().SetArquivoCA(v); }
void TConfiguracoesOwner::SSLSetDadosPFX(const Bytes& v) { SSL().SetDadosPFX(v); }
void TConfiguracoesOwner::SSLSetSenha(const Bytes& v) { SSL().SetSenha(v); }
// TArquivosConf::GetPath falls back to this when the caller gives no CNPJ.
std::string TConfiguracoesOwner::SSLCertCNPJ() { return SSL().CertCNPJ(); }

}  // namespace vorn
