#ifndef VORN_FRAMEWORK_VORN_DFE_H_
#define VORN_FRAMEWORK_VORN_DFE_H_

#include <exception>
#include <functional>
#include <istream>
#include <memory>
#include <string>

#include "framework/pcn_conversao.h"
#include "framework/vorn_dfe_configuracoes.h"
#include "framework/vorn_dfe_configuracoes_owner.h"
#include "framework/vorn_dfe_ssl.h"
#include "framework/vorn_integrador.h"
#include "platform/base/component.h"
#include "platform/base/files.h"
#include "platform/base/ini_file.h"
#include "platform/base/string_list.h"
#include "platform/mail/vorn_mail.h"

namespace vorn {

class TVornDFe;

// Replaces the HTTP transport: posts `Dados` and writes the answer into
// `Resposta`; a non-zero `InternalErrorCode` marks the attempt as failed.
using TVornDFeOnTransmit =
    std::function<void(const std::string& Dados, const std::string& URL,
                       const std::string& SoapAction, const std::string& MimeType,
                       std::string& Resposta, int& HTTPResultCode, int& InternalErrorCode)>;
// Decides about a failed transmission: retry, or take the failure as handled.
using TVornDFeOnTransmitError = std::function<void(
    int HttpError, int InternalError, const std::string& URL, const std::string& DadosEnviados,
    const std::string& SoapAction, bool& Retentar, bool& Tratado)>;
// One log line; setting `Tratado` turns a reported failure into a False result.
using TVornGravarLog = std::function<void(const std::string& ALogLine, bool& Tratado)>;
using TNotifyEvent = std::function<void(TVornDFe& Sender)>;
// Takes a save whose folder does not answer (a share away) instead of
// failing it: the full path, the bytes as they would be written, the file's
// mode, the system's reason, and the partial temporary file the failed
// write left there (empty when none). True when taken: whoever took it
// writes it once the folder answers, and removes that temporary file.
using TVornDFeGravacaoAdiada =
    std::function<bool(const std::string& Caminho, const std::string& Dados, FileMode Modo,
                       const std::string& Motivo, const std::string& Temporario)>;
// What a save came to: written; taken by GravacaoAdiada, to be written
// later; or failed, the failure taken as handled by the log.
enum class TGravacao { gvNaoGravado, gvGravado, gvAdiado };

// Base of every document component: owns the configuration tree and the
// certificate, signature and transport facade, links to a mail and a fiscal
// integrator component, and is the one place where failures are logged and
// raised, documents are written to disk, schemas are found and services are
// looked up in the services INI.
//
// Built in two steps so that a descendant's configuration factory and
// namespace take part: create with Criar (a descendant offers its own
// through Construir and names TVornDFe its friend).
class TVornDFe : public TVornComponent, public TConfiguracoesOwner {
 public:
  static std::unique_ptr<TVornDFe> Criar() { return Construir<TVornDFe>(); }
  ~TVornDFe() override;

  const char* ClassName() const override { return "TVornDFe"; }

  TDFeSSL& SSL() override { return *FSSL; }
  TConfiguracoes& Configuracoes() const { return *FPConfiguracoes; }

  TVornMail* MAIL() const { return FMAIL; }
  void SetMAIL(TVornMail* AValue);
  TVornIntegrador* Integrador() const { return FIntegrador; }
  void SetIntegrador(TVornIntegrador* AValue);

  TVornDFeOnTransmit OnTransmit;
  TVornDFeOnTransmitError OnTransmitError;
  TNotifyEvent OnStatusChange;
  TVornGravarLog OnGerarLog;
  // Gravar hands over a save it could not make for want of an answer from
  // its folder (or the nearest parent there): EIO, ENOTCONN, ESTALE... A
  // refusal (permission, a read-only or full disk) fails as ever.
  TVornDFeGravacaoAdiada GravacaoAdiada;
  // Lives in the facade.
  const TDFeSSLAntesDeAssinar& OnAntesDeAssinar() const { return FSSL->AntesDeAssinar(); }
  void SetOnAntesDeAssinar(TDFeSSLAntesDeAssinar v) { FSSL->SetAntesDeAssinar(std::move(v)); }

  // `Tratado` becomes false; a non-empty message goes to OnGerarLog.
  void FazerLog(const std::string& Msg, bool& Tratado) override;
  // Logs "ERRO: " + the text (Msg, then CR LF and E's message when given)
  // and raises EVornDFeException with the text, unless the log handler set
  // `Tratado`, in which case it returns.
  void GerarException(const std::string& Msg, const std::exception* E = nullptr);
  // The same, raising EVornDFeEnvioIncerto: the request may have been acted
  // on.
  void GerarEnvioIncerto(const std::string& Msg);
  // Logs and raises EVornDFeCancelamentoAceito.
  void GerarCancelamentoAceito(const std::string& Msg);
  // Logs and raises EVornDFeNotaJaCancelada.
  void GerarNotaJaCancelada(const std::string& Msg);

  // Writes XML text to a file, 0600 when `somente_dono`, else with the
  // permissions the system gives a new file (the umask), replacing or not.
  // The folder comes from the name, else `aPath`, else PathSalvar, and the
  // file never lands outside it. The text is written as UTF-8 with its
  // declaration. Failures go through GerarException("Erro ao salvar.") and
  // give gvNaoGravado when handled; one GravacaoAdiada took gives gvAdiado.
  TGravacao Gravar(const std::string& NomeArquivo, const std::string& ConteudoXML,
                   const std::string& aPath = "", bool ConteudoEhUTF8 = false,
                   bool somente_dono = false);

  // Sends a message through the linked mail component. Absent lists and
  // stream are null.
  virtual void EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                           const TStringList* sMensagem = nullptr, const TStringList* sCC = nullptr,
                           const TStringList* Anexos = nullptr, std::istream* StreamNFe = nullptr,
                           const std::string& NomeArq = "", const TStringList* sReplyTo = nullptr);

  // --- schemas ---------------------------------------------------------------
  virtual std::string NomeServicoParaNomeSchema(const std::string& NomeServico);
  virtual std::string ExtrairVersaoNomeSchema(const std::string& NomeArquivo);
  virtual std::string NumeroVersaoParaTexto(double Versao);
  virtual double TextoParaNumeroVersao(const std::string& Texto);
  // Full path of the schema file of `Versao`, else of the highest version
  // below it; `Versao` becomes the version found (0: none).
  virtual std::string LocalizarArquivoSchema(const std::string& NomeSchema, double& Versao);

  std::string GetNomeModeloDFe() override { return {}; }
  virtual std::string GetNameSpaceURI() { return {}; }

  // --- services INI ----------------------------------------------------------
  virtual void CarregarIniParams(bool ApenasSeNecessario = true);
  void LerServicoChaveDeParams(const std::string& NomeSessao, const std::string& NomeServico,
                               double& Versao, std::string& URL);
  void LerDeParams(const std::string& NomeSessao, const std::string& NomeServico, double& Versao,
                   std::string& Servico);
  void LerServicoDeParams(const std::string& ModeloDFe, const std::string& UF,
                          TpcnTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                          double& Versao, std::string& URL);
  void LerServicoDeParams(const std::string& ModeloDFe, const std::string& UF,
                          TpcnTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                          double& Versao, std::string& URL, std::string& Servico,
                          std::string& SoapAction);
  virtual double LerVersaoDeParams(const std::string& ModeloDFe, const std::string& UF,
                                   TpcnTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                                   double VersaoBase);
  virtual std::string LerURLDeParams(const std::string& ModeloDFe, const std::string& UF,
                                     TpcnTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                                     double VersaoBase);

  // Clears the mail or integrator link when a component of that class goes.
  void Notification(TVornComponent* AComponent, TOperation Operation) override;

 protected:
  TVornDFe();

  template <class T>
  static std::unique_ptr<T> Construir() {
    std::unique_ptr<T> c(new T());
    static_cast<TVornDFe*>(c.get())->Inicializar();
    return c;
  }

  // The second step of creation: configuration, facade, services INI.
  virtual void Inicializar();
  virtual std::unique_ptr<TConfiguracoes> CriarConfiguracoes();

  std::unique_ptr<TConfiguracoes> FPConfiguracoes;
  std::unique_ptr<TMemIniFile> FPIniParams;
  bool FPIniParamsCarregado = false;
  std::string FPSeparadorVersaoSchema;

 private:
  // Logs "ERRO: " + Texto and raises it unless the log handler took it.
  void Levantar(const std::string& Texto, bool Incerto);

  TVornMail* FMAIL = nullptr;
  TVornIntegrador* FIntegrador = nullptr;
  std::unique_ptr<TDFeSSL> FSSL;
  TStringList FListaDeSchemas;
  std::string FPathSchemas;
};

}  // namespace vorn

#endif  // VORN_FRAMEWORK_VORN_DFE_H_
