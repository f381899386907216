#ifndef VORN_APP_WINDOWS_OPERACOES_MANUAIS_H_
#define VORN_APP_WINDOWS_OPERACOES_MANUAIS_H_

#include <functional>
#include <optional>
#include <string>

#include "app/aviso_envio.h"
#include "app/configuracao_programa.h"
#include "app/windows/dialogos.h"

class QPlainTextEdit;

namespace vorn {

class TVornNFSe;

// The answer pages of the main window the manual operations write to.
struct TPaginasResposta {
  QPlainTextEdit* MemoResp = nullptr;    // "Respostas"
  QPlainTextEdit* WBResposta = nullptr;  // "XML Resposta", read-only
  QPlainTextEdit* memoRespWS = nullptr;  // "Retorno Completo WS"
  QPlainTextEdit* MemoDados = nullptr;   // "Dados"
};

// The main window's hand-driven operations of the invoice component:
// generate and send sample lots, query, cancel, substitute, print, mail and
// make links. Each asks its inputs through `dialogos`; a cancelled question
// or file dialog ends the handler before any call. Failures raise to the
// caller's standard report; one of a send, a generation, a cancellation or
// a substitution that may have reached the municipality says what may have.
class TOperacoesManuais {
 public:
  // `campos` are the window's settings fields the sample note takes the
  // issuer from; `pasta_programa` is the program's folder.
  TOperacoesManuais(TVornNFSe& nfse, const CamposConfiguracao& campos, std::string pasta_programa,
                    TDialogos& dialogos, TPaginasResposta paginas);

  void btnGerarEnviarLoteClick();
  void btnGerarEnviarNFSeClick();
  void btnGerarLoteRPSClick();
  void btnGerarEnviarSincronoClick();
  void btnConsultarLoteClick();
  void btnConsultarSitLoteClick();
  void btnConsultarNFSeRPSClick();
  void btnConsultarNFSePeriodoClick();
  void btnCancNFSeClick();
  void btnSubsNFSeClick();
  void btnImprimirClick();
  void btnEnviaremailClick();
  void btnLinkNFSeClick();
  // The three links of the window's labels lead nowhere yet: no page is
  // chosen for them, so they open nothing.
  void lblColaboradorClick() {}
  void lblPatrocinadorClick() {}
  void lblDoar1Click() {}

  // Adds one sample note, numbered `NumRps`, to the component's collection
  // and makes `NumLote` the collection's lot. A number that is not one
  // raises.
  void preencheRpsExemplo(const std::string& NumRps, const std::string& NumLote);
  // Saves `memo`'s lines as the program folder's "temp.xml" and shows that
  // file in `visor`.
  void exibeXml(QPlainTextEdit* memo, QPlainTextEdit* visor);

  // The lot maximum of a send; a larger sample lot is refused before its
  // notes are made.
  static constexpr int kMaximoRpsLote = 50;

 private:
  std::optional<std::string> Pergunta(const std::string& titulo, const std::string& pergunta);
  // The chosen file of a file dialog starting in the save folder.
  std::optional<std::string> EscolheArquivo(const std::string& titulo, const std::string& extensao,
                                            const std::string& filtro);
  std::optional<std::string> EscolheNFSe();
  // Asks the RPS and lot numbers and makes the collection that one sample
  // note; the lot number, or empty when a question was cancelled.
  std::optional<std::string> LoteDeUmaNota(const std::string& titulo);
  // Empties the collection and loads the file; a file without a note raises.
  void CarregaArquivo(const std::string& caminho);
  // An operation's cut answer into "Respostas" and the XML page, the whole
  // answer into "Retorno Completo WS".
  void MostraResposta(const std::string& resposta, const std::string& completa);
  // The file into "Respostas" and the XML page.
  void MostraArquivo(const std::string& caminho);
  void AcrescentaDados(const std::string& linha);
  // Runs `chamada`, which changes something at the municipality. A failure
  // that may have reached it names `envio`: a person who reads it as a
  // refusal clicks again and issues the RPS twice.
  void EnviaConferindo(const EnvioEmDuvida& envio, const std::function<void()>& chamada);

  TVornNFSe& FNFSe;
  const CamposConfiguracao& FCampos;
  std::string FPastaPrograma;
  TDialogos& FDialogos;
  TPaginasResposta FPaginas;
};

}  // namespace vorn

#endif  // VORN_APP_WINDOWS_OPERACOES_MANUAIS_H_
