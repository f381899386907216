#ifndef VORN_FRAMEWORK_VORN_DFE_CONFIGURACOES_OWNER_H_
#define VORN_FRAMEWORK_VORN_DFE_CONFIGURACOES_OWNER_H_

#include <cstdint>
#include <string>

#include "framework/vorn_dfe_ssl_types.h"
#include "platform/base/text.h"

namespace vorn {

class TDFeSSL;

// What a configuration tree needs of the document component that owns it:
// the component's certificate, signature and transport facade, which the
// tree keeps in step with its own settings, the model name and the log.
//
// The facade calls land in SSL(); test doubles override them to record.
class TConfiguracoesOwner {
 public:
  virtual ~TConfiguracoesOwner() = default;

  virtual void SSLSetCryptLib(TSSLCryptLib v);
  virtual void SSLSetHttpLib(TSSLHttpLib v);
  virtual void SSLSetXmlSignLib(TSSLXmlSignLib v);
  virtual void SSLSetProxyHost(const std::string& v);
  virtual void SSLSetProxyPort(const std::string& v);
  virtual void SSLSetProxyUser(const std::string& v);
  virtual void SSLSetProxyPass(const std::string& v);
  virtual void SSLSetSSLType(TSSLType v);
  virtual void SSLSetTimeOut(int32_t v);
  virtual void SSLSetTimeOutPorThread(bool v);
  virtual void SSLSetNumeroSerie(const std::string& v);
  virtual void SSLSetArquivoPFX(const std::string& v);
  virtual void SSLSetArquivoCA(const std::string& v);
  virtual void SSLSetDadosPFX(const Bytes& v);
  virtual void SSLSetSenha(const Bytes& v);
  // CNPJ of the certificate in use.
  virtual std::string SSLCertCNPJ();

  // Name of the document model ("NFSe" in the invoice component).
  virtual std::string GetNomeModeloDFe() { return {}; }
  // One log line; the handler may set `Tratado`.
  virtual void FazerLog(const std::string& Msg, bool& Tratado) = 0;

 protected:
  virtual TDFeSSL& SSL() = 0;
};

}  // namespace vorn

#endif  // VORN_FRAMEWORK_VORN_DFE_CONFIGURACOES_OWNER_H_
