#include "app/windows/frm_principal.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <exception>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "app/disparo_em_maos.h"
#include "app/principal.h"
#include "app/verificacao_inicio.h"
#include "app/windows/dialogos.h"
#include "app/windows/ferramentas_certificado.h"
#include "app/windows/frm_status.h"
#include "app/windows/operacoes_manuais.h"
#include "framework/vorn_dfe_ssl.h"
#include "nfse/services/vorn_nfse.h"
#include "platform/base/enum_ordinal.h"
#include "platform/base/exception.h"
#include "platform/base/scope_guard.h"
#include "platform/certstore/cert_store.h"
#include "platform/firebird/firebird.h"
#include "platform/openssl/parada_aberturas.h"
#include "report/vorn_nfse_danfse_fr.h"

namespace vorn {

namespace {

QString Q(const std::string& texto) { return QString::fromStdString(texto); }

// The SSL type list's value names, in ordinal order (the library lists'
// are the program's: principal.h).
const char* const kNomesSSLType[] = {"LT_all",     "LT_SSLv2",   "LT_SSLv3", "LT_TLSv1",
                                     "LT_TLSv1_1", "LT_TLSv1_2", "LT_SSHv2"};
static_assert(std::size(kNomesSSLType) == kEnumCount<TSSLType>);

template <size_t N>
void PreencheLista(QComboBox* lista, const char* const (&nomes)[N]) {
  const QSignalBlocker bloqueio(lista);
  lista->clear();
  for (const char* nome : nomes) lista->addItem(nome);
  lista->setCurrentIndex(0);
}

// Sets the component's setting from the list's item, when one is selected.
template <class E, class Definir>
void DefineDaLista(const QComboBox* lista, Definir definir) {
  if (std::optional<E> v = EnumFromOrdinal<E>(lista->currentIndex())) definir(*v);
}

const char kTituloLogo[] = "Selecione o Logo";
const char kFiltroLogo[] = "Arquivos BMP (*.bmp)|*.bmp|Todos os Arquivos (*.*)|*.*";
const char kTextoDigest[] = "0548133600013704583493000190";

// Pages keep their natural size inside the fixed window and scroll instead.
QWidget* Rolavel(QWidget* conteudo) {
  auto* area = new QScrollArea;
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidget(conteudo);
  return area;
}

QPlainTextEdit* Memo(QTabWidget* paginas, QWidget*& pagina, const char* titulo) {
  auto* memo = new QPlainTextEdit;
  pagina = memo;
  paginas->addTab(memo, titulo);
  return memo;
}

// Runs the window's events until `fim` says so at one of its looks, or
// the application ends them.
void EventosAte(const std::function<bool()>& fim) {
  QEventLoop espera;
  QTimer vigia;
  vigia.setInterval(50);
  QObject::connect(&vigia, &QTimer::timeout, &espera, [&] {
    if (fim()) espera.quit();
  });
  vigia.start();
  espera.exec();
}

const char kFechamentoComDisparo[] =
    "Fechamento pedido: a janela se fecha sozinha quando esse disparo terminar, sem tomar outro; "
    "até lá nada precisa ser feito, e os outros disparos ficam na pasta para o próximo início";
const char kFechamentoSemDisparo[] =
    "Fechamento pedido: a janela se fecha sozinha quando a passada em curso terminar, sem tomar "
    "nenhum disparo; até lá nada precisa ser feito, e os disparos ficam na pasta para o próximo "
    "início";

}  // namespace

TfrmPrincipal::TfrmPrincipal(TdtmBD& dtmBD, std::string pasta_programa,
                             const ArquivoConfiguracao& arquivo, Log log, TDialogos* dialogos,
                             QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      FDtmBD(dtmBD),
      FPastaPrograma(std::move(pasta_programa)),
      FArquivo(arquivo),
      FLog(log) {
  if (dialogos == nullptr) {
    FDialogosProprios = std::make_unique<TDialogosQt>(this);
    dialogos = FDialogosProprios.get();
  }
  FDialogos = dialogos;
  FPrincipal = std::make_unique<TPrincipal>(dtmBD, FPastaPrograma, std::move(log));
  FOperacoes = FPrincipal->OperacoesComponente();
  FMonitor = std::make_unique<TMonitorStatus>(this);
  VornNFSe1().OnStatusChange = [this](TVornDFe&) {
    FMonitor->VornNFSe1StatusChange(VornNFSe1().Status());
  };

  // The report component: created with its fixed values and never linked to
  // the invoice component, so the program prints nothing.
  FVornNFSeDANFSeFR1 = std::make_unique<TVornNFSeDANFSeFR>();
  TVornNFSeDANFSeFR& r = *FVornNFSeDANFSeFR1;
  r.MargemInferior = 0.8;
  r.MargemSuperior = 0.8;
  r.MargemEsquerda = 0.6;
  r.MargemDireita = 0.51;
  r.CasasDecimais().Formato = TDetFormato::tdetInteger;
  r.CasasDecimais().SetqCom(2);
  r.CasasDecimais().SetvUnCom(2);
  r.CasasDecimais().MaskqCom = ",0.00";
  r.CasasDecimais().MaskvUnCom = ",0.00";
  r.Cancelada = false;
  r.SetProvedor(TnfseProvedor::proPronimv2);
  r.TamanhoFonte = 6;
  r.FormatarNumeroDocumentoNFSe = true;
  r.EspessuraBorda = 1;

  setObjectName("frmPrincipal");
  setWindowTitle("Telvar Quimar Escritório");
  MontaJanela();
  resize(860, 365);
  if (const QScreen* tela = QGuiApplication::primaryScreen())
    move(tela->availableGeometry().center() - rect().center());

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  TControlesCertificado controles;
  controles.janela = this;
  controles.edtNumSerie = edtNumSerie;
  controles.edtCaminho = edtCaminho;
  controles.Edit1 = Edit1;
  controles.cbAssinar = cbAssinar;
  controles.MemoResp = MemoResp;
  controles.MemoDados = MemoDados;
  controles.MostraRespostas = [this] { MostraPagina(tsRespostas); };
  controles.EnvioAteAParada = [this](const std::string& teste, const std::function<void()>& envio,
                                     const std::function<void()>& abortar) {
    return EnvioAteAParada(teste, envio, abortar);
  };
  FFerramentas = std::make_unique<TFerramentasCertificado>(VornNFSe1().SSL(), controles, *FDialogos,
                                                           FPastaPrograma);
  FEscolha = std::make_unique<TEscolhaCertificadoQt>(*FDialogos, this);
  platform::SetCertChooser(FEscolha.get());
  FOperacoesManuais = std::make_unique<TOperacoesManuais>(
      VornNFSe1(), FPrincipal->campos, FPastaPrograma, *FDialogos,
      TPaginasResposta{MemoResp, WBResposta, memoRespWS, MemoDados});
}

TfrmPrincipal::~TfrmPrincipal() {
  platform::SetCertChooser(nullptr);
  if (FParar != nullptr) platform::DefinirParadaDasAberturas({});
}

TVornNFSe& TfrmPrincipal::VornNFSe1() const { return FPrincipal->VornNFSe1(); }

// ---- building the window -------------------------------------------------

void TfrmPrincipal::MontaJanela() {
  auto* layout = new QHBoxLayout(this);
  pgcConfig = new QTabWidget;
  pgcConfig->setObjectName("pgcConfig");
  tsWebService = MontaWebService();
  tsCertificado = MontaCertificado();
  tsEmitente = MontaEmitente();
  tsGeral = MontaGeral();
  tsEmail = MontaEmail();
  pgcConfig->addTab(tsWebService, "WebService");
  pgcConfig->addTab(tsCertificado, "Certificado");
  // Hidden, but their values still travel through the settings file.
  for (auto [pagina, titulo] : {std::pair<QWidget*, const char*>{tsEmitente, "Emitente"},
                                {tsGeral, "Geral"},
                                {tsEmail, "Email"}}) {
    pgcConfig->setTabVisible(pgcConfig->addTab(pagina, titulo), false);
  }
  layout->addWidget(pgcConfig, 3);
  layout->addWidget(MontaRespostas(), 2);
}

QLineEdit* TfrmPrincipal::CampoTexto(std::string CamposConfiguracao::*campo, bool secreto) {
  auto* edit = new QLineEdit;
  if (secreto) edit->setEchoMode(QLineEdit::Password);
  FTextos.emplace_back(edit, campo);
  return edit;
}

QCheckBox* TfrmPrincipal::CampoMarca(const char* rotulo, bool CamposConfiguracao::*campo) {
  auto* marca = new QCheckBox(rotulo);
  FMarcas.emplace_back(marca, campo);
  return marca;
}

QPushButton* TfrmPrincipal::Botao(const char* rotulo, void (TfrmPrincipal::*acao)()) {
  auto* botao = new QPushButton(rotulo);
  connect(botao, &QPushButton::clicked, this,
          [this, acao] { ExecutaComRelato(*FDialogos, [&] { (this->*acao)(); }); });
  return botao;
}

QPushButton* TfrmPrincipal::BotaoCertificado(const char* rotulo,
                                             void (TFerramentasCertificado::*acao)()) {
  auto* botao = new QPushButton(rotulo);
  connect(botao, &QPushButton::clicked, this,
          [this, acao] { ExecutaComRelato(*FDialogos, [&] { ((*FFerramentas).*acao)(); }); });
  // The tools use the transport facade that a pass may be using.
  FTravadosNoPasse.push_back(botao);
  return botao;
}

void TfrmPrincipal::LigaLista(QComboBox* lista, void (TfrmPrincipal::*acao)()) {
  connect(lista, &QComboBox::currentIndexChanged, this,
          [this, acao] { ExecutaComRelato(*FDialogos, [&] { (this->*acao)(); }); });
}

QWidget* TfrmPrincipal::MontaWebService() {
  auto* pagina = new QWidget;
  auto* v = new QVBoxLayout(pagina);
  auto* grupo = new QGroupBox("Selecione o Ambiente de Destino");
  auto* gl = new QHBoxLayout(grupo);
  rgTipoAmb = new QButtonGroup(this);
  for (auto [id, texto] : {std::pair<int, const char*>{0, "Produção"}, {1, "Homologação"}}) {
    auto* opcao = new QRadioButton(texto);
    rgTipoAmb->addButton(opcao, id);
    gl->addWidget(opcao);
  }
  v->addWidget(grupo);
  chkVisualizar = CampoMarca("Visualizar Mensagem", &CamposConfiguracao::chkVisualizar);
  chkSalvarSOAP = CampoMarca("Salvar envelope SOAP", &CamposConfiguracao::chkSalvarSOAP);
  v->addWidget(chkVisualizar);
  v->addWidget(chkSalvarSOAP);
  auto* f = new QFormLayout;
  seTimeOut = new QSpinBox;
  seTimeOut->setRange(kTimeOutMinimo, kTimeOutMaximo);
  seTimeOut->setSingleStep(10);
  f->addRow("TimeOut", seTimeOut);
  cbSSLType = new QComboBox;
  cbSSLType->setToolTip("Depende de configuração de  SSL.HttpLib");
  FListas.emplace_back(cbSSLType, &CamposConfiguracao::cbSSLType);
  LigaLista(cbSSLType, &TfrmPrincipal::cbSSLTypeChange);
  f->addRow("SSLType", cbSSLType);
  v->addLayout(f);

  gbWebCredenciais = new QGroupBox("WebService");
  auto* fw = new QFormLayout(gbWebCredenciais);
  fw->addRow("Usuário", edtUserWeb = CampoTexto(&CamposConfiguracao::edtUserWeb));
  fw->addRow("Senha", edtSenhaWeb = CampoTexto(&CamposConfiguracao::edtSenhaWeb, true));
  fw->addRow("Frase Secreta",
             edtFraseSecWeb = CampoTexto(&CamposConfiguracao::edtFraseSecWeb, true));
  gbWebCredenciais->hide();
  v->addWidget(gbWebCredenciais);
  gbProxy = new QGroupBox("Proxy");
  auto* fp = new QFormLayout(gbProxy);
  fp->addRow("Servidor", edtProxyHost = CampoTexto(&CamposConfiguracao::edtProxyHost));
  fp->addRow("Porta", edtProxyPorta = CampoTexto(&CamposConfiguracao::edtProxyPorta));
  fp->addRow("Usuário", edtProxyUser = CampoTexto(&CamposConfiguracao::edtProxyUser));
  fp->addRow("Senha", edtProxySenha = CampoTexto(&CamposConfiguracao::edtProxySenha, true));
  gbProxy->hide();
  v->addWidget(gbProxy);

  lblSchemas = new QLabel;
  lblSchemas->setObjectName("lblSchemas");
  v->addWidget(lblSchemas);
  btnSalvarConfig = Botao("Salvar Configurações", &TfrmPrincipal::btnSalvarConfigClick);
  FTravadosNoPasse.push_back(btnSalvarConfig);
  v->addWidget(btnSalvarConfig);
  v->addStretch();
  return Rolavel(pagina);
}

QWidget* TfrmPrincipal::MontaCertificado() {
  auto* pagina = new QWidget;
  auto* v = new QVBoxLayout(pagina);
  auto* f = new QFormLayout;
  const std::tuple<QComboBox**, const char*, int CamposConfiguracao::*, void (TfrmPrincipal::*)()>
      listas[] = {
          {&cbSSLLib, "SSLLib", &CamposConfiguracao::cbSSLLib, &TfrmPrincipal::cbSSLLibChange},
          {&cbCryptLib, "CryptLib", &CamposConfiguracao::cbCryptLib,
           &TfrmPrincipal::cbCryptLibChange},
          {&cbHttpLib, "HttpLib", &CamposConfiguracao::cbHttpLib, &TfrmPrincipal::cbHttpLibChange},
          {&cbXmlSignLib, "XMLSignLib", &CamposConfiguracao::cbXmlSignLib,
           &TfrmPrincipal::cbXmlSignLibChange},
      };
  for (const auto& [lista, rotulo, campo, acao] : listas) {
    *lista = new QComboBox;
    FListas.emplace_back(*lista, campo);
    // A library change reaches the component at once.
    FTravadosNoPasse.push_back(*lista);
    LigaLista(*lista, acao);
    f->addRow(rotulo, *lista);
  }
  v->addLayout(f);

  auto* grupo = new QGroupBox("Certificado");
  auto* g = new QGridLayout(grupo);
  g->setColumnStretch(1, 1);
  g->addWidget(new QLabel("Caminho"), 0, 0);
  g->addWidget(edtCaminho = CampoTexto(&CamposConfiguracao::edtCaminho), 0, 1);
  g->addWidget(
      btnCaminhoCert = BotaoCertificado("...", &TFerramentasCertificado::btnCaminhoCertClick), 0,
      2);
  g->addWidget(new QLabel("Senha"), 1, 0);
  g->addWidget(edtSenha = CampoTexto(&CamposConfiguracao::edtSenha, true), 1, 1);
  g->addWidget(new QLabel("Número de Série"), 2, 0);
  g->addWidget(edtNumSerie = CampoTexto(&CamposConfiguracao::edtNumSerie), 2, 1);
  g->addWidget(
      btnGetCert = BotaoCertificado("Selecionar", &TFerramentasCertificado::btnGetCertClick), 2, 2);
  g->addWidget(btn1 = BotaoCertificado("Repositório", &TFerramentasCertificado::btn1Click), 2, 3);
  v->addWidget(grupo);

  auto* ferramentas = new QGroupBox("Ferramentas");
  auto* t = new QGridLayout(ferramentas);
  const std::tuple<QPushButton**, const char*, void (TFerramentasCertificado::*)()> botoes[] = {
      {&btn2, "Data de Validade", &TFerramentasCertificado::btn2Click},
      {&btn3, "Subject Name", &TFerramentasCertificado::btn3Click},
      {&btn4, "CNPJ", &TFerramentasCertificado::btn4Click},
      {&btn5, "Num.Série", &TFerramentasCertificado::btn5Click},
      {&btn6, "Issuer Name", &TFerramentasCertificado::btn6Click},
      {&btn7, "SHA256+RSA", &TFerramentasCertificado::btn7Click},
      {&btn8, "HTTPS sem Certificado", &TFerramentasCertificado::btn8Click},
      {&btn9, "Leitura de X509", &TFerramentasCertificado::btn9Click},
  };
  int i = 0;
  for (const auto& [botao, rotulo, acao] : botoes) {
    *botao = BotaoCertificado(rotulo, acao);
    t->addWidget(*botao, i / 3, i % 3);
    ++i;
  }
  Edit1 = new QLineEdit(kTextoDigest);
  cbAssinar = new QCheckBox("Assinar");
  cbAssinar->setChecked(true);
  t->addWidget(Edit1, 3, 0, 1, 2);
  t->addWidget(cbAssinar, 3, 2);
  v->addWidget(ferramentas);
  v->addStretch();
  return Rolavel(pagina);
}

QWidget* TfrmPrincipal::MontaEmitente() {
  auto* pagina = new QWidget;
  auto* f = new QFormLayout(pagina);
  const std::tuple<QLineEdit**, const char*, std::string CamposConfiguracao::*> campos[] = {
      {&edtEmitCNPJ, "CNPJ", &CamposConfiguracao::edtEmitCNPJ},
      {&edtEmitIM, "Inscrição Municipal", &CamposConfiguracao::edtEmitIM},
      {&edtEmitRazao, "Razão Social", &CamposConfiguracao::edtEmitRazao},
      {&edtEmitFantasia, "Fantasia", &CamposConfiguracao::edtEmitFantasia},
      {&edtEmitFone, "Fone", &CamposConfiguracao::edtEmitFone},
      {&edtEmitCEP, "CEP", &CamposConfiguracao::edtEmitCEP},
      {&edtEmitLogradouro, "Logradouro", &CamposConfiguracao::edtEmitLogradouro},
      {&edtEmitNumero, "Número", &CamposConfiguracao::edtEmitNumero},
      {&edtEmitComp, "Complemento", &CamposConfiguracao::edtEmitComp},
      {&edtEmitBairro, "Bairro", &CamposConfiguracao::edtEmitBairro},
      {&edtCodCidade, "Cód. Cidade", &CamposConfiguracao::edtCodCidade},
      {&edtEmitCidade, "Cidade", &CamposConfiguracao::edtEmitCidade},
      {&edtEmitUF, "UF", &CamposConfiguracao::edtEmitUF},
  };
  for (const auto& [edit, rotulo, campo] : campos) f->addRow(rotulo, *edit = CampoTexto(campo));
  cbCidades = new QComboBox;
  LigaLista(cbCidades, &TfrmPrincipal::cbCidadesChange);
  f->addRow("Cidades", cbCidades);
  return Rolavel(pagina);
}

QWidget* TfrmPrincipal::MontaGeral() {
  auto* pagina = new QWidget;
  auto* f = new QFormLayout(pagina);
  const auto comBotao = [&](const char* rotulo, QLineEdit* edit, QPushButton* botao) {
    auto* linha = new QHBoxLayout;
    linha->addWidget(edit);
    linha->addWidget(botao);
    f->addRow(rotulo, linha);
  };
  comBotao("Schemas", edtSchemas = CampoTexto(&CamposConfiguracao::edtSchemas),
           sbtSchemas = Botao("...", &TfrmPrincipal::sbtSchemasClick));
  comBotao("Logo da Prefeitura", edtLogoMarca = CampoTexto(&CamposConfiguracao::edtLogoMarca),
           sbtnLogoMarca = Botao("...", &TfrmPrincipal::sbtnLogoMarcaClick));
  comBotao("Logo do Prestador", edtPrestLogo = CampoTexto(&CamposConfiguracao::edtPrestLogo),
           sbtnPrestLogo = Botao("...", &TfrmPrincipal::sbtnPrestLogoClick));
  f->addRow(ckSalvar = CampoMarca("Salvar arquivos", &CamposConfiguracao::ckSalvar));
  comBotao("Pasta dos arquivos", edtPathLogs = CampoTexto(&CamposConfiguracao::edtPathLogs),
           sbtnPathSalvar = Botao("...", &TfrmPrincipal::sbtnPathSalvarClick));
  f->addRow("Prefeitura", edtPrefeitura = CampoTexto(&CamposConfiguracao::edtPrefeitura));
  comBotao("Arquivos INI", edtArqINI = CampoTexto(&CamposConfiguracao::edtArqINI),
           sbtArqINI = Botao("...", &TfrmPrincipal::sbtArqINIClick));
  return Rolavel(pagina);
}

QWidget* TfrmPrincipal::MontaEmail() {
  auto* pagina = new QWidget;
  auto* f = new QFormLayout(pagina);
  f->addRow("Servidor SMTP", edtSmtpHost = CampoTexto(&CamposConfiguracao::edtSmtpHost));
  f->addRow("Porta", edtSmtpPort = CampoTexto(&CamposConfiguracao::edtSmtpPort));
  f->addRow("Usuário", edtSmtpUser = CampoTexto(&CamposConfiguracao::edtSmtpUser));
  f->addRow("Senha", edtSmtpPass = CampoTexto(&CamposConfiguracao::edtSmtpPass, true));
  f->addRow("Assunto", edtEmailAssunto = CampoTexto(&CamposConfiguracao::edtEmailAssunto));
  f->addRow(cbEmailSSL = CampoMarca("SSL", &CamposConfiguracao::cbEmailSSL));
  f->addRow(cbEmailTLS = CampoMarca("TLS", &CamposConfiguracao::cbEmailTLS));
  f->addRow("Remetente", edtEmailRemetente = CampoTexto(&CamposConfiguracao::edtEmailRemetente));
  mmEmailMsg = new QPlainTextEdit;
  f->addRow("Mensagem", mmEmailMsg);
  return Rolavel(pagina);
}

QWidget* TfrmPrincipal::MontaRespostas() {
  pgRespostas = new QTabWidget;
  pgRespostas->setObjectName("pgRespostas");
  MemoResp = Memo(pgRespostas, tsRespostas, "Respostas");
  WBResposta = Memo(pgRespostas, tsXMLResposta, "XML Resposta");
  WBResposta->setReadOnly(true);
  memoLog = Memo(pgRespostas, tsLog, "Log");
  MemoNFSe = Memo(pgRespostas, tsNFSe, "NFSe");
  memoRespWS = Memo(pgRespostas, tsRetornoCompleto, "Retorno Completo WS");
  MemoDados = Memo(pgRespostas, tsDados, "Dados");
  return pgRespostas;
}

// ---- fields and settings ---------------------------------------------------

void TfrmPrincipal::CamposParaJanela() {
  const CamposConfiguracao& c = FPrincipal->campos;
  for (const auto& [edit, campo] : FTextos) edit->setText(Q(c.*campo));
  for (const auto& [marca, campo] : FMarcas) marca->setChecked(c.*campo);
  for (const auto& [lista, campo] : FListas) {
    const QSignalBlocker bloqueio(lista);
    // An index beyond the list leaves it without a selection.
    lista->setCurrentIndex(c.*campo >= 0 && c.*campo < lista->count() ? c.*campo : -1);
  }
  if (QAbstractButton* opcao = rgTipoAmb->button(c.rgTipoAmb)) {
    opcao->setChecked(true);
  } else {
    rgTipoAmb->setExclusive(false);
    for (QAbstractButton* b : rgTipoAmb->buttons()) b->setChecked(false);
    rgTipoAmb->setExclusive(true);
  }
  seTimeOut->setValue(c.seTimeOut);
  QStringList linhas;
  for (const std::string& l : c.mmEmailMsg) linhas << Q(l);
  mmEmailMsg->setPlainText(linhas.join('\n'));
  const QSignalBlocker bloqueio(cbCidades);
  cbCidades->clear();
  for (const std::string& cidade : FPrincipal->cidades) cbCidades->addItem(Q(cidade));
  cbCidades->setCurrentIndex(FPrincipal->cidade_selecionada);
}

void TfrmPrincipal::JanelaParaCampos() {
  CamposConfiguracao& c = FPrincipal->campos;
  for (const auto& [edit, campo] : FTextos) c.*campo = edit->text().toStdString();
  for (const auto& [marca, campo] : FMarcas) c.*campo = marca->isChecked();
  for (const auto& [lista, campo] : FListas) c.*campo = lista->currentIndex();
  c.rgTipoAmb = rgTipoAmb->checkedId();
  c.seTimeOut = seTimeOut->value();
  c.mmEmailMsg.clear();
  const QString mensagem = mmEmailMsg->toPlainText();
  if (!mensagem.isEmpty())
    for (const QString& l : mensagem.split('\n')) c.mmEmailMsg.push_back(l.toStdString());
  FPrincipal->cidade_selecionada = cbCidades->currentIndex();
}

void TfrmPrincipal::leIni() {
  FPrincipal->leIni(FArquivo);
  CamposParaJanela();
  atualizaCombosSSL();
}

void TfrmPrincipal::gravaIni() {
  JanelaParaCampos();
  FArquivo.gravaIni(FPrincipal->campos);
}

void TfrmPrincipal::aplicaConfiguracao() {
  JanelaParaCampos();
  {
    // The office's fields show even when loading the provider fails.
    ScopeGuard mostra([this] {
      CamposParaJanela();
      atualizaCombosSSL();
    });
    FPrincipal->aplicaConfiguracao();
  }
  FVornNFSeDANFSeFR1->SetPathPDF(FPastaPrograma);
  FVornNFSeDANFSeFR1->FastFile = FPastaPrograma + "fr/nfse.fr3";
  lblSchemas->setText(Q(VornNFSe1().Configuracoes().Geral().xProvedor()));
}

std::string TfrmPrincipal::VerificaSenhas() const {
  try {
    return FArquivo.VerificarSenhasCifradas();
  } catch (const std::exception&) {
    return {};  // a file that cannot be read is for leIni to say
  }
}

void TfrmPrincipal::LiberaDisparos() {
  FSenhasFechadas.clear();
  Timer1->stop();
  ExecutaComRelato(
      *FDialogos,
      [this] {
        leIni();
        // The databases were opened with the account read while its password
        // did not open.
        const CamposConfiguracao& c = FPrincipal->campos;
        if (c.edtUsuarioBD != FDtmBD.Credenciais().usuario ||
            c.edtSenhaBD != FDtmBD.Credenciais().senha) {
          FDtmBD.DefinirCredenciais({c.edtUsuarioBD, c.edtSenhaBD});
          try {
            FDtmBD.DataModuleCreate();
            Registrar("Bancos de dados abertos");
          } catch (const std::exception& e) {
            Registrar(std::string("Falha ao abrir os bancos de dados: ") + e.what());
          }
        }
        aplicaConfiguracao();
        FPrincipal->CriarPastas();
        FIniciada = true;
        Timer1->start();
        const std::string senhas = "As senhas do arquivo de configuração " + FArquivo.Caminho() +
                                   " abrem com a chave " + FArquivo.ArquivoChave();
        if (!AplicaCertificado("Falha na inicialização: ") ||
            !AplicaVerificacaoPastas("Falha na inicialização: ")) {
          Registrar(senhas);
          return;
        }
        Registrar(senhas + ": os disparos passam a ser tomados");
        Registrar("Pasta de disparos vigiada: " + PastaGeradas(FPastaPrograma));
      },
      [this](const std::string& erro) { Registrar("Falha na inicialização: " + erro); });
}

bool TfrmPrincipal::AplicaCertificado(const std::string& contexto) {
  // Settings saved with a library that cannot sign or send take nothing,
  // as a refused certificate; a save that puts them right releases them.
  const std::string incompleta =
      FExigirConfiguracaoCompleta
          ? ConfiguracaoIncompleta(FArquivo.Caminho(), FPrincipal->campos, true)
          : std::string();
  std::string erro = incompleta;
  if (incompleta.empty()) {
    FEmCarga = true;
    const ScopeGuard fim([this] { FEmCarga = false; });
    try {
      erro = FPrincipal->CarregarCertificado();
    } catch (const platform::EAberturaInterrompida&) {
      // A stop: the window closes, nothing to say.
      return false;
    }
  }
  if (erro.empty()) {
    if (!FCertificadoRecusado.empty())
      RegistrarNaJanela(FConfiguracaoRecusada
                            ? "As configurações podem assinar e enviar: os disparos passam a ser "
                              "tomados"
                            : "O certificado das configurações pode ser usado: os disparos "
                              "passam a ser tomados");
    FCertificadoRecusado.clear();
    FConfiguracaoRecusada = false;
    return true;
  }
  FConfiguracaoRecusada = !incompleta.empty();
  // What releases the passes: a file is read again once it changes.
  const std::string texto =
      FConfiguracaoRecusada
          ? incompleta
          : erro + ". Nenhum disparo é tomado enquanto isso: os disparos passam a ser tomados " +
                (VornNFSe1().SSL().ArquivoPFX().empty()
                     ? ""
                     : "sozinhos assim que houver nesse caminho um certificado que pode ser "
                       "usado, ou ") +
                "ao salvar com \"Salvar Configurações\" as configurações com um certificado que "
                "pode ser usado";
  const bool dito = texto == FCertificadoRecusado;
  FCertificadoRecusado = texto;
  // A tick that read a changed file says it only when what is wrong
  // changed; a start or a save says it in a box too.
  if (contexto.empty()) {
    if (!dito) RegistrarNaJanela(texto);
    return false;
  }
  RegistrarNaJanela(contexto + texto);
  FDialogos->Mensagem(texto);
  return false;
}

std::string TfrmPrincipal::VerificaPastas() const {
  return FPrincipal->VerificarInicio([this] { return FParar == nullptr || !*FParar; });
}

bool TfrmPrincipal::AplicaVerificacaoPastas(const std::string& contexto) {
  const std::string erro = VerificaPastas();
  // Cut short by a stop: nothing learned.
  if (erro.empty() && FParar != nullptr && *FParar) return FPastasRecusadas.empty();
  if (erro.empty()) {
    if (FPastasRecusadas.empty()) return true;
    FPastasRecusadas.clear();
    Registrar("As pastas do programa podem ser usadas: os disparos passam a ser tomados");
    Registrar("Pasta de disparos vigiada: " + PastaGeradas(FPastaPrograma));
    return true;
  }
  FPastasRecusadas = erro;
  // A tick looks again in silence; a start or a save says it.
  if (contexto.empty()) return false;
  Registrar(contexto + erro);
  FDialogos->Mensagem(erro);
  return false;
}

void TfrmPrincipal::atualizaCombosSSL() {
  const auto& g = VornNFSe1().Configuracoes().Geral();
  const std::pair<QComboBox*, int> valores[] = {
      {cbSSLLib, Ordinal(g.SSLLib())},
      {cbCryptLib, Ordinal(g.SSLCryptLib())},
      {cbHttpLib, Ordinal(g.SSLHttpLib())},
      {cbXmlSignLib, Ordinal(g.SSLXmlSignLib())},
  };
  for (const auto& [lista, indice] : valores) {
    const QSignalBlocker bloqueio(lista);
    lista->setCurrentIndex(indice);
  }
  AtualizaHabilitacao();
}

void TfrmPrincipal::AtualizaHabilitacao() {
  const bool travado = FEmPasse || FEmTeste;
  for (QWidget* w : FTravadosNoPasse) w->setEnabled(!travado);
  const TSSLHttpLib http = VornNFSe1().Configuracoes().Geral().SSLHttpLib();
  cbSSLType->setEnabled(!travado &&
                        (http == TSSLHttpLib::httpWinHttp || http == TSSLHttpLib::httpOpenSSL));
}

// ---- handlers ----------------------------------------------------------------

void TfrmPrincipal::FormCreate() {
  // Said first; the window opens all the same, for the passwords to be typed
  // again.
  FSenhasFechadas = VerificaSenhas();
  if (!FSenhasFechadas.empty()) {
    Registrar("Falha na inicialização: " + FSenhasFechadas);
    FDialogos->Mensagem(FSenhasFechadas);
  }
  ExecutaComRelato(
      *FDialogos,
      [this] {
        PreencheLista(cbSSLLib, kNomesSSLLib);
        PreencheLista(cbCryptLib, kNomesCryptLib);
        PreencheLista(cbHttpLib, kNomesHttpLib);
        PreencheLista(cbXmlSignLib, kNomesXmlSignLib);
        PreencheLista(cbSSLType, kNomesSSLType);
        pgcConfig->setCurrentIndex(0);
        leIni();
        // Said in its own words, the window left for the settings to be
        // saved: applied, all defaults would fail on what they lack.
        if (const std::string ausente = FArquivo.Ausente(true, PrimeiraConfiguracao());
            !ausente.empty())
          throw Exception(ausente);
        // The program's start: settings that cannot sign or send take
        // nothing, said with what to set.
        if (FExigirConfiguracaoCompleta)
          if (const std::string falta =
                  ConfiguracaoIncompleta(FArquivo.Caminho(), FPrincipal->campos, true);
              !falta.empty())
            throw Exception(falta);
        aplicaConfiguracao();
        FPrincipal->CriarPastas();
        // Ticking while the passwords do not open: each tick looks again.
        Timer1->start();
        FIniciada = FSenhasFechadas.empty();
      },
      [this](const std::string& erro) { Registrar("Falha na inicialização: " + erro); });
  // The certificate and the folders once the passwords open: their
  // settings may name them.
  if (FIniciada && AplicaCertificado("Falha na inicialização: "))
    AplicaVerificacaoPastas("Falha na inicialização: ");
}

void TfrmPrincipal::FormActivate() { pgcConfig->setCurrentWidget(tsWebService); }

void TfrmPrincipal::btnSalvarConfigClick() {
  gravaIni();
  // The save sealed every password anew.
  if (!FSenhasFechadas.empty() && VerificaSenhas().empty()) {
    LiberaDisparos();
    return;
  }
  leIni();
  aplicaConfiguracao();
  if (!FIniciada) return;
  // The certificate read again (one renewed in place is taken), and the
  // month, or the folder, the run saves into may have changed.
  const bool recusado = !FCertificadoRecusado.empty();
  if (AplicaCertificado("Falha ao aplicar as configurações: ") &&
      AplicaVerificacaoPastas("Falha ao aplicar as configurações: ") && recusado)
    Registrar("Pasta de disparos vigiada: " + PastaGeradas(FPastaPrograma));
}

// A library choice reaches the component at once; the lists then show what
// the component made of it (a preset sets three; one change reads as custom).
template <class E>
void TfrmPrincipal::TrocaBiblioteca(const QComboBox* lista, void (TGeralConf::*definir)(E)) {
  auto& g = VornNFSe1().Configuracoes().Geral();
  DefineDaLista<E>(lista, [&](E v) { (g.*definir)(v); });
  atualizaCombosSSL();
}

void TfrmPrincipal::cbSSLLibChange() { TrocaBiblioteca(cbSSLLib, &TGeralConf::SetSSLLib); }
void TfrmPrincipal::cbCryptLibChange() { TrocaBiblioteca(cbCryptLib, &TGeralConf::SetSSLCryptLib); }
void TfrmPrincipal::cbHttpLibChange() { TrocaBiblioteca(cbHttpLib, &TGeralConf::SetSSLHttpLib); }
void TfrmPrincipal::cbXmlSignLibChange() {
  TrocaBiblioteca(cbXmlSignLib, &TGeralConf::SetSSLXmlSignLib);
}

void TfrmPrincipal::cbSSLTypeChange() {
  DefineDaLista<TSSLType>(cbSSLType, [&](TSSLType v) { VornNFSe1().SSL().SetSSLType(v); });
}

void TfrmPrincipal::cbCidadesChange() {
  const CidadeEscolhida e = vorn::cbCidadesChange(cbCidades->currentText().toStdString());
  edtEmitCidade->setText(Q(e.edtEmitCidade));
  edtCodCidade->setText(Q(e.edtCodCidade));
  edtEmitUF->setText(Q(e.edtEmitUF));
}

void TfrmPrincipal::EscolheLogo(QLineEdit* campo) {
  if (auto arquivo = FDialogos->AbrirArquivo(kTituloLogo, "*.bmp", kFiltroLogo, FPastaPrograma))
    campo->setText(Q(*arquivo));
}

void TfrmPrincipal::EscolhePasta(QLineEdit* campo) {
  const std::string atual = campo->text().toStdString();
  if (auto pasta = FDialogos->EscolherPasta(atual.empty() ? FPastaPrograma : atual))
    campo->setText(Q(*pasta));
}

void TfrmPrincipal::sbtnLogoMarcaClick() { EscolheLogo(edtLogoMarca); }
void TfrmPrincipal::sbtnPrestLogoClick() { EscolheLogo(edtPrestLogo); }
void TfrmPrincipal::sbtnPathSalvarClick() { EscolhePasta(edtPathLogs); }
void TfrmPrincipal::sbtSchemasClick() { EscolhePasta(edtSchemas); }
void TfrmPrincipal::sbtArqINIClick() { EscolhePasta(edtArqINI); }

void TfrmPrincipal::VornNFSe1GerarLog(const std::string& Mensagem) {
  memoLog->appendPlainText(Q(Mensagem));
}

void TfrmPrincipal::MostraPagina(QWidget* pagina) { pgRespostas->setCurrentWidget(pagina); }

void TfrmPrincipal::RegistrarNaJanela(const std::string& linha) {
  Registrar(linha);
  VornNFSe1GerarLog(linha);
}

void TfrmPrincipal::DizParadaNoPasse() {
  DisparoEmMaos& em_maos = FPrincipal->EmMaos();
  // On the program's lines once, whatever stop said it first.
  if (const std::string dita = em_maos.Parada(); !dita.empty()) Registrar(dita);
  const std::string linha = em_maos.LinhaDaParada();
  if (!linha.empty()) VornNFSe1GerarLog(linha);
  // The pass is held by a database: the watch of the databases ends that
  // wait, without what has not gone out, if it goes on.
  if (const std::vector<platform::firebird::PendingCall> chamadas =
          platform::firebird::PendingCalls();
      !chamadas.empty())
    RegistrarNaJanela("A passada aguarda o banco de dados " + chamadas.front().database +
                      ", que não responde: se ele não responder em poucos segundos, o programa "
                      "termina sem esperar por ele, e o que não foi enviado fica para o próximo "
                      "início; um disparo que já está sendo enviado é esperado");
  RegistrarNaJanela(linha.empty() ? kFechamentoSemDisparo : kFechamentoComDisparo);
}

bool TfrmPrincipal::EnvioAteAParada(const std::string& teste, const std::function<void()>& envio,
                                    const std::function<void()>& abortar) {
  const auto parando = [this] { return FFecharAoFim || (FParar != nullptr && *FParar); };
  bool interrompido = false;
  std::exception_ptr erro;
  {
    FEmTeste = true;
    AtualizaHabilitacao();
    ScopeGuard fim([this] {
      FEmTeste = false;
      AtualizaHabilitacao();
    });
    std::atomic<bool> pronto{false};
    std::thread envio_em_curso([&] {
      try {
        envio();
      } catch (...) {
        erro = std::current_exception();
      }
      pronto = true;
    });
    EventosAte([&] {
      if (pronto) return true;
      if (parando()) {
        // Again at each look: a post not yet under way ignores it.
        interrompido = true;
        abortar();
      }
      return false;
    });
    // The loop ends with the application's too: the post is cut short then.
    while (!pronto) {
      interrompido = true;
      abortar();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    envio_em_curso.join();
  }
  // An answer that came before the stop took effect is shown as any; a
  // failure is no box once the window is closing, which nobody may watch.
  const bool parou = parando();
  if (erro && (interrompido || parou)) {
    RegistrarNaJanela("O teste \"" + teste + "\" foi interrompido pela parada");
    if (parou) close();
    return true;
  }
  // The window closes now, as the stop asked.
  if (parou) close();
  if (erro) std::rethrow_exception(erro);
  return false;
}

// ---- the batch pass and closing ---------------------------------------------

void TfrmPrincipal::DefinirOperacoes(OperacoesNFSe operacoes) { FOperacoes = std::move(operacoes); }

void TfrmPrincipal::VigiarParada(std::atomic<bool>& parar) {
  FParar = &parar;
  // A certificate's opening, however long the file makes it, ends at a
  // stop, the close included: the window's events pass while it waits.
  // Inside a trigger's flow the stop waits for the flow.
  platform::DefinirParadaDasAberturas([this] {
    if (QThread::currentThread() == thread())
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return *FParar && DisparoEmMaosDoPrograma().LinhaDaParada().empty();
  });
  if (FVigia == nullptr) {
    FVigia = new QTimer(this);
    FVigia->setInterval(100);
    connect(FVigia, &QTimer::timeout, this, [this] {
      if (!*FParar) return;
      // A dialog's own loop would keep the program past the stop.
      FecharDialogos();
      close();
    });
  }
  FVigia->start();
}

void TfrmPrincipal::Timer1Timer() {
  // A test's post uses the component on a thread of its own.
  if (FEmPasse || FEmTeste || FEmCarga) return;
  if (!FSenhasFechadas.empty()) {
    // A key given back or restored opens them.
    if (VerificaSenhas().empty()) LiberaDisparos();
    return;
  }
  // A file put right at its path is taken with no save: one look at it a
  // tick, and a read once it changed. The start's folder checks, left for
  // a certificate that could be used, follow.
  if (!FCertificadoRecusado.empty()) {
    if (FPrincipal->CertificadoMudou() && AplicaCertificado({}) &&
        AplicaVerificacaoPastas("Falha na inicialização: "))
      Registrar("Pasta de disparos vigiada: " + PastaGeradas(FPastaPrograma));
    return;
  }
  // A folder given back or made right releases the passes.
  if (!FPastasRecusadas.empty()) {
    AplicaVerificacaoPastas({});
    return;
  }
  Timer1->stop();
  const auto parando = [this] { return FFecharAoFim || (FParar != nullptr && *FParar); };
  {
    FEmPasse = true;
    AtualizaHabilitacao();
    ScopeGuard fim([this] {
      FEmPasse = false;
      AtualizaHabilitacao();
    });
    // A database that does not answer holds the pass, never the window's
    // events: a close is seen at once, and the watch of the databases sees
    // it as it sees a stop signal.
    const platform::firebird::CallsAside a_parte(EventosAte);
    ExecutaComRelato(
        *FDialogos,
        [&] { ProcessarDisparos(FPrincipal->Lote(FOperacoes), [&] { return !parando(); }); },
        [this](const std::string& erro) { Registrar("Falha ao processar os disparos: " + erro); });
  }
  if (!FPrincipal->Execucao().encerrar.empty()) {
    FCodigoSaida = 1;
    // A box left open (a refused start's, still there after it was mended)
    // would hold the run for a person nobody may be.
    FecharDialogos();
    close();
    return;
  }
  if (parando()) {
    close();
    return;
  }
  Timer1->start();
  // A month entered whose save folders refuse: the passes wait as after a
  // refused start, and each tick looks again.
  if (const std::string recusa = FPrincipal->SalvosRecusados(); !recusa.empty()) {
    FPastasRecusadas = recusa;
    FDialogos->Mensagem(recusa);
  }
}

bool TfrmPrincipal::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return QWidget::event(e);
}

void TfrmPrincipal::closeEvent(QCloseEvent* e) {
  // A close is a stop, as a signal's: set at once, for whatever waits on it
  // (a pass held by a database) to see it there.
  if (FParar != nullptr) *FParar = true;
  // An opening under way ends at once; the watch of the stop closes the
  // window after it.
  if (FEmCarga) {
    e->ignore();
    return;
  }
  // Nothing is torn down under a running pass: it ends after the trigger in
  // hand, writes its result, and then closes the window. A test's post is
  // cut short first.
  if (FEmPasse || FEmTeste) {
    const bool primeiro = !FFecharAoFim;
    FFecharAoFim = true;
    if (FEmPasse && primeiro) DizParadaNoPasse();
    e->ignore();
    return;
  }
  Timer1->stop();
  if (FVigia != nullptr) FVigia->stop();
  if (TfrmStatus* status = FMonitor->frmStatus()) status->hide();
  e->accept();
}

}  // namespace vorn
