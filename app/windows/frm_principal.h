#ifndef VORN_APP_WINDOWS_FRM_PRINCIPAL_H_
#define VORN_APP_WINDOWS_FRM_PRINCIPAL_H_

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/configuracao_programa.h"
#include "app/lote_disparos.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;

namespace vorn {

class TdtmBD;
class TDialogos;
class TEscolhaCertificadoQt;
class TFerramentasCertificado;
class TGeralConf;
class TMonitorStatus;
class TOperacoesManuais;
class TPrincipal;
class TVornNFSe;
class TVornNFSeDANFSeFR;

// The main window, which is also the settings window: its fields show the
// settings model, its library lists drive the invoice component at once,
// and its timer runs the batch issuer's passes. Handlers are public so that
// tests and the manual operations can call them as a click would.
class TfrmPrincipal : public QWidget {
 public:
  using Log = std::function<void(const std::string&)>;
  // `dialogos` answers the window's questions (the Qt dialogs when null).
  // `log` gets the pass's lines.
  TfrmPrincipal(TdtmBD& dtmBD, std::string pasta_programa, const ArquivoConfiguracao& arquivo,
                Log log = {}, TDialogos* dialogos = nullptr, QWidget* parent = nullptr);
  ~TfrmPrincipal() override;

  // Lists, first page, settings read and applied, work folders, then the
  // timer. A failure is reported once; folders and timer then stay off.
  void FormCreate();
  // FormCreate then refuses settings that cannot sign or send
  // (ConfiguracaoIncompleta), as the program's start does; a save that
  // writes such settings takes nothing until one puts them right, as with a
  // refused certificate.
  void ExigirConfiguracaoCompleta() { FExigirConfiguracaoCompleta = true; }
  void FormActivate();
  void btnSalvarConfigClick();
  void cbSSLLibChange();
  void cbCryptLibChange();
  void cbHttpLibChange();
  void cbXmlSignLibChange();
  void cbSSLTypeChange();
  void cbCidadesChange();
  void sbtnLogoMarcaClick();
  void sbtnPrestLogoClick();
  void sbtnPathSalvarClick();
  void sbtSchemasClick();
  void sbtArqINIClick();
  // One pass over the trigger folder; the timer is off while it runs.
  void Timer1Timer();
  void VornNFSe1GerarLog(const std::string& Mensagem);

  // The send and cancel operations a pass uses; the component's own unless
  // replaced.
  void DefinirOperacoes(OperacoesNFSe operacoes);
  // Closes the open dialogs and the window, as the close button does, once
  // `parar` is set; a pass then stops after the trigger in hand. A close
  // sets it too: the program stops as on a stop signal. A certificate's
  // opening ends at once then (the window's events pass meanwhile).
  void VigiarParada(std::atomic<bool>& parar);
  bool EmPasse() const { return FEmPasse; }
  // True while a test of the certificate tools waits for its post.
  bool EmTeste() const { return FEmTeste; }
  // 1 once a pass closed the window because the run must end (a lost
  // folder lock); else 0.
  int CodigoSaida() const { return FCodigoSaida; }
  // True while passwords sealed in the settings do not open with the key
  // file: the window opened to have them typed again, and a pass takes
  // nothing until a save or a tick finds them open.
  bool SenhasFechadas() const { return !FSenhasFechadas.empty(); }
  // True while the start's folder checks refuse (a folder of another
  // owner, a sticky folder, the folder the run saves XML into): said in a
  // box, and a pass takes nothing until a tick or a save finds them right.
  bool PastasRecusadas() const { return !FPastasRecusadas.empty(); }
  // True while the settings' certificate cannot be used: said in a box and
  // on the page "Log", and a pass takes nothing until a save names one that
  // can, or a tick finds its file changed into one that can.
  bool CertificadoRecusado() const { return !FCertificadoRecusado.empty(); }
  // Whether the run takes triggers: from creation, or once the passwords
  // opened, while the certificate can be used and the folder checks pass.
  bool Iniciada() const {
    return FIniciada && FCertificadoRecusado.empty() && FPastasRecusadas.empty();
  }

  TPrincipal& Principal() const { return *FPrincipal; }
  TVornNFSe& VornNFSe1() const;
  TVornNFSeDANFSeFR& VornNFSeDANFSeFR1() const { return *FVornNFSeDANFSeFR1; }
  TFerramentasCertificado& Ferramentas() const { return *FFerramentas; }
  // The hand-driven operations over the answer pages; no control calls them.
  TOperacoesManuais& OperacoesManuais() const { return *FOperacoesManuais; }
  TMonitorStatus& Monitor() const { return *FMonitor; }
  TDialogos& Dialogos() const { return *FDialogos; }
  const std::string& PastaPrograma() const { return FPastaPrograma; }
  // Shows an answer page.
  void MostraPagina(QWidget* pagina);

  QTimer* Timer1 = nullptr;

  // Settings pages.
  QTabWidget* pgcConfig = nullptr;
  QWidget *tsWebService = nullptr, *tsCertificado = nullptr, *tsEmitente = nullptr,
          *tsGeral = nullptr, *tsEmail = nullptr;
  // "WebService"
  QButtonGroup* rgTipoAmb = nullptr;
  QCheckBox *chkVisualizar = nullptr, *chkSalvarSOAP = nullptr;
  QSpinBox* seTimeOut = nullptr;
  QComboBox* cbSSLType = nullptr;
  QPushButton* btnSalvarConfig = nullptr;
  QLabel* lblSchemas = nullptr;
  QGroupBox *gbProxy = nullptr, *gbWebCredenciais = nullptr;
  QLineEdit *edtProxyHost = nullptr, *edtProxyPorta = nullptr, *edtProxyUser = nullptr,
            *edtProxySenha = nullptr;
  QLineEdit *edtUserWeb = nullptr, *edtSenhaWeb = nullptr, *edtFraseSecWeb = nullptr;
  // "Certificado"
  QComboBox *cbSSLLib = nullptr, *cbCryptLib = nullptr, *cbHttpLib = nullptr,
            *cbXmlSignLib = nullptr;
  QLineEdit *edtCaminho = nullptr, *edtSenha = nullptr, *edtNumSerie = nullptr;
  QPushButton *btnCaminhoCert = nullptr, *btnGetCert = nullptr, *btn1 = nullptr;
  QPushButton *btn2 = nullptr, *btn3 = nullptr, *btn4 = nullptr, *btn5 = nullptr, *btn6 = nullptr,
              *btn7 = nullptr, *btn8 = nullptr, *btn9 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QCheckBox* cbAssinar = nullptr;
  // "Emitente"
  QLineEdit *edtEmitCNPJ = nullptr, *edtEmitIM = nullptr, *edtEmitRazao = nullptr,
            *edtEmitFantasia = nullptr, *edtEmitFone = nullptr, *edtEmitCEP = nullptr,
            *edtEmitLogradouro = nullptr, *edtEmitNumero = nullptr, *edtEmitComp = nullptr,
            *edtEmitBairro = nullptr, *edtCodCidade = nullptr, *edtEmitCidade = nullptr,
            *edtEmitUF = nullptr;
  QComboBox* cbCidades = nullptr;
  // "Geral"
  QLineEdit *edtSchemas = nullptr, *edtLogoMarca = nullptr, *edtPrestLogo = nullptr,
            *edtPathLogs = nullptr, *edtPrefeitura = nullptr, *edtArqINI = nullptr;
  QCheckBox* ckSalvar = nullptr;
  QPushButton *sbtnLogoMarca = nullptr, *sbtnPrestLogo = nullptr, *sbtnPathSalvar = nullptr,
              *sbtSchemas = nullptr, *sbtArqINI = nullptr;
  // "Email"
  QLineEdit *edtSmtpHost = nullptr, *edtSmtpPort = nullptr, *edtSmtpUser = nullptr,
            *edtSmtpPass = nullptr, *edtEmailAssunto = nullptr, *edtEmailRemetente = nullptr;
  QCheckBox *cbEmailSSL = nullptr, *cbEmailTLS = nullptr;
  QPlainTextEdit* mmEmailMsg = nullptr;

  // Answer pages: "Respostas", "XML Resposta", "Log", "NFSe",
  // "Retorno Completo WS", "Dados".
  QTabWidget* pgRespostas = nullptr;
  QWidget *tsRespostas = nullptr, *tsXMLResposta = nullptr, *tsLog = nullptr, *tsNFSe = nullptr,
          *tsRetornoCompleto = nullptr, *tsDados = nullptr;
  QPlainTextEdit *MemoResp = nullptr, *WBResposta = nullptr, *memoLog = nullptr,
                 *MemoNFSe = nullptr, *memoRespWS = nullptr, *MemoDados = nullptr;

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void MontaJanela();
  QWidget* MontaWebService();
  QWidget* MontaCertificado();
  QWidget* MontaEmitente();
  QWidget* MontaGeral();
  QWidget* MontaEmail();
  QWidget* MontaRespostas();
  QLineEdit* CampoTexto(std::string CamposConfiguracao::*campo, bool secreto = false);
  QCheckBox* CampoMarca(const char* rotulo, bool CamposConfiguracao::*campo);
  QPushButton* Botao(const char* rotulo, void (TfrmPrincipal::*acao)());
  QPushButton* BotaoCertificado(const char* rotulo, void (TFerramentasCertificado::*acao)());
  void LigaLista(QComboBox* lista, void (TfrmPrincipal::*acao)());
  template <class E>
  void TrocaBiblioteca(const QComboBox* lista, void (TGeralConf::*definir)(E));

  void leIni();
  void gravaIni();
  void aplicaConfiguracao();
  // The message while sealed passwords do not open; empty once they do.
  std::string VerificaSenhas() const;
  // Once the passwords open: the settings read and applied again, the
  // databases reopened when their account changed, then the timer. A
  // failure is reported once; the timer then stays off.
  void LiberaDisparos();
  // The settings' certificate loaded, at the start or a save (`contexto` the
  // log's words before a refusal, which a box says too) or at a tick that
  // found its file changed (empty: said on the log only when what is wrong
  // changed): the passes take nothing while it cannot be used, and the
  // refusal and its end are said on the page "Log" too. True when it can.
  bool AplicaCertificado(const std::string& contexto);
  // The start's folder checks (VerificarInicio), a stop asked along the way:
  // empty when they pass.
  std::string VerificaPastas() const;
  // The checks run again, once the run may start, after a save (`contexto`
  // the log's words before a refusal, which a box says too) or at a tick
  // while they refuse (empty: in silence): the passes take nothing while
  // they refuse, and the checks passing again release them. True when they
  // pass.
  bool AplicaVerificacaoPastas(const std::string& contexto);
  void atualizaCombosSSL();
  void CamposParaJanela();
  void JanelaParaCampos();
  void EscolheLogo(QLineEdit* campo);
  void EscolhePasta(QLineEdit* campo);
  // What changes the component under a running exchange is locked during a
  // pass.
  void AtualizaHabilitacao();
  void Registrar(const std::string& linha) const {
    if (FLog) FLog(linha);
  }
  // On the program's lines and in the page "Log", for the office at the
  // window.
  void RegistrarNaJanela(const std::string& linha);
  // A close during a pass: what a stop waits for, as a stop signal says it,
  // and that the window then closes by itself.
  void DizParadaNoPasse();
  // TControlesCertificado::EnvioAteAParada: the post on a thread of its own
  // while the window's events go on; passes and what changes the component
  // wait meanwhile, as during a pass.
  bool EnvioAteAParada(const std::string& teste, const std::function<void()>& envio,
                       const std::function<void()>& abortar);

  TdtmBD& FDtmBD;
  std::string FPastaPrograma;
  const ArquivoConfiguracao& FArquivo;
  // What an unwatched window leaves behind: its failures, beside their box.
  Log FLog;
  std::unique_ptr<TDialogos> FDialogosProprios;
  TDialogos* FDialogos;
  std::unique_ptr<TPrincipal> FPrincipal;
  std::unique_ptr<TVornNFSeDANFSeFR> FVornNFSeDANFSeFR1;
  std::unique_ptr<TMonitorStatus> FMonitor;
  std::unique_ptr<TFerramentasCertificado> FFerramentas;
  std::unique_ptr<TEscolhaCertificadoQt> FEscolha;
  std::unique_ptr<TOperacoesManuais> FOperacoesManuais;
  OperacoesNFSe FOperacoes;

  std::vector<std::pair<QLineEdit*, std::string CamposConfiguracao::*>> FTextos;
  std::vector<std::pair<QCheckBox*, bool CamposConfiguracao::*>> FMarcas;
  std::vector<std::pair<QComboBox*, int CamposConfiguracao::*>> FListas;
  std::vector<QWidget*> FTravadosNoPasse;

  std::string FSenhasFechadas;
  std::string FCertificadoRecusado;
  std::string FPastasRecusadas;
  bool FIniciada = false;
  bool FExigirConfiguracaoCompleta = false;
  // FCertificadoRecusado holds the settings' refusal (ConfiguracaoIncompleta).
  bool FConfiguracaoRecusada = false;
  bool FEmPasse = false;
  bool FEmTeste = false;
  // A certificate's opening runs: the window's events pass meanwhile
  // (platform::DefinirParadaDasAberturas), so that its close ends it.
  bool FEmCarga = false;
  bool FFecharAoFim = false;
  int FCodigoSaida = 0;
  std::atomic<bool>* FParar = nullptr;
  QTimer* FVigia = nullptr;
};

}  // namespace vorn

#endif  // VORN_APP_WINDOWS_FRM_PRINCIPAL_H_
