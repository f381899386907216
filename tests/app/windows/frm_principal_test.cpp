#include "app/windows/frm_principal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/configuracao_programa.h"
#include "app/dtm_bd.h"
#include "app/principal.h"
#include "app/windows/frm_status.h"
#include "app/windows/operacoes_manuais.h"
#include "framework/vorn_dfe_ssl.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/date_format.h"
#include "platform/base/datetime.h"
#include "platform/base/enum_ordinal.h"
#include "platform/base/files.h"
#include "report/vorn_nfse_danfse_fr.h"
#include "tests/app/pasta_programa_teste.h"
#include "tests/app/windows/dialogos_falsos.h"
#include "tests/support/scoped_globals.h"

namespace vorn {
namespace {

class FrmPrincipalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    programa_ = test::CriarPastaProgramaTeste();
    pasta_ = programa_.pasta;
    arquivo_ =
        std::make_unique<ArquivoConfiguracao>(pasta_ + "vorn-nfse.ini", pasta_ + "vorn-nfse.chave");
  }
  void TearDown() override {
    janela_.reset();
    dtm_.reset();
    SetProgramFileName("");
  }
  // Writes the settings, then creates the window as the program does.
  TfrmPrincipal& Criar() {
    arquivo_->gravaIni(programa_.campos);
    dtm_ = std::make_unique<TdtmBD>(pasta_, CredenciaisBD{"SYSDBA", "teste"});
    dtm_->DataModuleCreate();
    janela_ = std::make_unique<TfrmPrincipal>(
        *dtm_, pasta_, *arquivo_, [this](const std::string& m) { log_.push_back(m); }, &dialogos_);
    janela_->FormCreate();
    // The passes the tests start take a trigger at first sight.
    janela_->Principal().DefinirEsperaEstavel(std::chrono::milliseconds(0));
    return *janela_;
  }
  TGeralConfNFSe& Geral() { return janela_->VornNFSe1().Configuracoes().Geral(); }
  // For the next case: no window, no databases, nothing said.
  void Recomecar() {
    janela_.reset();
    dtm_.reset();
    log_.clear();
    dialogos_.mensagens.clear();
  }

  test::PastaProgramaTeste programa_;
  std::string pasta_;
  std::unique_ptr<ArquivoConfiguracao> arquivo_;
  std::unique_ptr<TdtmBD> dtm_;
  DialogosFalsos dialogos_;
  std::vector<std::string> log_;
  std::unique_ptr<TfrmPrincipal> janela_;
};

std::vector<std::string> Itens(const QComboBox* lista) {
  std::vector<std::string> itens;
  for (int i = 0; i < lista->count(); ++i) itens.push_back(lista->itemText(i).toStdString());
  return itens;
}

TEST_F(FrmPrincipalTest, CreationShowsTheSettingsAndStartsTheTimer) {
  TfrmPrincipal& j = Criar();
  EXPECT_TRUE(dialogos_.mensagens.empty());
  EXPECT_EQ(j.windowTitle().toStdString(), "Telvar Quimar Escritório");
  EXPECT_EQ(j.size(), QSize(860, 365));
  EXPECT_FALSE(j.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(j.windowFlags() & Qt::WindowMinimizeButtonHint);

  std::vector<std::string> visiveis, ocultas;
  for (int i = 0; i < j.pgcConfig->count(); ++i)
    (j.pgcConfig->isTabVisible(i) ? visiveis : ocultas)
        .push_back(j.pgcConfig->tabText(i).toStdString());
  EXPECT_EQ(visiveis, (std::vector<std::string>{"WebService", "Certificado"}));
  EXPECT_EQ(ocultas, (std::vector<std::string>{"Emitente", "Geral", "Email"}));
  EXPECT_EQ(j.pgcConfig->currentWidget(), j.tsWebService);
  std::vector<std::string> respostas;
  for (int i = 0; i < j.pgRespostas->count(); ++i)
    respostas.push_back(j.pgRespostas->tabText(i).toStdString());
  EXPECT_EQ(respostas, (std::vector<std::string>{"Respostas", "XML Resposta", "Log", "NFSe",
                                                 "Retorno Completo WS", "Dados"}));
  EXPECT_TRUE(j.WBResposta->isReadOnly());

  EXPECT_EQ(Itens(j.cbSSLLib),
            (std::vector<std::string>{"libNone", "libOpenSSL", "libCapicom", "libCapicomSoap",
                                      "libWinCrypt", "libCustom"}));
  EXPECT_EQ(j.cbCryptLib->count(), 4);
  EXPECT_EQ(j.cbHttpLib->count(), 5);
  EXPECT_EQ(j.cbXmlSignLib->count(), 5);
  EXPECT_EQ(Itens(j.cbSSLType).back(), "LT_SSHv2");
  EXPECT_EQ(j.cbSSLType->currentIndex(), 0);
  EXPECT_EQ(Itens(j.cbCidades),
            (std::vector<std::string>{"Cidade Teste Um/9999901/SP", "Curitiba/4106902/PR",
                                      "Mirassol/3530300/SP"}));
  EXPECT_EQ(j.cbCidades->currentIndex(), -1);  // the office's SP does not match the file's entry

  // The office record fills the issuer fields; the defaults of a fresh file.
  EXPECT_EQ(j.edtEmitRazao->text().toStdString(), "Contabilidade Exemplo Ltda");
  EXPECT_EQ(j.edtCodCidade->text().toStdString(), "9999901");
  EXPECT_EQ(j.rgTipoAmb->checkedId(), 0);
  EXPECT_EQ(j.seTimeOut->value(), 5000);
  EXPECT_TRUE(j.ckSalvar->isChecked());
  EXPECT_EQ(j.lblSchemas->text().toStdString(), "CIGA");
  for (QLineEdit* segredo :
       {j.edtSenha, j.edtSenhaWeb, j.edtFraseSecWeb, j.edtProxySenha, j.edtSmtpPass})
    EXPECT_EQ(segredo->echoMode(), QLineEdit::Password);
  EXPECT_EQ(j.edtCaminho->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(j.Edit1->text().size(), 28);
  EXPECT_TRUE(j.cbAssinar->isChecked());

  EXPECT_EQ(j.VornNFSeDANFSeFR1().PathPDF(), pasta_);
  EXPECT_EQ(j.VornNFSeDANFSeFR1().FastFile, pasta_ + "fr/nfse.fr3");
  EXPECT_EQ(j.VornNFSeDANFSeFR1().Provedor(), TnfseProvedor::proPronimv2);
  EXPECT_EQ(j.VornNFSe1().DANFSE(), nullptr);

  for (const char* p :
       {"XML", "XML/GERADAS", "XML/PROCESSADAS", "XML/AUTORIZADAS", "XML/CANCELADAS"})
    EXPECT_TRUE(DirectoryExists(pasta_ + p)) << p;
  EXPECT_TRUE(j.Timer1->isActive());
  EXPECT_EQ(j.Timer1->interval(), 1000);
}

TEST_F(FrmPrincipalTest, FailingCreationReportsOnceAndLeavesFoldersAndTimerOff) {
  DeleteFile(pasta_ + "Cidades.ini");
  TfrmPrincipal& j = Criar();
  EXPECT_EQ(dialogos_.mensagens.size(), 1u);
  EXPECT_FALSE(j.Timer1->isActive());
  EXPECT_FALSE(DirectoryExists(pasta_ + "XML"));
  // The office's fields still show.
  EXPECT_EQ(j.edtEmitRazao->text().toStdString(), "Contabilidade Exemplo Ltda");
}

TEST_F(FrmPrincipalTest, LibraryListsFollowTheComponent) {
  TfrmPrincipal& j = Criar();
  struct Case {
    const char* nome;
    QComboBox* lista;
    int indice;
    int ssl, crypt, http, xmlsign;
    bool tipo_ssl;
  };
  const Case cases[] = {
      {"libWinCrypt preset", j.cbSSLLib, Ordinal(TSSLLib::libWinCrypt),
       Ordinal(TSSLLib::libWinCrypt), Ordinal(TSSLCryptLib::cryWinCrypt),
       Ordinal(TSSLHttpLib::httpWinHttp), Ordinal(TSSLXmlSignLib::xsLibXml2), true},
      {"one library changed", j.cbHttpLib, Ordinal(TSSLHttpLib::httpOpenSSL),
       Ordinal(TSSLLib::libCustom), Ordinal(TSSLCryptLib::cryWinCrypt),
       Ordinal(TSSLHttpLib::httpOpenSSL), Ordinal(TSSLXmlSignLib::xsLibXml2), true},
      {"WinINet leaves no SSL type", j.cbHttpLib, Ordinal(TSSLHttpLib::httpWinINet),
       Ordinal(TSSLLib::libCustom), Ordinal(TSSLCryptLib::cryWinCrypt),
       Ordinal(TSSLHttpLib::httpWinINet), Ordinal(TSSLXmlSignLib::xsLibXml2), false},
  };
  j.cbSSLLib->setCurrentIndex(Ordinal(TSSLLib::libOpenSSL));  // start elsewhere
  for (const Case& c : cases) {
    c.lista->setCurrentIndex(c.indice);  // as the user's choice: the change event runs
    EXPECT_EQ(j.cbSSLLib->currentIndex(), c.ssl) << c.nome;
    EXPECT_EQ(j.cbCryptLib->currentIndex(), c.crypt) << c.nome;
    EXPECT_EQ(j.cbHttpLib->currentIndex(), c.http) << c.nome;
    EXPECT_EQ(j.cbXmlSignLib->currentIndex(), c.xmlsign) << c.nome;
    EXPECT_EQ(Ordinal(Geral().SSLLib()), c.ssl) << c.nome;
    EXPECT_EQ(Ordinal(Geral().SSLHttpLib()), c.http) << c.nome;
    EXPECT_EQ(j.cbSSLType->isEnabled(), c.tipo_ssl) << c.nome;
  }
  j.cbSSLType->setCurrentIndex(Ordinal(TSSLType::LT_TLSv1_2));
  EXPECT_EQ(j.VornNFSe1().SSL().SSLType(), TSSLType::LT_TLSv1_2);
  EXPECT_TRUE(dialogos_.mensagens.empty());
}

TEST_F(FrmPrincipalTest, CityChoiceFillsCityCodeAndState) {
  TfrmPrincipal& j = Criar();
  j.cbCidades->setCurrentText("Curitiba/4106902/PR");
  EXPECT_EQ(j.edtEmitCidade->text().toStdString(), "Curitiba");
  EXPECT_EQ(j.edtCodCidade->text().toStdString(), "4106902");
  EXPECT_EQ(j.edtEmitUF->text().toStdString(), "PR");
}

TEST_F(FrmPrincipalTest, SaveWritesTheFileAndAppliesIt) {
  TfrmPrincipal& j = Criar();
  j.seTimeOut->setValue(20000);
  j.rgTipoAmb->button(1)->setChecked(true);
  j.chkSalvarSOAP->setChecked(true);
  j.edtSenhaWeb->setText("web-senha");
  j.edtProxyHost->setText("proxy.local");
  j.mmEmailMsg->setPlainText("linha um\nlinha dois");
  j.cbSSLType->setCurrentIndex(Ordinal(TSSLType::LT_TLSv1_1));
  j.btnSalvarConfig->click();
  EXPECT_TRUE(dialogos_.mensagens.empty()) << dialogos_.mensagens.front();

  const CamposConfiguracao lido = arquivo_->leIni();
  EXPECT_EQ(lido.seTimeOut, 20000);
  EXPECT_EQ(lido.rgTipoAmb, 1);
  EXPECT_TRUE(lido.chkSalvarSOAP);
  EXPECT_EQ(lido.edtSenhaWeb, "web-senha");
  EXPECT_EQ(lido.edtProxyHost, "proxy.local");
  EXPECT_EQ(lido.cbSSLType, Ordinal(TSSLType::LT_TLSv1_1));
  EXPECT_EQ(lido.mmEmailMsg, (std::vector<std::string>{"linha um", "linha dois"}));
  EXPECT_EQ(lido.edtUsuarioBD, "SYSDBA");  // what the window does not show is kept

  auto& ws = j.VornNFSe1().Configuracoes().WebServices();
  EXPECT_EQ(ws.TimeOut(), 20000);
  EXPECT_EQ(ws.Ambiente(), TpcnTipoAmbiente::taHomologacao);
  EXPECT_TRUE(ws.Salvar());
  EXPECT_EQ(ws.ProxyHost(), "proxy.local");
  EXPECT_EQ(j.mmEmailMsg->toPlainText().toStdString(), "linha um\nlinha dois");
  EXPECT_EQ(j.edtSenhaWeb->text().toStdString(), "web-senha");
}

TEST_F(FrmPrincipalTest, ActivationShowsWebService) {
  TfrmPrincipal& j = Criar();
  j.pgcConfig->setCurrentWidget(j.tsCertificado);
  QEvent ativacao(QEvent::WindowActivate);
  QApplication::sendEvent(&j, &ativacao);
  EXPECT_EQ(j.pgcConfig->currentWidget(), j.tsWebService);
}

TEST_F(FrmPrincipalTest, DialogButtonsFillTheirFields) {
  TfrmPrincipal& j = Criar();
  dialogos_.arquivo = "/imagens/logo.bmp";
  j.sbtnLogoMarcaClick();
  EXPECT_EQ(j.edtLogoMarca->text().toStdString(), "/imagens/logo.bmp");
  EXPECT_EQ(
      dialogos_.pedidos_arquivo.back(),
      "Selecione o Logo|*.bmp|Arquivos BMP (*.bmp)|*.bmp|Todos os Arquivos (*.*)|*.*|" + pasta_);
  dialogos_.arquivo.reset();
  j.sbtnPrestLogoClick();
  EXPECT_EQ(j.edtPrestLogo->text().toStdString(), "");  // cancelled

  j.edtSchemas->setText("");
  dialogos_.pasta = "/srv/schemas";
  j.sbtSchemasClick();
  EXPECT_EQ(dialogos_.pedidos_pasta.back(), pasta_);  // empty field: the program's folder
  EXPECT_EQ(j.edtSchemas->text().toStdString(), "/srv/schemas");
  j.sbtSchemasClick();
  EXPECT_EQ(dialogos_.pedidos_pasta.back(), "/srv/schemas");
  dialogos_.pasta.reset();
  j.edtArqINI->setText("");
  j.sbtArqINIClick();
  EXPECT_EQ(dialogos_.pedidos_pasta.back(), pasta_);
  EXPECT_EQ(j.edtArqINI->text().toStdString(), "");  // cancelled
}

TEST_F(FrmPrincipalTest, CertificateButtonsReportFailuresAndStatusShows) {
  TfrmPrincipal& j = Criar();
  j.cbSSLLib->setCurrentIndex(Ordinal(TSSLLib::libWinCrypt));
  j.MemoDados->setPlainText("isto não é um certificado");
  j.btn9->click();
  ASSERT_EQ(dialogos_.mensagens.size(), 1u);
  EXPECT_FALSE(dialogos_.mensagens[0].empty());

  EXPECT_EQ(j.Monitor().frmStatus(), nullptr);
  j.VornNFSe1().SetStatus(TStatusVornNFSe::stNFSeConsulta);
  ASSERT_NE(j.Monitor().frmStatus(), nullptr);
  EXPECT_EQ(j.Monitor().frmStatus()->lblStatus()->text().toStdString(), "Consultando...");

  j.VornNFSe1GerarLog("primeira");
  j.VornNFSe1GerarLog("segunda");
  EXPECT_EQ(j.memoLog->toPlainText().toStdString(), "primeira\nsegunda");
}

// The manual operations work on the window's component, fields and answer
// pages.
TEST_F(FrmPrincipalTest, ManualOperationsUseTheWindowsPages) {
  TfrmPrincipal& j = Criar();
  TOperacoesManuais& op = j.OperacoesManuais();
  op.preencheRpsExemplo("3", "1");
  ASSERT_EQ(j.VornNFSe1().NotasFiscais().Count(), 1);
  const TNFSe& nota = j.VornNFSe1().NotasFiscais().Items(0).NFSe();
  EXPECT_EQ(nota.PrestadorServico.RazaoSocial, "Contabilidade Exemplo Ltda");
  EXPECT_EQ(nota.Servico.CodigoMunicipio, "9999901");

  dialogos_.entradas = {"900", "CV9"};
  op.btnLinkNFSeClick();
  EXPECT_EQ(dialogos_.perguntas,
            (std::vector<std::string>{"Gerar o Link da NFSe|Numero da NFSe",
                                      "Gerar o Link da NFSe|Codigo de Verificacao"}));
  EXPECT_EQ(j.MemoResp->toPlainText().toStdString().rfind("Link Gerado: ", 0), 0u);

  op.exibeXml(j.MemoResp, j.WBResposta);
  EXPECT_TRUE(FileExists(j.PastaPrograma() + "temp.xml"));
  EXPECT_EQ(j.WBResposta->toPlainText(), j.MemoResp->toPlainText());
}

// What a running exchange may be using is locked during a pass; the fake
// send lets window events run, as the status event does.
TEST_F(FrmPrincipalTest, PassLocksWhatChangesTheComponent) {
  TfrmPrincipal& j = Criar();
  j.cbSSLLib->setCurrentIndex(Ordinal(TSSLLib::libWinCrypt));  // the SSL type list is enabled
  const std::vector<QWidget*> travados = {j.btnSalvarConfig,
                                          j.cbSSLLib,
                                          j.cbCryptLib,
                                          j.cbHttpLib,
                                          j.cbXmlSignLib,
                                          j.cbSSLType,
                                          j.btn1,
                                          j.btnGetCert,
                                          j.btnCaminhoCert,
                                          j.btn2,
                                          j.btn7,
                                          j.btn8,
                                          j.btn9};
  int envios = 0;
  OperacoesNFSe ops = j.Principal().OperacoesComponente();
  ops.Enviar = [&](const std::string&, bool) {
    ++envios;
    QApplication::processEvents();
    EXPECT_TRUE(j.EmPasse());
    EXPECT_FALSE(j.Timer1->isActive());
    for (QWidget* w : travados) EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_TRUE(j.edtCaminho->isEnabled());
  };
  j.DefinirOperacoes(ops);
  WriteFileBytes(pasta_ + "XML/GERADAS/123.txt", "");
  j.Timer1Timer();
  EXPECT_EQ(envios, 1);
  EXPECT_FALSE(j.EmPasse());
  for (QWidget* w : travados) EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
  EXPECT_TRUE(j.Timer1->isActive());
  EXPECT_TRUE(FileExists(pasta_ + "XML/PROCESSADAS/123.txt"));
  EXPECT_FALSE(FileExists(pasta_ + "XML/GERADAS/123.txt"));
}

// A start or a save whose folder checks refuse (here the folder the run
// saves XML into lies below a file), or a pass in a new month whose folder
// cannot be made: the window says why in a box and in the log, and its
// passes take nothing until a tick finds the folders right; then the
// triggers are taken.
TEST_F(FrmPrincipalTest, PassesTakeNothingUntilTheFoldersPass) {
  const std::string salvos = pasta_ + "salvos";
  const std::string mes = FormatDateTime("yyyymm", Now());
  const std::string motivo = "A pasta dos XML salvos " + salvos + "/" + mes +
                             "/NFSe não pode ser criada: " + salvos +
                             " é um arquivo, e o XML de nenhuma nota emitida pode ser salvo, e a "
                             "nota autorizada fica sem registro: troque-o por uma pasta";
  enum Quando { kAoCriar, kAoSalvar, kNoMesNovo };
  struct Case {
    const char* nome;
    Quando quando;
    std::string arquivo;  // what lies where a folder should
    std::string motivo;
    std::string linha;
  };
  // Where January 2027's folder goes in "PathSalvar".
  const std::string mes_novo = "A pasta dos XML salvos " + salvos +
                               "/202701/NFSe não pode ser criada: " + salvos +
                               "/202701 é um arquivo, e o XML de nenhuma nota emitida pode ser "
                               "salvo, e a nota autorizada fica sem registro: troque-o por uma "
                               "pasta";
  const Case cases[] = {
      {"at creation", kAoCriar, salvos, motivo, "Falha na inicialização: " + motivo},
      {"after a save", kAoSalvar, salvos, motivo, "Falha ao aplicar as configurações: " + motivo},
      {"in a new month", kNoMesNovo, salvos + "/202701", mes_novo,
       mes_novo + "; os disparos esperam na pasta"},
  };
  std::optional<testing::FixedClock> relogio;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Recomecar();
    relogio.reset();
    if (k.quando == kNoMesNovo) {
      relogio.emplace(TDateTime::EncodeDateTime(2026, 12, 31, 23, 59));
      ForceDirectories(salvos);
    } else {
      WriteFileBytes(k.arquivo, "");
    }
    programa_.campos.edtPathLogs = k.quando == kAoSalvar ? "" : salvos;
    TfrmPrincipal& j = Criar();
    int envios = 0;
    OperacoesNFSe ops = j.Principal().OperacoesComponente();
    ops.Enviar = [&](const std::string&, bool) { ++envios; };
    j.DefinirOperacoes(ops);
    EXPECT_EQ(j.Iniciada(), k.quando != kAoCriar);
    if (k.quando == kAoSalvar) {
      j.edtPathLogs->setText(QString::fromStdString(salvos));
      j.btnSalvarConfig->click();
    }
    if (k.quando == kNoMesNovo) {
      relogio.reset();
      relogio.emplace(TDateTime::EncodeDateTime(2027, 1, 1, 0, 0, 30));
      WriteFileBytes(k.arquivo, "");
      j.Timer1Timer();
    }
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{k.motivo});
    EXPECT_NE(std::find(log_.begin(), log_.end(), k.linha), log_.end());
    EXPECT_TRUE(j.PastasRecusadas());
    EXPECT_FALSE(j.Iniciada());
    WriteFileBytes(pasta_ + "XML/GERADAS/123.txt", "");
    for (int tique = 0; tique < 2; ++tique) j.Timer1Timer();
    EXPECT_EQ(envios, 0);
    EXPECT_TRUE(FileExists(pasta_ + "XML/GERADAS/123.txt"));
    EXPECT_TRUE(j.Timer1->isActive());
    EXPECT_EQ(dialogos_.mensagens.size(), 1u);

    // The file moved away: the next tick releases the passes.
    ASSERT_TRUE(DeleteFile(k.arquivo));
    j.Timer1Timer();
    EXPECT_FALSE(j.PastasRecusadas());
    EXPECT_TRUE(j.Iniciada());
    EXPECT_NE(std::find(log_.begin(), log_.end(),
                        "As pastas do programa podem ser usadas: os disparos passam a ser tomados"),
              log_.end());
    j.Timer1Timer();
    EXPECT_EQ(envios, 1);
    EXPECT_TRUE(FileExists(pasta_ + "XML/PROCESSADAS/123.txt"));
    DeleteFile(pasta_ + "XML/PROCESSADAS/123.txt");
    // The checks made this month's folder there.
    std::filesystem::remove_all(salvos);
  }
}

// Passwords sealed with a key that is gone: the window says so once and
// opens, and its passes take nothing (nor make a key) until the passwords
// are typed again and saved (the databases' in the file), or the key is back; then the settings are
// read again, the databases reopened when their account changed, and the triggers taken.
TEST_F(FrmPrincipalTest, PassesTakeNothingUntilThePasswordsOpen) {
  struct Case {
    const char* nome;
    bool digitar;          // else the key is put back
    const char* senha_bd;  // the databases' password afterwards
    bool bancos_reabertos;
  };
  const Case cases[] = {
      // The databases' has no field: written in plain text before the start.
      {"typed again and saved", true, "teste", false},
      {"key put back", false, "teste", true},
  };
  const std::string chave = pasta_ + "vorn-nfse.chave";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Recomecar();
    DeleteFile(chave);
    programa_.campos.edtSenha = "senha-cert";
    arquivo_->gravaIni(programa_.campos);
    ASSERT_EQ(std::rename(chave.c_str(), (chave + ".guardada").c_str()), 0);
    if (k.digitar) {
      std::string ini = ReadFileBytes(arquivo_->Caminho());
      const size_t senha = ini.find("Senha=", ini.find("[BancoDados]"));
      ASSERT_NE(senha, std::string::npos) << ini;
      ini.replace(senha, ini.find("\r\n", senha) - senha, "Senha=teste");
      WriteFileBytes(arquivo_->Caminho(), ini, FileMode::kOwnerOnly);
    }
    // As the program starts: the databases with the account as read.
    const CamposConfiguracao lido = arquivo_->leIni();
    dtm_ = std::make_unique<TdtmBD>(pasta_, CredenciaisBD{lido.edtUsuarioBD, lido.edtSenhaBD});
    dtm_->DataModuleCreate();
    janela_ = std::make_unique<TfrmPrincipal>(
        *dtm_, pasta_, *arquivo_, [this](const std::string& m) { log_.push_back(m); }, &dialogos_);
    TfrmPrincipal& j = *janela_;
    j.FormCreate();
    j.Principal().DefinirEsperaEstavel(std::chrono::milliseconds(0));

    ASSERT_EQ(dialogos_.mensagens.size(), 1u);
    const std::string motivo = dialogos_.mensagens[0];
    EXPECT_NE(motivo.find(", que não existe: restaure o arquivo de chave"), std::string::npos)
        << motivo;
    EXPECT_NE(std::find(log_.begin(), log_.end(), "Falha na inicialização: " + motivo), log_.end());
    EXPECT_TRUE(j.SenhasFechadas());
    EXPECT_FALSE(j.Iniciada());
    int envios = 0;
    OperacoesNFSe ops = j.Principal().OperacoesComponente();
    ops.Enviar = [&](const std::string&, bool) { ++envios; };
    j.DefinirOperacoes(ops);
    WriteFileBytes(pasta_ + "XML/GERADAS/123.txt", "");
    for (int tique = 0; tique < 2; ++tique) j.Timer1Timer();
    EXPECT_EQ(envios, 0);
    EXPECT_TRUE(FileExists(pasta_ + "XML/GERADAS/123.txt"));
    EXPECT_FALSE(FileExists(chave));
    EXPECT_TRUE(j.Timer1->isActive());

    log_.clear();
    if (k.digitar) {
      j.edtSenha->setText("senha-cert");
      j.btnSalvarConfig->click();
    } else {
      ASSERT_EQ(std::rename((chave + ".guardada").c_str(), chave.c_str()), 0);
      j.Timer1Timer();
    }
    EXPECT_EQ(dialogos_.mensagens.size(), 1u) << dialogos_.mensagens.back();
    EXPECT_FALSE(j.SenhasFechadas());
    EXPECT_TRUE(j.Iniciada());
    EXPECT_TRUE(j.Timer1->isActive());
    EXPECT_EQ(j.VornNFSe1().Configuracoes().Certificados().Senha(), "senha-cert");
    EXPECT_EQ(dtm_->Credenciais().senha, k.senha_bd);
    EXPECT_EQ(std::find(log_.begin(), log_.end(), "Bancos de dados abertos") != log_.end(),
              k.bancos_reabertos);
    EXPECT_NE(std::find(log_.begin(), log_.end(),
                        "As senhas do arquivo de configuração " + arquivo_->Caminho() +
                            " abrem com a chave " + chave + ": os disparos passam a ser tomados"),
              log_.end());
    j.Timer1Timer();
    EXPECT_EQ(envios, 1);
    EXPECT_TRUE(FileExists(pasta_ + "XML/PROCESSADAS/123.txt"));
    DeleteFile(pasta_ + "XML/PROCESSADAS/123.txt");
    DeleteFile(chave + ".guardada");
  }
}

// Closing, by the close button or by a signal, during a pass: the trigger in
// hand is finished and recorded, the rest stays for the next start.
TEST_F(FrmPrincipalTest, ClosingDuringAPassFinishesTheTriggerInHand) {
  struct Case {
    const char* nome;
    bool por_sinal;
  };
  for (const Case c : {Case{"close button", false}, Case{"signal", true}}) {
    TfrmPrincipal& j = Criar();
    std::atomic<bool> parar{false};
    j.VigiarParada(parar);
    j.show();
    int envios = 0;
    OperacoesNFSe ops = j.Principal().OperacoesComponente();
    ops.Enviar = [&](const std::string&, bool) {
      ++envios;
      if (c.por_sinal) {
        parar = true;
      } else {
        j.close();
      }
      QApplication::processEvents();
      EXPECT_TRUE(j.isVisible()) << c.nome;
    };
    j.DefinirOperacoes(ops);
    WriteFileBytes(pasta_ + "XML/GERADAS/123.txt", "");
    WriteFileBytes(pasta_ + "XML/GERADAS/211.txt", "");
    j.Timer1Timer();
    EXPECT_EQ(envios, 1) << c.nome;
    EXPECT_FALSE(j.isVisible()) << c.nome;
    EXPECT_FALSE(j.Timer1->isActive()) << c.nome;
    EXPECT_TRUE(FileExists(pasta_ + "XML/PROCESSADAS/123.txt")) << c.nome;
    EXPECT_FALSE(FileExists(pasta_ + "XML/GERADAS/123.txt")) << c.nome;
    EXPECT_TRUE(FileExists(pasta_ + "XML/GERADAS/211.txt")) << c.nome;
    DeleteFile(pasta_ + "XML/GERADAS/211.txt");
    DeleteFile(pasta_ + "XML/PROCESSADAS/123.txt");
    janela_.reset();
  }
}

}  // namespace
}  // namespace vorn
