#ifndef VORN_NFSE_SERVICES_VORN_NFSE_FLUXO_H_
#define VORN_NFSE_SERVICES_VORN_NFSE_FLUXO_H_

#include <memory>
#include <string>

#include "nfse/readers/pnfs_ret_mensagem.h"
#include "nfse/services/pnfs_nfse_cancelar.h"
#include "nfse/services/pnfs_nfse_consultas.h"
#include "nfse/services/pnfs_nfse_envios.h"
#include "nfse/services/vorn_nfse_web_services.h"
#include "platform/base/datetime.h"

namespace vorn {

class TNotasFiscais;
class TVornNFSe;

// One object of every web-service operation, kept for the invoice
// component's life, and the flows that chain them: a sent lot is followed
// up by the queries its provider's layout version calls for, with waits and
// a bounded number of repetitions; a cancellation is followed by a query of
// the invoice.
//
// Every method runs its operations, raises the failing operation's message
// (never an empty one) and gives the result; when the component's log
// handler takes the message, the flow goes on with false. The operations
// keep their inputs between calls. Waits go through the process-wide
// Sleep().
class TWebServices {
 public:
  TWebServices(TVornNFSe& AOwner, TNotasFiscais& ANotasFiscais);
  ~TWebServices();
  TWebServices(const TWebServices&) = delete;
  TWebServices& operator=(const TWebServices&) = delete;

  TVornNFSe& VornNFSe() const { return FVornNFSe; }
  TNFSeGerarLoteRPS& GerarLoteRPS() const { return *FGerarLoteRPS; }
  TNFSeEnviarLoteRPS& EnviarLoteRPS() const { return *FEnviarLoteRPS; }
  TNFSeTesteEnvioLoteRPS& TesteEnvioLoteRPS() const { return *FTesteEnvioLoteRPS; }
  TNFSeEnviarSincrono& EnviarSincrono() const { return *FEnviarSincrono; }
  TNFSeGerarNFSe& GerarNFSe() const { return *FGerarNFSe; }
  TNFSeConsultarSituacaoLoteRPS& ConsSitLoteRPS() const { return *FConsSitLoteRPS; }
  TNFSeConsultarLoteRPS& ConsLote() const { return *FConsLote; }
  TNFSeConsultarNFSeRPS& ConsNFSeRps() const { return *FConsNFSeRps; }
  TNFSeConsultarNFSe& ConsNFSe() const { return *FConsNFSe; }
  TNFSeCancelarNFSe& CancNFSe() const { return *FCancNFSe; }
  TNFSeSubstituirNFSe& SubNFSe() const { return *FSubNFSe; }
  TNFSeAbrirSessao& AbrirSessao() const { return *FAbrirSessao; }
  TNFSeFecharSessao& FecharSessao() const { return *FFecharSessao; }
  TNFSeEnvioWebService& EnvioWebService() const { return *FEnvioWebService; }
  // Every operation's last answer texts given back (a send's flow is done).
  void LiberarRespostas();

  bool GeraLote(const std::string& ALote, int AqMaxRps, bool ASincrono);
  bool GeraLote(int ALote, int AqMaxRps, bool ASincrono);
  // Sends the lot (inside an EL session) and, when the configuration asks
  // for it, follows it up until the invoices come back.
  bool Envia(const std::string& ALote);
  bool Envia(int ALote);
  // The test send, followed by at most one query of each kind, unwaited.
  bool TestaEnvio(const std::string& ALote);
  // The synchronous send; followed up like Envia when no invoice came back.
  bool EnviaSincrono(const std::string& ALote);
  bool EnviaSincrono(int ALote);
  bool Gera(int ARps, int ALote);
  bool ConsultaSituacao(const std::string& AProtocolo, const std::string& ANumLote);
  bool ConsultaLoteRps(const std::string& ANumLote, const std::string& AProtocolo);
  bool ConsultaNFSeporRps(const std::string& ANumero, const std::string& ASerie,
                          const std::string& ATipo, const std::string& ANumLote);
  bool ConsultaNFSe(TDateTime ADataInicial, TDateTime ADataFinal, const std::string& NumeroNFSe,
                    int APagina, const std::string& ACNPJTomador, const std::string& AIMTomador,
                    const std::string& ANomeInter, const std::string& ACNPJInter,
                    const std::string& AIMInter, const std::string& ASerie);
  // The cancellation, then (by provider) a query of the invoice that merges
  // its new state into the notes. Once the cancellation was accepted, a
  // failed query, or one that does not show the invoice cancelled, says so;
  // a refusal of an invoice already cancelled says that it is.
  bool CancelaNFSe(const std::string& ACodigoCancelamento, const std::string& ANumeroNFSe,
                   const std::string& AMotivoCancelamento, const std::string& ANumLote);
  bool SubstituiNFSe(const std::string& ACodigoCancelamento, const std::string& ANumeroNFSe,
                     const std::string& AMotivoCancelamento);
  // IPM's cancellation: the first note generated again, flagged as
  // cancelled. Done, and the note confirmed, only when the answer shows
  // invoice ANumeroNFSe cancelled.
  bool CancelaGerando(int ARps, int ALote, const std::string& ANumeroNFSe);

 private:
  // Runs the operation; raises its message when it fails.
  bool Executar(TNFSeWebService& Operacao);
  // The failed operation's message, or a text naming the operation and the
  // provider when the provider gave none; `Incerto` when the municipality
  // may have acted on the request all the same.
  std::string MensagemDoErro(TNFSeWebService& Operacao, bool& Incerto) const;
  // Raises MensagemDoErro, as one that may have reached the municipality
  // when it is so.
  void LevantarErro(TNFSeWebService& Operacao);
  // Runs the query that follows an accepted cancellation: true only when it
  // shows the invoice cancelled. Its failure raises a plain failure that
  // says the cancellation was accepted (with its date when the answer gave
  // one) and what the query said; an answer that shows the invoice not
  // cancelled, or other invoices, says what it showed, in doubt.
  bool ConfirmarCancelamento(TNFSeWebService& Consulta);
  // A cancellation the operation refused: said as the invoice already
  // cancelled when the answer's messages say so, else the operation's
  // message.
  void RecusarCancelamento(TNFSeWebService& Operacao, const TMsgRetornoColecao* Mensagens,
                           const std::string& Numero);
  // "O cancelamento da nota N foi aceito pela prefeitura", with its date
  // when the answer gave one.
  static std::string Aceito(const std::string& Numero, TDateTime Quando);
  // Raises the accepted cancellation of invoice Numero whose confirmation
  // (`Onde`) showed `Mostrado` instead: it is in doubt.
  void NaoConfirmado(const std::string& Numero, TDateTime Quando, const std::string& Onde,
                     const std::string& Mostrado);
  // Waits, then queries the lot; with Repetir again while the lot is not
  // processed, at most Tentativas more times. The status ends idle.
  bool ConsultarLoteAposEspera(bool Repetir);
  // Hands the sent lot's protocol and number to the two queries.
  void PrepararConsultas(const std::string& Protocolo, const std::string& NumeroLote);

  TVornNFSe& FVornNFSe;
  std::unique_ptr<TNFSeGerarLoteRPS> FGerarLoteRPS;
  std::unique_ptr<TNFSeEnviarLoteRPS> FEnviarLoteRPS;
  std::unique_ptr<TNFSeTesteEnvioLoteRPS> FTesteEnvioLoteRPS;
  std::unique_ptr<TNFSeEnviarSincrono> FEnviarSincrono;
  std::unique_ptr<TNFSeGerarNFSe> FGerarNFSe;
  std::unique_ptr<TNFSeConsultarSituacaoLoteRPS> FConsSitLoteRPS;
  std::unique_ptr<TNFSeConsultarLoteRPS> FConsLote;
  std::unique_ptr<TNFSeConsultarNFSeRPS> FConsNFSeRps;
  std::unique_ptr<TNFSeConsultarNFSe> FConsNFSe;
  std::unique_ptr<TNFSeCancelarNFSe> FCancNFSe;
  std::unique_ptr<TNFSeSubstituirNFSe> FSubNFSe;
  std::unique_ptr<TNFSeAbrirSessao> FAbrirSessao;
  std::unique_ptr<TNFSeFecharSessao> FFecharSessao;
  std::unique_ptr<TNFSeEnvioWebService> FEnvioWebService;
};

}  // namespace vorn

#endif  // VORN_NFSE_SERVICES_VORN_NFSE_FLUXO_H_
