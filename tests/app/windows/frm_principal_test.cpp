#include "app/windows/frm_principal.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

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
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/configuracao_programa.h"
#include "app/disparo_em_maos.h"
#include "app/dtm_bd.h"
#include "app/principal.h"
#include "app/windows/ferramentas_certificado.h"
#include "app/windows/frm_status.h"
#include "app/windows/operacoes_manuais.h"
#include "framework/security/dfe_ssl_xml_sign_libxml2.h"
#include "framework/security/registro_http.h"
#include "framework/security/registro_openssl.h"
#include "framework/security/vorn_dfe_win_crypt.h"
#include "framework/vorn_dfe_ssl.h"
#include "nfse/model/pnfs_nfse.h"
#include "nfse/services/vorn_nfse.h"
#include "nfse/services/vorn_nfse_notas_fiscais.h"
#include "platform/base/date_format.h"
#include "platform/base/datetime.h"
#include "platform/base/enum_ordinal.h"
#include "platform/base/files.h"
#include "platform/base/ini_file.h"
#include "platform/base/text.h"
#include "platform/certstore/cert_store.h"
#include "report/vorn_nfse_danfse_fr.h"
#include "tests/app/pasta_programa_teste.h"
#include "tests/app/windows/dialogos_falsos.h"
#include "tests/platform/certstore/store_fixture.h"
#include "tests/support/aberturas.h"
#include "tests/support/cert_kit.h"
#include "tests/support/ligacao_de_outro.h"
#include "tests/support/outro_usuario.h"
#include "tests/support/pfx_trabalhoso.h"
#include "tests/support/scoped_globals.h"

namespace vorn {
namespace {

// The name of the user the tests run as, as the program names a file's owner.
std::string Eu() {
  const passwd* eu = getpwuid(geteuid());
  return eu != nullptr ? eu->pw_name : std::to_string(geteuid());
}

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

// The libraries the program registers at its start.
void RegistrarBibliotecas() {
  RegistrarBibliotecasOpenSSL();
  RegistrarBibliotecasHttp();
  RegistrarAssinadoresXml();
  RegistrarDFeWinCrypt();
}

std::vector<std::string> Itens(const QComboBox* lista) {
  std::vector<std::string> itens;
  for (int i = 0; i < lista->count(); ++i) itens.push_back(lista->itemText(i).toStdString());
  return itens;
}

size_t Vezes(const std::vector<std::string>& linhas, const std::string& linha) {
  return static_cast<size_t>(std::count(linhas.begin(), linhas.end(), linha));
}

std::vector<std::string> LinhasDoLog(const TfrmPrincipal& j) {
  std::vector<std::string> linhas;
  for (const QString& l : j.memoLog->toPlainText().split('\n'))
    if (!l.isEmpty()) linhas.push_back(l.toStdString());
  return linhas;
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

// A window started where the settings file is not there (a first start,
// or a build installed under another name): the box and the log name the
// path it looked for, named after the program's file, and what to do; the
// window takes no trigger. Done as the box says (the library list, the
// certificate, a save, then the municipality written in the file), the
// settings saved there start the program's next window, which takes
// triggers.
TEST_F(FrmPrincipalTest, CreationWithoutTheSettingsFileSaysWhatToDoAndDoingItStarts) {
  RegistrarBibliotecas();
  const testing::CertKit& kit = testing::TestCertKit();
  SetProgramFileName(pasta_ + "vorn-nfse");
  const std::string ini = pasta_ + "vorn-nfse.ini";
  ASSERT_FALSE(FileExists(ini));
  dtm_ = std::make_unique<TdtmBD>(pasta_, CredenciaisBD{"SYSDBA", "teste"});
  dtm_->DataModuleCreate();
  janela_ = std::make_unique<TfrmPrincipal>(
      *dtm_, pasta_, *arquivo_, [this](const std::string& m) { log_.push_back(m); }, &dialogos_);
  TfrmPrincipal& j = *janela_;
  j.ExigirConfiguracaoCompleta();
  j.FormCreate();
  const std::string motivo =
      "O arquivo de configuração " + ini +
      " não existe: o programa lê as configurações do arquivo com o nome do seu próprio arquivo "
      "(vorn-nfse) mais \".ini\", na pasta do programa, e uma ligação para o programa com outro "
      "nome não muda esse nome. Se o programa foi instalado ou copiado com outro nome, dê a ele o "
      "nome de antes; se é a primeira vez, na janela, na página \"Certificado\", escolha "
      "libOpenSSL na lista \"SSLLib\"; na página \"Certificado\", informe o arquivo do "
      "certificado em \"Caminho\" e a sua senha em \"Senha\", ou o \"Número de Série\"; clique "
      "em \"Salvar Configurações\" e feche o programa; então escreva no arquivo de configuração: "
      "na seção \"Emitente\", CodCidade= com o código IBGE de sete dígitos do município do "
      "escritório, o da sua seção em Cidades.ini (o campo \"Cód. Cidade\" fica na página "
      "\"Emitente\", que a janela não mostra); e inicie o programa de novo";
  EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{motivo});
  EXPECT_NE(std::find(log_.begin(), log_.end(), "Falha na inicialização: " + motivo), log_.end());
  EXPECT_FALSE(j.Iniciada());
  EXPECT_FALSE(j.Timer1->isActive());
  EXPECT_FALSE(FileExists(ini));

  // As the box says, on the page "Certificado" only.
  j.cbSSLLib->setCurrentIndex(Ordinal(TSSLLib::libOpenSSL));
  j.edtCaminho->setText(QString::fromStdString(kit.Path("cnpj.pfx")));
  j.edtSenha->setText(testing::CertKit::kPassword);
  j.btnSalvarConfig->click();
  ASSERT_TRUE(FileExists(ini));
  EXPECT_EQ(arquivo_->Ausente(true), "");
  janela_.reset();
  // The program closed, the line written in the file.
  TIniFile(ini, true).WriteString("Emitente", "CodCidade", "9999901");
  // Not the advice's: the test databases' account and the test server's CA.
  TIniFile(ini, true).WriteString("BancoDados", "Usuario", "SYSDBA");
  TIniFile(ini, true).WriteString("BancoDados", "Senha", "teste");
  TIniFile(ini, true).WriteString("Certificado", "ArquivoCA", kit.Path("ca.crt"));

  Recomecar();
  dtm_ = std::make_unique<TdtmBD>(pasta_, CredenciaisBD{"SYSDBA", "teste"});
  dtm_->DataModuleCreate();
  janela_ = std::make_unique<TfrmPrincipal>(
      *dtm_, pasta_, *arquivo_, [this](const std::string& m) { log_.push_back(m); }, &dialogos_);
  janela_->ExigirConfiguracaoCompleta();
  janela_->FormCreate();
  EXPECT_TRUE(dialogos_.mensagens.empty()) << ::testing::PrintToString(dialogos_.mensagens);
  EXPECT_TRUE(janela_->Iniciada()) << ::testing::PrintToString(log_);
  EXPECT_TRUE(janela_->Timer1->isActive());
  EXPECT_EQ(janela_->VornNFSe1().SSL().SSLCryptLib(), TSSLCryptLib::cryOpenSSL);
}

// Settings whose libraries cannot sign or send (all "None", as a first
// save wrote them before; or one of them): the program's window says so in
// its box, naming the file, each key and what to set, and takes nothing;
// its save with a library that can writes settings the next window starts
// with.
TEST_F(FrmPrincipalTest, LibrariesThatCannotSignOrSendRefuseTheProgramsWindow) {
  RegistrarBibliotecas();
  const testing::CertKit& kit = testing::TestCertKit();
  const std::string ini = pasta_ + "vorn-nfse.ini";
  struct Case {
    const char* nome;
    int crypt, http, xml;
    std::string falta;
  };
  const Case cases[] = {
      {"all None", 0, 0, 0,
       "(\"CryptLib\" é cryNone, \"HttpLib\" é httpNone e \"XmlSignLib\" é xsNone: nenhuma "
       "biblioteca escolhida)"},
      {"signature None", 1, 3, 0, "(\"XmlSignLib\" é xsNone: nenhuma biblioteca escolhida)"},
      {"transport None", 1, 0, 1, "(\"HttpLib\" é httpNone: nenhuma biblioteca escolhida)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Recomecar();
    // Each case's trigger a new one.
    std::filesystem::remove_all(pasta_ + "XML");
    programa_.campos.cbSSLLib = Ordinal(TSSLLib::libCustom);
    programa_.campos.cbCryptLib = k.crypt;
    programa_.campos.cbHttpLib = k.http;
    programa_.campos.cbXmlSignLib = k.xml;
    programa_.campos.edtCaminho = kit.Path("cnpj.pfx");
    programa_.campos.edtSenha = testing::CertKit::kPassword;
    arquivo_->gravaIni(programa_.campos);
    dtm_ = std::make_unique<TdtmBD>(pasta_, CredenciaisBD{"SYSDBA", "teste"});
    dtm_->DataModuleCreate();
    janela_ = std::make_unique<TfrmPrincipal>(
        *dtm_, pasta_, *arquivo_, [this](const std::string& m) { log_.push_back(m); }, &dialogos_);
    TfrmPrincipal& j = *janela_;
    j.ExigirConfiguracaoCompleta();
    j.FormCreate();
    const std::string motivo =
        "O arquivo de configuração " + ini +
        " não tem o que o programa precisa para emitir as notas, e nenhum disparo é tomado: as "
        "bibliotecas da seção \"Certificado\" não podem assinar nem enviar " +
        k.falta +
        ". Para emitir, na janela, na página \"Certificado\", escolha libOpenSSL na lista "
        "\"SSLLib\"; clique em \"Salvar Configurações\" e inicie o programa de novo";
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{motivo});
    EXPECT_EQ(Vezes(log_, "Falha na inicialização: " + motivo), 1u);
    EXPECT_FALSE(j.Iniciada());
    EXPECT_FALSE(j.Timer1->isActive());

    j.cbSSLLib->setCurrentIndex(Ordinal(TSSLLib::libOpenSSL));
    j.btnSalvarConfig->click();
    Recomecar();
    dtm_ = std::make_unique<TdtmBD>(pasta_, CredenciaisBD{"SYSDBA", "teste"});
    dtm_->DataModuleCreate();
    janela_ = std::make_unique<TfrmPrincipal>(
        *dtm_, pasta_, *arquivo_, [this](const std::string& m) { log_.push_back(m); }, &dialogos_);
    janela_->ExigirConfiguracaoCompleta();
    janela_->FormCreate();
    EXPECT_TRUE(dialogos_.mensagens.empty()) << ::testing::PrintToString(dialogos_.mensagens);
    ASSERT_TRUE(janela_->Iniciada()) << ::testing::PrintToString(log_);

    // The running window's lists set so again and saved: nothing is taken
    // until a save puts them right.
    TfrmPrincipal& k2 = *janela_;
    int envios = 0;
    OperacoesNFSe ops = k2.Principal().OperacoesComponente();
    ops.Enviar = [&](const std::string&, bool) { ++envios; };
    k2.DefinirOperacoes(ops);
    k2.Principal().DefinirEsperaEstavel(std::chrono::milliseconds(0));
    k2.cbCryptLib->setCurrentIndex(k.crypt);
    k2.cbHttpLib->setCurrentIndex(k.http);
    k2.cbXmlSignLib->setCurrentIndex(k.xml);
    k2.btnSalvarConfig->click();
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{motivo});
    EXPECT_FALSE(k2.Iniciada());
    WriteFileBytes(pasta_ + "XML/GERADAS/123.txt", "");
    k2.Timer1Timer();
    EXPECT_EQ(envios, 0);
    EXPECT_TRUE(FileExists(pasta_ + "XML/GERADAS/123.txt"));
    k2.cbSSLLib->setCurrentIndex(Ordinal(TSSLLib::libOpenSSL));
    k2.btnSalvarConfig->click();
    EXPECT_TRUE(k2.Iniciada()) << ::testing::PrintToString(log_);
    EXPECT_EQ(
        Vezes(log_, "As configurações podem assinar e enviar: os disparos passam a ser tomados"),
        1u);
    k2.Timer1Timer();
    EXPECT_EQ(envios, 1);
    DeleteFile(pasta_ + "XML/GERADAS/123.txt");
  }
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
                             "/NFSe não pode ser criada: " + salvos + " é um arquivo do usuário " +
                             Eu() +
                             ", e o XML de nenhuma nota emitida pode ser salvo, e a "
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
                               "/202701 é um arquivo do usuário " + Eu() +
                               ", e o XML de nenhuma nota emitida pode ser "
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

// Another user's link at the key file's name, leading nowhere or to the
// program's own key: the save's box names the link and its owner and says
// what to do; the link and the settings file stay as they were.
TEST_F(FrmPrincipalTest, SaveThroughAnotherUsersLinkAtTheKeyFileSaysWhatToDo) {
  if (geteuid() != 0) GTEST_SKIP() << "só o root dá uma ligação a outro usuário";
  struct Case {
    const char* nome;
    bool para_a_chave;
  };
  const Case cases[] = {{"leading nowhere", false}, {"leading to the program's key", true}};
  const std::string chave = pasta_ + "vorn-nfse.chave";
  const std::string guardada = pasta_ + "guardada.chave";
  const uid_t outro = test::kOutroUsuario;
  const std::string dono = getpwuid(outro) ? getpwuid(outro)->pw_name : std::to_string(outro);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Recomecar();
    DeleteFile(chave);
    TfrmPrincipal& j = Criar();
    ASSERT_EQ(std::rename(chave.c_str(), guardada.c_str()), 0);
    ASSERT_EQ(symlink((k.para_a_chave ? guardada : pasta_ + "nenhuma").c_str(), chave.c_str()), 0);
    ASSERT_EQ(lchown(chave.c_str(), outro, outro), 0);
    const std::string ini = ReadFileBytes(arquivo_->Caminho());
    j.edtSenhaWeb->setText("digitada");
    j.btnSalvarConfig->click();
    ASSERT_EQ(dialogos_.mensagens.size(), 1u);
    const std::string& caixa = dialogos_.mensagens[0];
    EXPECT_NE(caixa.find("(a ligação simbólica " + chave + " é de outro usuário (" + dono +
                         ") e não é seguida)"),
              std::string::npos)
        << caixa;
    EXPECT_TRUE(caixa.ends_with(": remova-a com esse usuário ou com o root")) << caixa;
    EXPECT_EQ(EntryKindOf(chave), EntryKind::kLink);
    EXPECT_EQ(ReadFileBytes(arquivo_->Caminho()), ini);
    DeleteFile(chave);
    ASSERT_EQ(std::rename(guardada.c_str(), chave.c_str()), 0);
  }
}

// What the window adds to a refused certificate's words: what releases the
// passes.
const char kEsperaArquivo[] =
    ". Nenhum disparo é tomado enquanto isso: os disparos passam a ser tomados sozinhos assim "
    "que houver nesse caminho um certificado que pode ser usado, ou ao salvar com \"Salvar "
    "Configurações\" as configurações com um certificado que pode ser usado";
const char kCertificadoLiberado[] =
    "O certificado das configurações pode ser usado: os disparos passam a ser tomados";

// A certificate the window cannot use at its start: it says why, in the
// office's words and with what releases the passes, in a box, on the log and
// on the page "Log", opens, and its passes take nothing until the settings
// are saved with one it can use (the password typed again), or its file is
// put right on disk (renewed in place, put where it was missing, another
// user's link replaced by it, one asking far too much work replaced by the
// one issued), which a tick reads again with no save: a tick opens the file
// only once it changed; then the triggers are taken, and the file is no
// more looked at.
TEST_F(FrmPrincipalTest, PassesTakeNothingUntilTheCertificateCanBeUsed) {
  RegistrarBibliotecas();
  const std::string pfx = testing::TestCertKit().Read("cnpj.pfx");
  const std::string cert = pasta_ + "certificado.pfx";
  const std::string conferir =
      "confira o caminho em \"Caminho\" na página \"Certificado\", ou ponha nele o arquivo do "
      "certificado";
  struct Case {
    const char* nome;
    const char* senha;
    std::function<void()> fazer;  // at `cert`
    std::string motivo;           // after the file's name
    bool digitar;                 // the password typed again, else the whole file put in place
  };
  const auto bytes = [&](std::string b) { return [&cert, b] { WriteFileBytes(cert, b); }; };
  std::vector<Case> cases = {
      {"wrong password, typed again", "errada", bytes(pfx),
       " não pode ser usado (a senha não abre o certificado), e nenhuma nota pode ser assinada: "
       "digite a senha do certificado em \"Senha\" na página \"Certificado\"",
       true},
      {"cut short, renewed in place", testing::CertKit::kPassword, bytes(pfx.substr(0, 1000)),
       " não pode ser usado (o arquivo não é um certificado PFX inteiro: o certificado PFX que ele "
       "começa tem " +
           std::to_string(pfx.size()) +
           " bytes, e o arquivo só tem 1000), e nenhuma nota pode ser assinada: ponha nesse "
           "caminho o arquivo PFX do certificado, inteiro e sem nada depois dele",
       false},
      {"missing, put in place", testing::CertKit::kPassword, [] {},
       " não pode ser usado (o arquivo não existe), e nenhuma nota pode ser assinada: " + conferir,
       false},
      {"asking 2^31 - 1 rounds for its MAC, replaced", testing::CertKit::kPassword,
       bytes(test::PfxPedindo(pfx, {{test::ParteDoPfx::kMac, 2147483647}},
                              testing::CertKit::kPassword)),
       " não pode ser usado (o arquivo pede trabalho demais para ser aberto (2147483647 "
       "rodadas de derivação da chave para a verificação de integridade (MAC), 2048 para os "
       "certificados e 2048 para a chave privada), mais do que o programa gasta para abrir um "
       "certificado), e nenhuma nota pode ser assinada: exporte o certificado de novo com "
       "menos rodadas (o openssl usa 2048), ou ponha nesse caminho o arquivo PFX que a "
       "certificadora emitiu",
       false},
  };
  if (geteuid() == 0)
    cases.push_back(
        {"another user's link, replaced by the file", testing::CertKit::kPassword,
         [&] {
           test::TrocarPorLigacao(cert, testing::TestCertKit().Path("cnpj.pfx"),
                                  test::kOutroUsuario);
         },
         " não pode ser usado (o arquivo é uma ligação simbólica de outro usuário (" +
             std::to_string(test::kOutroUsuario) +
             "), que o programa não segue), e nenhuma nota pode ser assinada: troque a ligação "
             "pelo arquivo, ou faça a ligação com o root ou com o usuário do programa",
         false});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Recomecar();
    std::filesystem::remove(cert);
    std::filesystem::remove(cert + ".real");
    k.fazer();
    programa_.campos.cbSSLLib = Ordinal(TSSLLib::libOpenSSL);
    programa_.campos.cbCryptLib = Ordinal(TSSLCryptLib::cryOpenSSL);
    programa_.campos.cbHttpLib = Ordinal(TSSLHttpLib::httpOpenSSL);
    programa_.campos.cbXmlSignLib = Ordinal(TSSLXmlSignLib::xsXmlSec);
    programa_.campos.edtCaminho = cert;
    programa_.campos.edtSenha = k.senha;
    TfrmPrincipal& j = Criar();
    int envios = 0;
    OperacoesNFSe ops = j.Principal().OperacoesComponente();
    ops.Enviar = [&](const std::string&, bool) { ++envios; };
    j.DefinirOperacoes(ops);

    const std::string motivo = "O certificado do arquivo " + cert + k.motivo + kEsperaArquivo;
    const std::string recusa = "Falha na inicialização: " + motivo;
    EXPECT_EQ(dialogos_.mensagens, std::vector<std::string>{motivo});
    EXPECT_EQ(Vezes(log_, recusa), 1u) << ::testing::PrintToString(log_);
    EXPECT_TRUE(j.CertificadoRecusado());
    EXPECT_FALSE(j.Iniciada());
    WriteFileBytes(pasta_ + "XML/GERADAS/123.txt", "");
    // Unchanged, the file is looked at and never opened.
    test::Aberturas aberturas(pasta_, "certificado.pfx");
    ASSERT_TRUE(aberturas.Vigiando());
    for (int tique = 0; tique < 3; ++tique) {
      j.Timer1Timer();
      EXPECT_EQ(aberturas.Contar(), 0) << "tick " << tique;
    }
    EXPECT_EQ(envios, 0);
    EXPECT_TRUE(FileExists(pasta_ + "XML/GERADAS/123.txt"));
    EXPECT_TRUE(j.Timer1->isActive());
    // Said once on the page, whatever the ticks.
    EXPECT_EQ(LinhasDoLog(j), std::vector<std::string>{recusa});

    if (k.digitar) {
      // The file written again as it was: read again at the next tick
      // alone, and still refused with nothing more said; the field typed
      // is nothing until saved.
      WriteFileBytes(cert, pfx);
      j.edtSenha->setText(testing::CertKit::kPassword);
      aberturas.Contar();
      j.Timer1Timer();
      EXPECT_GT(aberturas.Contar(), 0);
      j.Timer1Timer();
      EXPECT_EQ(aberturas.Contar(), 0);
      EXPECT_EQ(envios, 0);
      EXPECT_TRUE(j.CertificadoRecusado());
      EXPECT_EQ(LinhasDoLog(j), std::vector<std::string>{recusa});
      j.btnSalvarConfig->click();
    } else {
      // Put right on disk alone: the next tick reads it.
      if (EntryKindOf(cert) == EntryKind::kLink) std::filesystem::remove(cert);
      WriteFileBytes(cert, pfx);
      j.Timer1Timer();
    }
    EXPECT_EQ(dialogos_.mensagens.size(), 1u) << dialogos_.mensagens.back();
    EXPECT_FALSE(j.CertificadoRecusado());
    EXPECT_TRUE(j.Iniciada());
    EXPECT_EQ(Vezes(log_, kCertificadoLiberado), 1u);
    EXPECT_EQ(LinhasDoLog(j), (std::vector<std::string>{recusa, kCertificadoLiberado}));
    j.Timer1Timer();
    EXPECT_EQ(envios, 1);
    EXPECT_TRUE(FileExists(pasta_ + "XML/PROCESSADAS/123.txt"));
    DeleteFile(pasta_ + "XML/PROCESSADAS/123.txt");

    // Once it can be used, its file is no more looked at: gone, the
    // triggers are still taken.
    std::filesystem::remove(cert);
    WriteFileBytes(pasta_ + "XML/GERADAS/211.txt", "");
    for (int tique = 0; tique < 2; ++tique) j.Timer1Timer();
    EXPECT_EQ(envios, 2);
    EXPECT_FALSE(j.CertificadoRecusado());
    EXPECT_EQ(Vezes(LinhasDoLog(j), kCertificadoLiberado), 1u);
    DeleteFile(pasta_ + "XML/PROCESSADAS/211.txt");
  }
}

// A close while a certificate's opening runs (a file within the bound that
// takes a core many seconds: 90,000,000 rounds on its MAC) ends the opening
// at once: the save returns with the stop set, and nothing is said of the
// file or refused. At once or a little later, several times.
TEST_F(FrmPrincipalTest, ACloseEndsACertificatesOpening) {
  RegistrarBibliotecas();
  const std::string pfx = testing::TestCertKit().Read("cnpj.pfx");
  const std::string cert = pasta_ + "certificado.pfx";
  const std::string longo =
      test::PfxPedindo(pfx, {{test::ParteDoPfx::kMac, 90000000}}, testing::CertKit::kPassword);
  for (int vez = 0; vez < 3; ++vez) {
    SCOPED_TRACE(vez);
    Recomecar();
    WriteFileBytes(cert, pfx);
    programa_.campos.cbSSLLib = Ordinal(TSSLLib::libOpenSSL);
    programa_.campos.cbCryptLib = Ordinal(TSSLCryptLib::cryOpenSSL);
    programa_.campos.cbHttpLib = Ordinal(TSSLHttpLib::httpOpenSSL);
    programa_.campos.cbXmlSignLib = Ordinal(TSSLXmlSignLib::xsXmlSec);
    programa_.campos.edtCaminho = cert;
    programa_.campos.edtSenha = testing::CertKit::kPassword;
    TfrmPrincipal& j = Criar();
    ASSERT_TRUE(j.Iniciada());
    std::atomic<bool> parar{false};
    j.VigiarParada(parar);
    j.show();
    WriteFileBytes(cert, longo);
    QTimer::singleShot(100 * vez, &j, [&j] { j.close(); });
    // Saved, the settings read the file again.
    j.btnSalvarConfigClick();
    EXPECT_TRUE(parar);
    EXPECT_FALSE(j.CertificadoRecusado());
    EXPECT_TRUE(dialogos_.mensagens.empty()) << ::testing::PrintToString(dialogos_.mensagens);
    Recomecar();
  }
}

// A save after the certificate's file was removed, or with its path
// mistyped, with either library: the certificate is refused as missing, and
// nothing is signed with the one loaded before, whose bytes the component
// kept from that load: no signature made, no trigger taken.
TEST_F(FrmPrincipalTest, SaveWithTheFileGoneSignsNothingWithTheCertificateLoadedBefore) {
  RegistrarBibliotecas();
  const std::string pfx = testing::TestCertKit().Read("cnpj.pfx");
  const std::string cert = pasta_ + "certificado.pfx";
  struct Case {
    const char* nome;
    TSSLLib ssl;
    TSSLCryptLib crypt;
    TSSLHttpLib http;
    TSSLXmlSignLib xml;
    bool digitado_errado;  // else the file removed
  };
  const Case cases[] = {
      {"OpenSSL, the file removed", TSSLLib::libOpenSSL, TSSLCryptLib::cryOpenSSL,
       TSSLHttpLib::httpOpenSSL, TSSLXmlSignLib::xsXmlSec, false},
      {"OpenSSL, the path mistyped", TSSLLib::libOpenSSL, TSSLCryptLib::cryOpenSSL,
       TSSLHttpLib::httpOpenSSL, TSSLXmlSignLib::xsXmlSec, true},
      {"WinCrypt, the file removed", TSSLLib::libWinCrypt, TSSLCryptLib::cryWinCrypt,
       TSSLHttpLib::httpWinHttp, TSSLXmlSignLib::xsLibXml2, false},
      {"WinCrypt, the path mistyped", TSSLLib::libWinCrypt, TSSLCryptLib::cryWinCrypt,
       TSSLHttpLib::httpWinHttp, TSSLXmlSignLib::xsLibXml2, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Recomecar();
    WriteFileBytes(cert, pfx);
    programa_.campos.cbSSLLib = Ordinal(k.ssl);
    programa_.campos.cbCryptLib = Ordinal(k.crypt);
    programa_.campos.cbHttpLib = Ordinal(k.http);
    programa_.campos.cbXmlSignLib = Ordinal(k.xml);
    programa_.campos.edtCaminho = cert;
    programa_.campos.edtSenha = testing::CertKit::kPassword;
    TfrmPrincipal& j = Criar();
    ASSERT_EQ(j.VornNFSe1().SSL().SSLCryptLib(), k.crypt);
    ASSERT_FALSE(j.CertificadoRecusado()) << ::testing::PrintToString(dialogos_.mensagens);
    int envios = 0;
    OperacoesNFSe ops = j.Principal().OperacoesComponente();
    ops.Enviar = [&](const std::string&, bool) { ++envios; };
    j.DefinirOperacoes(ops);
    const auto assinar = [&] {
      return j.VornNFSe1().SSL().CalcHash(std::string("texto"), TSSLDgst::dgstSHA256,
                                          TSSLHashOutput::outBase64, true);
    };
    EXPECT_FALSE(assinar().empty());

    const std::string caminho = k.digitado_errado ? pasta_ + "certificado.pfz" : cert;
    if (k.digitado_errado) {
      j.edtCaminho->setText(QString::fromStdString(caminho));
    } else {
      std::filesystem::remove(cert);
    }
    j.btnSalvarConfig->click();
    EXPECT_TRUE(j.CertificadoRecusado());
    ASSERT_EQ(dialogos_.mensagens.size(), 1u);
    EXPECT_EQ(dialogos_.mensagens[0].rfind("O certificado do arquivo " + caminho +
                                               " não pode ser usado (o arquivo não existe)",
                                           0),
              0u)
        << dialogos_.mensagens[0];
    EXPECT_ANY_THROW(assinar());
    WriteFileBytes(pasta_ + "XML/GERADAS/123.txt", "");
    for (int tique = 0; tique < 2; ++tique) j.Timer1Timer();
    EXPECT_EQ(envios, 0);
    EXPECT_TRUE(FileExists(pasta_ + "XML/GERADAS/123.txt"));
    DeleteFile(pasta_ + "XML/GERADAS/123.txt");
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
    // A close is a stop as a signal's, for all that waits on one.
    EXPECT_TRUE(parar) << c.nome;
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

// The lines a close during a pass says, beside the one a stop signal says.
const char kFechamentoPedido[] =
    "Fechamento pedido: a janela se fecha sozinha quando esse disparo terminar, sem tomar outro; "
    "até lá nada precisa ser feito, e os outros disparos ficam na pasta para o próximo início";

// A close during a held send (the trigger's flow still in hand), by the
// close button or after a stop signal, once or twice: the window's log and
// the program's lines say what it waits for, as a stop signal says it, and
// that the window closes by itself; the program's lines say the stop once.
TEST_F(FrmPrincipalTest, ClosingDuringAPassSaysWhatItWaitsFor) {
  struct Case {
    const char* nome;
    bool sinal_antes;  // a stop signal came first, which said its line
    int fechamentos;
  };
  const Case cases[] = {
      {"close button", false, 1},
      {"close button twice", false, 2},
      {"signal, then the window closes", true, 1},
  };
  for (const Case& c : cases) {
    for (int vez = 0; vez < 3; ++vez) {
      SCOPED_TRACE(std::string(c.nome) + ", run " + std::to_string(vez));
      Recomecar();
      TfrmPrincipal& j = Criar();
      DisparoEmMaos em_maos;
      j.Principal().DefinirEmMaos(em_maos);
      std::atomic<bool> parar{false};
      j.VigiarParada(parar);
      j.show();
      std::string linha_parada;
      OperacoesNFSe ops = j.Principal().OperacoesComponente();
      ops.Enviar = [&](const std::string& lote, bool) {
        linha_parada = "Parada pedida: aguardando o fim do disparo 123.txt (lote " + lote + ")";
        if (c.sinal_antes) {
          // As the program's signal thread does.
          log_.push_back(em_maos.Parada());
          parar = true;
        } else {
          for (int i = 0; i < c.fechamentos; ++i) j.close();
        }
        // Held until the window said it, its events going on meanwhile.
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Vezes(LinhasDoLog(j), kFechamentoPedido) == 0 &&
               std::chrono::steady_clock::now() < limite) {
          QApplication::processEvents();
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        QApplication::processEvents();
        EXPECT_TRUE(j.isVisible());
        EXPECT_EQ(LinhasDoLog(j), (std::vector<std::string>{linha_parada, kFechamentoPedido}));
      };
      j.DefinirOperacoes(ops);
      WriteFileBytes(pasta_ + "XML/GERADAS/123.txt", "");
      WriteFileBytes(pasta_ + "XML/GERADAS/211.txt", "");
      j.Timer1Timer();
      ASSERT_FALSE(linha_parada.empty());
      EXPECT_FALSE(j.isVisible());
      EXPECT_EQ(Vezes(log_, linha_parada), 1u);
      EXPECT_EQ(Vezes(log_, kFechamentoPedido), 1u);
      EXPECT_LT(std::find(log_.begin(), log_.end(), linha_parada),
                std::find(log_.begin(), log_.end(), kFechamentoPedido));
      EXPECT_EQ(LinhasDoLog(j), (std::vector<std::string>{linha_parada, kFechamentoPedido}));
      EXPECT_TRUE(dialogos_.mensagens.empty());
      EXPECT_TRUE(FileExists(pasta_ + "XML/PROCESSADAS/123.txt"));
      EXPECT_TRUE(FileExists(pasta_ + "XML/GERADAS/211.txt"));
      DeleteFile(pasta_ + "XML/GERADAS/211.txt");
      DeleteFile(pasta_ + "XML/PROCESSADAS/123.txt");
    }
  }
}

// Serial number as the libraries show it: most significant byte first.
std::string SerieDoDer(const Bytes& der) {
  const std::shared_ptr<platform::CertContext> cert = platform::CertContext::Create(der);
  if (!cert) return "(nenhum)";
  const Bytes blob = cert->SerialNumberBlob();
  return BytesToHex(std::string(blob.rbegin(), blob.rend()));
}

// The serial of the certificate a signed text carries.
std::string SerieDaAssinatura(const std::string& assinado) {
  const std::string abre = "<X509Certificate>", fecha = "</X509Certificate>";
  const size_t i = assinado.find(abre);
  if (i == std::string::npos) return "(sem assinatura)";
  const size_t f = assinado.find(fecha, i);
  return SerieDoDer(DecodeBase64(assinado.substr(i + abre.size(), f - i - abre.size())));
}

// The settings name the certificate of serial 1002; a tool of the page
// "Certificado" picks (or reads) the one of serial 1006. The lots the
// passes send afterwards are signed with the settings' certificate until a
// save gives them the field's; a field put back by hand and saved keeps
// the settings'. The send signs its lot with the component, as its own
// send does, and records the serial.
TEST_F(FrmPrincipalTest, CertificateToolsLeaveTheLotsToTheSettingsUntilSaved) {
  RegistrarBibliotecas();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string lojas = std::string(VORN_TEST_TMP) + "/stores/" + info->name();
  std::filesystem::remove_all(lojas);
  platform::SetCertStoreRoot(lojas);
  struct Raiz {
    ~Raiz() { platform::SetCertStoreRoot(""); }
  } raiz;
  for (const char* crt : {"cnpj.crt", "long.crt"}) {
    auto loja = platform::CertStore::OpenSystem(platform::StoreLocation::kCurrentUser, "My", false);
    ASSERT_TRUE(loja);
    ASSERT_TRUE(loja->Install(testing::StoreTest::KitDer(crt),
                              testing::TestCertKit().Read("client.key"), {}));
  }
  const std::string configurado = SerieDoDer(testing::StoreTest::KitDer("cnpj.crt"));
  const std::string escolhido = SerieDoDer(testing::StoreTest::KitDer("long.crt"));
  ASSERT_EQ(configurado, "1002");
  ASSERT_EQ(escolhido, "1006");
  programa_.campos.cbSSLLib = Ordinal(TSSLLib::libWinCrypt);
  programa_.campos.cbCryptLib = Ordinal(TSSLCryptLib::cryWinCrypt);
  programa_.campos.cbHttpLib = Ordinal(TSSLHttpLib::httpWinHttp);
  programa_.campos.cbXmlSignLib = Ordinal(TSSLXmlSignLib::xsLibXml2);
  programa_.campos.edtNumSerie = configurado;

  enum Ferramenta { kSelecionar, kLeituraX509 };
  struct Case {
    const char* nome;
    Ferramenta ferramenta;
    const char* campo;  // typed into the serial field afterwards, when given
    bool salvar;
    std::string assinado_com;
  };
  const Case cases[] = {
      {"picked, not saved", kSelecionar, nullptr, false, configurado},
      {"picked, field put back by hand", kSelecionar, "1002", false, configurado},
      {"picked, field put back by hand and saved", kSelecionar, "1002", true, configurado},
      {"picked and saved", kSelecionar, nullptr, true, escolhido},
      {"read as X509", kLeituraX509, nullptr, false, configurado},
  };
  const std::string lote =
      "<EnviarLoteRpsEnvio xmlns=\"urn:nfse\"><LoteRps Id=\"L1\"><NumeroLote>1</NumeroLote>"
      "</LoteRps></EnviarLoteRpsEnvio>";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.nome);
    Recomecar();
    TfrmPrincipal& j = Criar();
    std::vector<std::string> series;
    OperacoesNFSe ops = j.Principal().OperacoesComponente();
    ops.Enviar = [&](const std::string&, bool) {
      series.push_back(SerieDaAssinatura(
          j.VornNFSe1().NotasFiscais().AssinarLote(lote, "EnviarLoteRpsEnvio", "LoteRps", true)));
    };
    j.DefinirOperacoes(ops);
    // A lot before the tool: the settings' certificate is loaded.
    WriteFileBytes(pasta_ + "XML/GERADAS/123.txt", "");
    j.Timer1Timer();
    ASSERT_EQ(series, std::vector<std::string>{configurado}) << ::testing::PrintToString(log_);
    DeleteFile(pasta_ + "XML/PROCESSADAS/123.txt");

    if (k.ferramenta == kSelecionar) {
      dialogos_.janela = [&](QDialog& d) {
        QTableWidget& grade = *static_cast<TfrSelecionarCertificado&>(d).StringGrid1();
        for (int l = 0; l < grade.rowCount(); ++l)
          if (grade.item(l, 3)->text().toStdString() == escolhido) grade.setCurrentCell(l, 0);
        return true;
      };
      j.btnGetCert->click();
      EXPECT_EQ(j.edtNumSerie->text().toStdString(), escolhido);
    } else {
      j.MemoDados->setPlainText(
          QString::fromStdString(EncodeBase64(testing::StoreTest::KitDer("long.crt"))));
      j.btn9->click();
      EXPECT_NE(j.MemoResp->toPlainText().toStdString().find(escolhido), std::string::npos);
    }
    if (k.campo != nullptr) j.edtNumSerie->setText(k.campo);
    if (k.salvar) j.btnSalvarConfig->click();
    EXPECT_TRUE(dialogos_.mensagens.empty()) << dialogos_.mensagens.front();

    // Two lots later in the batch.
    for (int passe = 0; passe < 2; ++passe) {
      WriteFileBytes(pasta_ + "XML/GERADAS/123.txt", "");
      j.Timer1Timer();
      EXPECT_TRUE(FileExists(pasta_ + "XML/PROCESSADAS/123.txt"));
      DeleteFile(pasta_ + "XML/PROCESSADAS/123.txt");
    }
    EXPECT_EQ(series, (std::vector<std::string>{configurado, k.assinado_com, k.assinado_com}));
    EXPECT_TRUE(dialogos_.mensagens.empty()) << dialogos_.mensagens.front();
  }
}

// A loopback port that takes connections and never answers: a server that
// hangs in the TLS handshake.
class PortaMuda {
 public:
  PortaMuda() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 16);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    porta_ = ntohs(addr.sin_port);
  }
  ~PortaMuda() { ::close(fd_); }
  PortaMuda(const PortaMuda&) = delete;
  PortaMuda& operator=(const PortaMuda&) = delete;
  int Porta() const { return porta_; }

 private:
  int fd_ = -1;
  int porta_ = 0;
};

// A stop, by the close button or a signal, at several moments of the test
// "HTTPS sem Certificado" against a server that never answers, with the
// longest "TimeOut": the post is cut short, the log names the test as
// interrupted, no box waits for a person, and the window closes. No pass
// runs meanwhile. The deadline only guards against a wait for the TimeOut.
TEST_F(FrmPrincipalTest, StopCutsShortTheHttpsTest) {
  RegistrarBibliotecas();
  PortaMuda servidor;
  programa_.campos.seTimeOut = kTimeOutMaximo;
  const std::string linha = "O teste \"HTTPS sem Certificado\" foi interrompido pela parada";
  struct Case {
    const char* nome;
    bool sinal;
  };
  for (const Case c : {Case{"close button", false}, Case{"signal", true}}) {
    for (const int apos_ms : {0, 20, 100, 400}) {
      SCOPED_TRACE(std::string(c.nome) + " after " + std::to_string(apos_ms) + " ms");
      Recomecar();
      TfrmPrincipal& j = Criar();
      j.cbSSLLib->setCurrentIndex(Ordinal(TSSLLib::libWinCrypt));
      ASSERT_EQ(j.VornNFSe1().SSL().TimeOut(), kTimeOutMaximo);
      std::atomic<bool> parar{false};
      j.VigiarParada(parar);
      j.show();
      int envios = 0;
      OperacoesNFSe ops = j.Principal().OperacoesComponente();
      ops.Enviar = [&](const std::string&, bool) { ++envios; };
      j.DefinirOperacoes(ops);
      WriteFileBytes(pasta_ + "XML/GERADAS/123.txt", "");
      j.Ferramentas().URLTesteHTTPS =
          "https://127.0.0.1:" + std::to_string(servidor.Porta()) + "/ws";
      j.MemoResp->setPlainText("antiga");
      const bool com_certificado = j.VornNFSe1().SSL().UseCertificateHTTP();
      bool em_teste = false;
      QTimer::singleShot(apos_ms, &j, [&] {
        em_teste = j.EmTeste();
        if (c.sinal) {
          parar = true;
        } else {
          j.close();
        }
      });
      const auto inicio = std::chrono::steady_clock::now();
      j.btn8->click();
      const auto passou = std::chrono::steady_clock::now() - inicio;
      EXPECT_TRUE(em_teste);
      EXPECT_LT(passou, std::chrono::seconds(60));
      EXPECT_EQ(Vezes(log_, linha), 1u);
      EXPECT_EQ(LinhasDoLog(j), std::vector<std::string>{linha});
      EXPECT_TRUE(dialogos_.mensagens.empty()) << dialogos_.mensagens.front();
      EXPECT_EQ(j.MemoResp->toPlainText().toStdString(), "antiga");
      EXPECT_EQ(j.VornNFSe1().SSL().UseCertificateHTTP(), com_certificado);
      EXPECT_FALSE(j.EmTeste());
      EXPECT_FALSE(j.isVisible());
      EXPECT_FALSE(j.Timer1->isActive());
      EXPECT_EQ(envios, 0);
      EXPECT_TRUE(FileExists(pasta_ + "XML/GERADAS/123.txt"));
      DeleteFile(pasta_ + "XML/GERADAS/123.txt");
    }
  }
}

// A close is a stop at once, as a stop signal is: the close itself sets the
// stop flag, for whatever waits on it (a pass held by a database, a test's
// post) to see it there, and never only once the pass or the post ends.
// Each case several times.
TEST_F(FrmPrincipalTest, CloseSetsTheStopFlagAtOnce) {
  RegistrarBibliotecas();
  PortaMuda servidor;
  programa_.campos.seTimeOut = kTimeOutMaximo;
  enum class Quando { kSemPasse, kNoPasse, kNoTeste };
  struct Case {
    const char* nome;
    Quando quando;
  };
  const Case cases[] = {
      {"with no pass", Quando::kSemPasse},
      {"during a pass", Quando::kNoPasse},
      {"during the post of the test \"HTTPS sem Certificado\"", Quando::kNoTeste},
  };
  for (const Case& c : cases) {
    for (int vez = 0; vez < 3; ++vez) {
      SCOPED_TRACE(std::string(c.nome) + ", run " + std::to_string(vez));
      Recomecar();
      TfrmPrincipal& j = Criar();
      std::atomic<bool> parar{false};
      j.VigiarParada(parar);
      j.show();
      // The flag as the close left it, before any other event.
      std::optional<bool> apos_fechar;
      bool ocupada = false;
      const auto fechar = [&] {
        ocupada = j.EmPasse() || j.EmTeste();
        j.close();
        apos_fechar = parar.load();
      };
      switch (c.quando) {
        case Quando::kSemPasse:
          fechar();
          break;
        case Quando::kNoPasse: {
          OperacoesNFSe ops = j.Principal().OperacoesComponente();
          ops.Enviar = [&](const std::string&, bool) { fechar(); };
          j.DefinirOperacoes(ops);
          WriteFileBytes(pasta_ + "XML/GERADAS/123.txt", "");
          j.Timer1Timer();
          DeleteFile(pasta_ + "XML/PROCESSADAS/123.txt");
          break;
        }
        case Quando::kNoTeste:
          j.cbSSLLib->setCurrentIndex(Ordinal(TSSLLib::libWinCrypt));
          j.Ferramentas().URLTesteHTTPS =
              "https://127.0.0.1:" + std::to_string(servidor.Porta()) + "/ws";
          QTimer::singleShot(0, &j, fechar);
          j.btn8->click();
          break;
      }
      ASSERT_TRUE(apos_fechar.has_value());
      EXPECT_TRUE(*apos_fechar);
      EXPECT_EQ(ocupada, c.quando != Quando::kSemPasse);
      EXPECT_FALSE(j.isVisible());
    }
  }
}

}  // namespace
}  // namespace vorn
