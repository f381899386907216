/*
 * Test double for TConfiguracoesOwner that stands in for the SSL facade: each SSLSet override
 * turns its argument into a "Property=value" string appended to calls, and FazerLog appends each
 * message to log. Tests set cert_cnpj and modelo to choose what the two getters return, and set
 * failing to a property name to make that setter throw EVornDFeException instead of recording.
 * Both Record overloads end in the string one, so the failing check covers enumerations, integers
 * and booleans alike.
 */
#ifndef VORN_TESTS_FRAMEWORK_FAKE_CONFIGURACOES_OWNER_H_
#define VORN_TESTS_FRAMEWORK_FAKE_CONFIGURACOES_OWNER_H_

#include <string>
#include <vector>

#include "framework/vorn_dfe_configuracoes_owner.h"
#include "framework/vorn_dfe_exception.h"
#include "framework/vorn_dfe_ssl.h"

namespace vorn::testing {

// An owner that records every value the tree passes to the facade, as
// "Property=value" (enumerations by ordinal), and every log line.
class RecordingOwner : public TConfiguracoesOwner {
 public:
  // Entries are kept in call order, so a test can check both the values and the order in which the
  // tree pushed them.
  std::vector<std::string> calls;
  std::vector<std::string> log;
  std::string cert_cnpj;
  std::string modelo;
  // A facade setter that raises, by property name.
  std::string failing;

  void SSLSetCryptLib(TSSLCryptLib v) override { Record("SSLCryptLib", Ordinal(v)); }
  void SSLSetHttpLib(TSSLHttpLib v) override { Record("SSLHttpLib", Ordinal(v)); }
  void SSLSetXmlSignLib(TSSLXmlSignLib v) override { Record("SSLXmlSignLib", Ordinal(v)); }
  void SSLSetProxyHost(const std::string& v) override { Record("ProxyHost", v); }
  void SSLSetProxyPort(const std::string& v) override { Record("ProxyPort", v); }
  void SSLSetProxyUser(const std::string& v) override { Record("ProxyUser", v); }
  void SSLSetProxyPass(const std::string& v) override { Record("ProxyPass", v); }
  void SSLSetSSLType(TSSLType v) override { Record("SSLType", Ordinal(v)); }
  void SSLSetTimeOut(int32_t v) override { Record("TimeOut", v); }
  // Booleans are recorded as digits, e.g. "TimeOutPorThread=1" for true and "TimeOutPorThread=0"
  // for false.
  void SSLSetTimeOutPorThread(bool v) override { Record("TimeOutPorThread", v ? 1 : 0); }
  void SSLSetNumeroSerie(const std::string& v) override { Record("NumeroSerie", v); }
  void SSLSetArquivoPFX(const std::string& v) override { Record("ArquivoPFX", v); }
  void SSLSetArquivoCA(const std::string& v) override { Record("ArquivoCA", v); }
  void SSLSetDadosPFX(const Bytes& v) override { Record("DadosPFX", v); }
  void SSLSetSenha(const Bytes& v) override { Record("Senha", v); }
  std::string SSLCertCNPJ() override { return cert_cnpj; }
  std::string GetNomeModeloDFe() override { return modelo; }
  // Tratado is always set to false, so the caller sees every message as not handled by the owner.
  void FazerLog(const std::string& Msg, bool& Tratado) override {
    log.push_back(Msg);
    Tratado = false;
  }

 protected:
  TDFeSSL& SSL() override { return facade_; }  // never reached: every call is recorded

 private:
  void Record(const std::string& name, int v) { Record(name, std::to_string(v)); }
  void Record(const std::string& name, const std::string& v) {
    // The throw comes before push_back, so a failing property never shows up in calls.
    if (name == failing) throw EVornDFeException("falha em " + name);
    calls.push_back(name + "=" + v);
  }

  // Held only so SSL() has an object to return a reference to.
  TDFeSSL facade_;
};

}  // namespace vorn::testing

#endif  // VORN_TESTS_FRAMEWORK_FAKE_CONFIGURACOES_OWNER_H_
