#ifndef VORN_FRAMEWORK_VORN_DFE_WEB_SERVICE_H_
#define VORN_FRAMEWORK_VORN_DFE_WEB_SERVICE_H_

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/pcn_gerador.h"

namespace vorn {

class TConfiguracoes;
class TVornDFe;

// Shows a message to the user (a modal box in the program's windows). The
// windows install it; while none is installed nothing is shown.
using TExibirMensagem = std::function<void(const std::string& Msg)>;
void DefinirExibirMensagem(TExibirMensagem exibir);

// One web-service exchange: prepare URL, service and action, build the
// request body, wrap it in the SOAP envelope, save the request, transmit,
// read the answer, save the answer, finish. Executar runs the steps in that
// order; operation classes override the steps.
//
// Built in two steps because creation runs the virtual Clear: create with
// Criar (an operation class offers its own through Construir and names
// TDFeWebService its friend).
class TDFeWebService {
 public:
  static std::unique_ptr<TDFeWebService> Criar(TVornDFe* AOwner) {
    return Construir<TDFeWebService>(AOwner);
  }
  virtual ~TDFeWebService() = default;
  TDFeWebService(const TDFeWebService&) = delete;
  TDFeWebService& operator=(const TDFeWebService&) = delete;

  virtual const char* ClassName() const { return "TDFeWebService"; }

  const std::string& SoapVersion() const { return FPSoapVersion; }
  const std::string& SoapEnvelopeAtributtes() const { return FPSoapEnvelopeAtributtes; }
  const std::string& HeaderElement() const { return FPHeaderElement; }
  const std::string& BodyElement() const { return FPBodyElement; }
  const std::string& CabMsg() const { return FPCabMsg; }
  const std::string& DadosMsg() const { return FPDadosMsg; }
  const std::string& EnvelopeSoap() const { return FPEnvelopeSoap; }
  const std::string& RetornoWS() const { return FPRetornoWS; }
  const std::string& RetWS() const { return FPRetWS; }
  const std::string& Msg() const { return FPMsg; }
  const std::string& URL() const { return FPURL; }
  const std::string& VersaoServico() const { return FPVersaoServico; }
  const std::string& ArqEnv() const { return FPArqEnv; }
  const std::string& ArqResp() const { return FPArqResp; }
  const std::string& Servico() const { return FPServico; }
  const std::string& SoapAction() const { return FPSoapAction; }
  const std::string& MimeType() const { return FPMimeType; }
  // The status of the answer the last transmission got over the facade, as
  // the server sent it; 0 when none came (or another road carried it).
  int StatusRecebido() const { return FPStatusRecebido; }
  // The text of that answer when it was a SOAP Fault refusing the request
  // as it came (Client, Sender); empty otherwise.
  const std::string& RecusaRecebida() const { return FPRecusaRecebida; }
  // The answer that came is no refusal of a request that changes something
  // at the server, which may have acted on it: a failure while that answer
  // is handled (read, copied, saved) leaves the request uncertain. False
  // here; an operation that changes something says.
  virtual bool RespostaSemRecusa() const { return false; }

  // Values that must not reach the saved copies of requests, envelopes and
  // answers (web user and password, secret phrase, access key...). Each
  // whole occurrence, raw, XML-escaped or as the XML writers' text filter
  // writes it, is saved as "***"; what is sent is unchanged.
  void AdicionarSegredo(const std::string& Valor);
  void LimparSegredos() { FPSegredos.clear(); }

  bool TemIntegrador() const;
  // Copies the owner's writer settings into `Opcoes`, and its time-zone
  // setting into the shared one.
  void ConfigurarOpcoesGerador(TGeradorOpcoes& Opcoes) const;

  // Empties the request body and the answers.
  virtual void Clear();
  // The last answer's texts given back once an operation's flow is done:
  // an answer may be as large as the transport takes.
  virtual void LiberarRespostas();
  // Runs one exchange; the answer's verdict, or false after a failure whose
  // log line the handler took.
  virtual bool Executar();

 protected:
  explicit TDFeWebService(TVornDFe* AOwner);

  template <class T, class... Args>
  static std::unique_ptr<T> Construir(Args&&... args) {
    std::unique_ptr<T> ws(new T(std::forward<Args>(args)...));
    static_cast<TDFeWebService*>(ws.get())->Clear();
    return ws;
  }

  virtual void RegistrarMensagem(const std::string& Msg, bool Exibir);
  virtual void LevantarErro(const std::string& Msg, const std::exception* E = nullptr);
  virtual void PrepararServico();
  virtual void DefinirServicoEAction();
  virtual void DefinirURL();
  virtual void DefinirDadosMsg();
  virtual void PrepararIntegrador();
  virtual void MontarEnvelopeSoap();
  virtual void GravarArquivosEnvio();
  virtual void TransmitirEnvelope();
  virtual bool TratarResposta();
  virtual void GravarArquivosResposta();
  virtual void EncerrarServico() {}
  virtual void ExigirResposta();
  virtual std::string ObterEnderecoWsdl();
  virtual void AssinarDadosMsg(const std::string& ConteudoXML, const std::string& docElement,
                               const std::string& infElement, const std::string& MsgErro,
                               const std::string& SignatureNode = "",
                               const std::string& SelectionNamespaces = "",
                               const std::string& IdSignature = "");
  virtual std::string TextoLogResposta() { return {}; }
  virtual std::string TextoLogErro(const std::exception&) { return {}; }
  virtual std::string MontarCabecalhoSoap();
  virtual std::string GerarVersaoDadosSoap();
  virtual std::string MontarUFSoap();
  virtual std::string PrefixoArquivos();
  // What the answer's copies hold: the part read, and the whole answer.
  virtual std::string CopiaDaResposta() const { return FPRetWS; }
  virtual const std::string& CopiaDoEnvelopeDaResposta() const { return FPRetornoWS; }

  // The text as saved: every secret replaced by "***" where it stands as a
  // whole value (no letter or digit glued to either side).
  std::string Redigir(const std::string& Texto) const;
  // Each form a secret may take in a saved text, longest first.
  std::vector<std::string> FormasDosSegredos() const;

  std::string FPSoapVersion;
  std::string FPSoapEnvelopeAtributtes;
  std::string FPHeaderElement;
  std::string FPBodyElement;
  std::string FPCabMsg;
  std::string FPDadosMsg;
  std::string FPEnvelopeSoap;
  std::string FPRetornoWS;
  std::string FPRetWS;
  std::string FPMsg;
  std::string FPURL;
  std::string FPVersaoServico;
  TConfiguracoes* FPConfiguracoes = nullptr;
  TVornDFe* FPDFeOwner = nullptr;
  std::string FPArqEnv;
  std::string FPArqResp;
  std::string FPServico;
  std::string FPSoapAction;
  std::string FPMimeType;
  std::vector<std::string> FPSegredos;
  int FPStatusRecebido = 0;
  std::string FPRecusaRecebida;

 private:
  // The owner; raises when there is none.
  TVornDFe& Dono() const;
  // LevantarErro for a failure of the exchange; one that came after the
  // answer (`Respondido`) as one that may have been acted on, when the
  // answer is no refusal.
  void LevantarFalha(const std::exception& E, bool Respondido);

  void GravarCopia(const std::string& NomeArquivo, const std::string& Conteudo, bool EhUTF8);
};

}  // namespace vorn

#endif  // VORN_FRAMEWORK_VORN_DFE_WEB_SERVICE_H_
