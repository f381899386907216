/*
 * Tests the certificate tools' button handlers against widgets built in the fixture and a
 * DialogosFalsos that answers their dialogs, with certificates installed in a per-test store by
 * StoreTest. Each test sets up the shared TDFeSSL, the widgets and the canned answers, calls a
 * handler on a fresh TFerramentasCertificado from Ferramentas(), and checks the widgets, the
 * recorded messages or the dialog's grid. Expected serials, digests and signatures come from the
 * openssl command line, run on the same test certificate kit.
 */
#include "app/windows/ferramentas_certificado.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <functional>
#include <regex>

#include "framework/security/registro_openssl.h"
#include "framework/security/vorn_dfe_win_crypt.h"
#include "framework/vorn_dfe_ssl.h"
#include "platform/base/enum_ordinal.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"
#include "tests/app/windows/dialogos_falsos.h"
#include "tests/platform/certstore/store_fixture.h"
#include "tests/support/closed_port.h"
#include "tests/support/test_https_server.h"

namespace vorn {
namespace {

using testing::CertKit;
using testing::RunCommand;
using testing::TestCertKit;

// Reads the grid's cells row by row, using an empty string where a cell has no item, so rows
// compare as plain vectors.
std::vector<std::vector<std::string>> Linhas(const QTableWidget& grade) {
  std::vector<std::vector<std::string>> linhas;
  for (int l = 0; l < grade.rowCount(); ++l) {
    std::vector<std::string> linha;
    for (int c = 0; c < grade.columnCount(); ++c) {
      linha.push_back(grade.item(l, c) ? grade.item(l, c)->text().toStdString() : "");
    }
    linhas.push_back(linha);
  }
  return linhas;
}

// openssl prints "serial=HEX". The part after '=' is trimmed and padded to an even length, e.g.
// "ABC" becomes "0ABC", to match a byte-wise hex rendering of the serial.
std::string Serie(const std::string& crt) {
  std::string s = RunCommand("openssl x509 -noout -serial -in '" + TestCertKit().Path(crt) + "'");
  s = Trim(s.substr(s.find('=') + 1));
  return s.size() % 2 ? "0" + s : s;
}

class FerramentasTest : public testing::StoreTest {
 protected:
  // Both crypto backends are registered before any TDFeSSL use. Every widget has janela_ as its
  // parent, which owns and deletes it. The "anterior" texts let tests see whether a handler
  // touched a field, and MostraRespostas counts how many times a handler shows its results.
  void SetUp() override {
    StoreTest::SetUp();
    RegistrarDFeWinCrypt();
    RegistrarBibliotecasOpenSSL();
    controles_.janela = &janela_;
    controles_.edtNumSerie = new QLineEdit("anterior", &janela_);
    controles_.edtCaminho = new QLineEdit("anterior", &janela_);
    controles_.Edit1 = new QLineEdit(&janela_);
    controles_.cbAssinar = new QCheckBox("Assinar", &janela_);
    controles_.MemoResp = new QPlainTextEdit(&janela_);
    controles_.MemoDados = new QPlainTextEdit(&janela_);
    controles_.MostraRespostas = [this] { ++respostas_; };
  }
  void TearDown() override {
    // SelectionDialogWritesTheChosenSerial installs a chooser that lives on its own stack.
    // Resetting the chooser here keeps it from outliving that test.
    platform::SetCertChooser(nullptr);
    StoreTest::TearDown();
  }
  TFerramentasCertificado Ferramentas() {
    // A new tools object on the same shared state. The program folder given here is the initial
    // folder that PfxDialog expects in the file request.
    return TFerramentasCertificado(ssl_, controles_, dialogos_, "/pasta/do/programa");
  }
  void CarregaPFX() {
    ssl_.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
    ssl_.SetDadosPFX(TestCertKit().Read("cnpj.pfx"));
    ssl_.SetSenha(CertKit::kPassword);
  }
  std::string Resp() const { return controles_.MemoResp->toPlainText().toStdString(); }

  // janela_ is declared first, so it is destroyed last, after everything that points at its child
  // widgets.
  QWidget janela_;
  TControlesCertificado controles_;
  DialogosFalsos dialogos_;
  TDFeSSL ssl_;
  int respostas_ = 0;
};

TEST_F(FerramentasTest, StoreBrowserListsCertificatesWithCnpjInStoreOrder) {
  // Four certificates are installed, and one of them (san_none) has no CNPJ, so the grid must show
  // three rows.
  for (const char* crt : {"cnpj.crt", "san_none.crt", "san_cnpj.crt", "long.crt"}) {
    Install("My", crt, "", {});
  }
  // The store's own order, without the certificate that has no CNPJ.
  std::vector<std::string> esperadas;
  for (const auto& c :
       platform::CertStore::OpenSystem(platform::StoreLocation::kCurrentUser, "My", true)
           ->Certificates()) {
    Bytes blob = c->SerialNumberBlob();
    if (c->Encoded() != StoreTest::KitDer("san_none.crt")) {
      // The serial blob is reversed before the hex conversion, giving the byte order the grid is
      // expected to show.
      esperadas.push_back(BytesToHex(std::string(blob.rbegin(), blob.rend())));
    }
  }
  ASSERT_EQ(esperadas.size(), 3u);

  ssl_.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  std::vector<std::vector<std::string>> linhas;
  QStringList cabecalhos;
  // The fake dialog captures the grid and its headers, checks the name column's width, selects the
  // third row and accepts; that row's serial must end up in edtNumSerie.
  dialogos_.janela = [&](QDialog& j) {
    auto& grade = *static_cast<TfrSelecionarCertificado&>(j).StringGrid1();
    linhas = Linhas(grade);
    for (int c = 0; c < grade.columnCount(); ++c) {
      cabecalhos << grade.horizontalHeaderItem(c)->text();
    }
    EXPECT_EQ(grade.columnWidth(1), 250);
    grade.setCurrentCell(2, 1);
    return true;
  };
  Ferramentas().btn1Click();
  EXPECT_EQ(cabecalhos.join("|").toStdString(),
            "Num.Série|Razão Social|CNPJ|Validade|Certificadora");
  ASSERT_EQ(linhas.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(linhas[i][0], esperadas[i]) << i;
    EXPECT_EQ(linhas[i][2], "11222333000181") << i;
    EXPECT_TRUE(std::regex_match(linhas[i][3], std::regex(R"(\d\d/\d\d/\d{4})"))) << linhas[i][3];
  }
  EXPECT_EQ(controles_.edtNumSerie->text().toStdString(), esperadas[2]);

  // Cancel changes nothing.
  controles_.edtNumSerie->setText("anterior");
  // A rejected dialog must leave the field as it was set just before.
  dialogos_.janela = [](QDialog&) { return false; };
  Ferramentas().btn1Click();
  EXPECT_EQ(controles_.edtNumSerie->text().toStdString(), "anterior");
}

TEST_F(FerramentasTest, StoreBrowserWithoutCnpjShowsOneEmptyRow) {
  Install("My", "san_none.crt", "", {});
  ssl_.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  std::vector<std::vector<std::string>> linhas;
  dialogos_.janela = [&](QDialog& j) {
    linhas = Linhas(*static_cast<TfrSelecionarCertificado&>(j).StringGrid1());
    return true;
  };
  Ferramentas().btn1Click();
  ASSERT_EQ(linhas.size(), 1u);
  // A store with no CNPJ certificate still yields one row of five empty cells, and accepting that
  // row writes an empty serial.
  EXPECT_EQ(linhas[0], std::vector<std::string>(5, ""));
  EXPECT_EQ(controles_.edtNumSerie->text().toStdString(), "");
}

// The chosen serial fills the field alone: the facade keeps the settings'
// certificate, unloaded, until a save gives it the field's.
TEST_F(FerramentasTest, SelectionDialogWritesTheChosenSerial) {
  Install("My", "cnpj.crt", "client.key", {});
  Install("My", "san_cnpj.crt", "client.key", {});
  ssl_.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  // The settings name cnpj.crt and load it, so the dialog must offer the other certificate.
  ssl_.SetNumeroSerie(Serie("cnpj.crt"));
  ssl_.CarregarCertificado();
  TEscolhaCertificadoQt escolha(dialogos_, &janela_);
  // With this chooser registered, btnGetCertClick's selection goes through dialogos_.janela.
  platform::SetCertChooser(&escolha);
  std::string escolhida;
  dialogos_.janela = [&](QDialog& j) {
    auto& grade = *static_cast<TfrSelecionarCertificado&>(j).StringGrid1();
    EXPECT_EQ(grade.rowCount(), 2);
    // The one the settings do not name.
    const int linha = grade.item(0, 3)->text().toStdString() == Serie("cnpj.crt") ? 1 : 0;
    grade.setCurrentCell(linha, 0);
    escolhida = grade.item(linha, 3)->text().toStdString();
    return true;
  };
  Ferramentas().btnGetCertClick();
  EXPECT_FALSE(escolhida.empty());
  EXPECT_EQ(controles_.edtNumSerie->text().toStdString(), escolhida);
  EXPECT_NE(escolhida, Serie("cnpj.crt"));
  // Only the field changes: the facade keeps the settings' serial, and CertificadoLido reports it
  // as no longer loaded.
  EXPECT_EQ(ssl_.NumeroSerie(), Serie("cnpj.crt"));
  EXPECT_FALSE(ssl_.CertificadoLido());
  EXPECT_EQ(ssl_.CertNumeroSerie(), Serie("cnpj.crt"));

  dialogos_.janela = [](QDialog&) { return false; };
  // Here a cancelled choice empties the field, unlike btn1Click, where cancelling keeps the old
  // text.
  Ferramentas().btnGetCertClick();
  EXPECT_EQ(controles_.edtNumSerie->text().toStdString(), "");
}

TEST_F(FerramentasTest, PfxDialog) {
  // A cancelled file dialog leaves the path as "anterior"; the next call accepts a path and
  // records the request.
  dialogos_.arquivo = std::nullopt;
  Ferramentas().btnCaminhoCertClick();
  EXPECT_EQ(controles_.edtCaminho->text().toStdString(), "anterior");
  dialogos_.arquivo = "/tmp/certificado.pfx";
  Ferramentas().btnCaminhoCertClick();
  EXPECT_EQ(controles_.edtCaminho->text().toStdString(), "/tmp/certificado.pfx");
  EXPECT_EQ(dialogos_.pedidos_arquivo.back(),
            "Selecione o Certificado|*.pfx|Arquivos PFX (*.pfx)|*.pfx|Todos os Arquivos "
            "(*.*)|*.*|/pasta/do/programa");
  // FiltroQt turns "name|pattern" pairs into Qt's ";;" list. When a name lacks its pattern, the
  // pattern is appended in parentheses: "Textos|*.txt" becomes "Textos (*.txt)".
  EXPECT_EQ(FiltroQt("Arquivos PFX (*.pfx)|*.pfx|Todos os Arquivos (*.*)|*.*"),
            "Arquivos PFX (*.pfx);;Todos os Arquivos (*.*)");
  EXPECT_EQ(FiltroQt("Textos|*.txt"), "Textos (*.txt)");
}

TEST_F(FerramentasTest, CertificateMessageBoxes) {
  CarregaPFX();
  TFerramentasCertificado f = Ferramentas();
  f.btn2Click();
  f.btn3Click();
  f.btn4Click();
  f.btn5Click();
  f.btn6Click();
  // The five handlers each add one message: validity date, subject with company name, CNPJ, serial
  // and issuer, in that order.
  ASSERT_EQ(dialogos_.mensagens.size(), 5u);
  // The date is dd/mm/yyyy, so substr(6) is the year of the kit certificate's notAfter.
  EXPECT_EQ(dialogos_.mensagens[0].substr(6), std::to_string(TestCertKit().NotAfter("cnpj").year));
  EXPECT_TRUE(std::regex_match(dialogos_.mensagens[0], std::regex(R"(\d\d/\d\d/\d{4})")));
  EXPECT_EQ(dialogos_.mensagens[1],
            ssl_.CertSubjectName() + "\n\nRazão Social: EMPRESA TESTE LTDA");
  EXPECT_NE(dialogos_.mensagens[1].find("CN=EMPRESA TESTE LTDA:11222333000181"), std::string::npos);
  EXPECT_EQ(dialogos_.mensagens[2], "11222333000181");
  EXPECT_EQ(dialogos_.mensagens[3], Serie("cnpj.crt"));
  EXPECT_NE(dialogos_.mensagens[4].find("CN=AC Vorn Teste RFB v5"), std::string::npos);
  EXPECT_NE(dialogos_.mensagens[4].find("\n\nCertificadora: "), std::string::npos);

  // Without a certificate the failure goes to the standard report.
  ssl_.SetDadosPFX("");
  ssl_.SetNumeroSerie("");
  dialogos_.mensagens.clear();
  // With no PFX data and no serial, btn4 throws. ExecutaComRelato turns the failure into a single
  // Mensagem.
  ExecutaComRelato(dialogos_, [&] { f.btn4Click(); });
  EXPECT_EQ(dialogos_.mensagens,
            std::vector<std::string>{
                "Nenhum certificado foi informado nas configurações (DadosPFX, ArquivoPFX ou "
                "NumeroSerie não especificados !), e nenhuma nota pode ser assinada: informe o "
                "arquivo do certificado (\"Caminho\") e a sua senha, ou o número de série, na "
                "página \"Certificado\""});
}

// A settings' certificate the tools cannot load, with either library: each
// tool that uses it (the digest only when it signs) says which file, what is
// wrong with it and what to do, in the office's words.
TEST_F(FerramentasTest, ToolsNameTheFileAndTheReasonOfACertificateThatCannotBeUsed) {
  const std::string tmp = VORN_TEST_TMP;
  const std::string falta = tmp + "/nao-existe.pfx";
  const std::string cortado = tmp + "/cortado.pfx";
  const std::string pfx = TestCertKit().Read("cnpj.pfx");
  // A valid PFX cut to its first 1000 bytes, so the expected reason can quote both sizes.
  WriteFileBytes(cortado, pfx.substr(0, 1000));
  struct Case {
    const char* nome;
    std::string arquivo;
    const char* senha;
    std::string motivo;  // after the file's name
  };
  const Case cases[] = {
      {"missing", falta, CertKit::kPassword,
       " não pode ser usado (o arquivo não existe), e nenhuma nota pode ser assinada: confira o "
       "caminho em \"Caminho\" na página \"Certificado\", ou ponha nele o arquivo do "
       "certificado"},
      {"wrong password", TestCertKit().Path("cnpj.pfx"), "errada",
       " não pode ser usado (a senha não abre o certificado), e nenhuma nota pode ser assinada: "
       "digite a senha do certificado em \"Senha\" na página \"Certificado\""},
      {"cut short", cortado, CertKit::kPassword,
       " não pode ser usado (o arquivo não é um certificado PFX inteiro: o certificado PFX que ele "
       "começa tem " +
           std::to_string(pfx.size()) +
           " bytes, e o arquivo só tem 1000), e nenhuma nota pode ser assinada: ponha nesse "
           "caminho o arquivo PFX do certificado, inteiro e sem nada depois dele"},
  };
  // Each of the three bad certificates is tried with both libraries, on a fresh TDFeSSL each time.
  for (const TSSLCryptLib lib : {TSSLCryptLib::cryOpenSSL, TSSLCryptLib::cryWinCrypt}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.nome) + ", library " + std::to_string(Ordinal(lib)));
      TDFeSSL ssl;
      ssl.SetSSLCryptLib(lib);
      ssl.SetArquivoPFX(c.arquivo);
      ssl.SetSenha(c.senha);
      TFerramentasCertificado f(ssl, controles_, dialogos_, "/pasta/do/programa");
      controles_.Edit1->setText("texto");
      controles_.cbAssinar->setChecked(true);
      dialogos_.mensagens.clear();
      // Pointers to member functions run the six tools in turn. With cbAssinar checked, the digest
      // tool needs the certificate too, so all six must report the same message.
      for (void (TFerramentasCertificado::*ferramenta)() :
           {&TFerramentasCertificado::btn2Click, &TFerramentasCertificado::btn3Click,
            &TFerramentasCertificado::btn4Click, &TFerramentasCertificado::btn5Click,
            &TFerramentasCertificado::btn6Click, &TFerramentasCertificado::btn7Click})
        ExecutaComRelato(dialogos_, [&] { (f.*ferramenta)(); });
      EXPECT_EQ(dialogos_.mensagens,
                std::vector<std::string>(6, "O certificado do arquivo " + c.arquivo + c.motivo));
      // The digest alone needs no certificate.
      controles_.cbAssinar->setChecked(false);
      controles_.MemoResp->clear();
      // Unsigned, btn7 works even with the unusable certificate.
      f.btn7Click();
      EXPECT_FALSE(Resp().empty());
    }
  }
}

TEST_F(FerramentasTest, DigestTest) {
  CarregaPFX();
  const std::string texto = "Ação 0123456789012345678901234567";
  controles_.Edit1->setText(QString::fromStdString(texto));
  const std::string dados = std::string(VORN_TEST_TMP) + "/digest.txt";
  // The reference file holds the Windows-1252 bytes of the text, so the digest expected from btn7
  // is computed over that encoding, not over UTF-8.
  WriteFileBytes(dados, Utf8ToWindows1252(texto));

  controles_.cbAssinar->setChecked(false);
  Ferramentas().btn7Click();
  // Unsigned, the response is the base64 SHA-256 of the text, and results are shown once.
  EXPECT_EQ(Resp(), Trim(RunCommand("openssl dgst -sha256 -binary '" + dados + "' | base64 -w0")));
  EXPECT_EQ(respostas_, 1);

  controles_.cbAssinar->setChecked(true);
  controles_.MemoResp->clear();
  Ferramentas().btn7Click();
  const std::string tmp = VORN_TEST_TMP;
  // Signed, the response is a base64 signature. It is decoded and checked by openssl with the
  // public key taken from cnpj.crt.
  WriteFileBytes(tmp + "/digest.sig", DecodeBase64(Resp()));
  RunCommand("openssl x509 -in '" + TestCertKit().Path("cnpj.crt") + "' -pubkey -noout > '" + tmp +
             "/pub.pem'");
  EXPECT_EQ(Trim(RunCommand("openssl dgst -sha256 -verify '" + tmp + "/pub.pem' -signature '" +
                            tmp + "/digest.sig' '" + dados + "'")),
            "Verified OK");
}

TEST_F(FerramentasTest, HttpsTestRestoresTheClientCertificateFlag) {
  testing::TestHttpsServer::Options opcoes;
  // The server does not ask for a client certificate, so the request succeeds whichever value the
  // flag had before.
  opcoes.demand_client_cert = false;
  testing::TestHttpsServer servidor(TestCertKit(), opcoes);
  ssl_.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  ssl_.SetSSLHttpLib(TSSLHttpLib::httpOpenSSL);
  ssl_.SetArquivoCA(TestCertKit().Path("ca.crt"));  // the server stays verified
  ssl_.SetTimeOut(60000);

  // For each starting value of UseCertificateHTTP, a success and a failure must both leave the
  // flag as they found it.
  for (bool antes : {true, false}) {
    ssl_.SetUseCertificateHTTP(antes);
    controles_.MemoResp->setPlainText("antiga");
    TFerramentasCertificado f = Ferramentas();
    f.URLTesteHTTPS = servidor.Url("/ws");
    f.btn8Click();
    EXPECT_EQ(Resp(), "<ok/>");
    EXPECT_EQ(ssl_.UseCertificateHTTP(), antes);

    f.URLTesteHTTPS = "https://127.0.0.1:" + std::to_string(testing::ClosedPort()) + "/ws";
    controles_.MemoResp->setPlainText("antiga");
    // Connecting to a closed port throws, and the old response text must stay untouched.
    EXPECT_ANY_THROW(f.btn8Click());
    EXPECT_EQ(ssl_.UseCertificateHTTP(), antes);
    EXPECT_EQ(Resp(), "antiga");
  }
  const auto registros = servidor.Records();
  // Only the two successful calls reach the server. Their bodies are the tool's envelope, and the
  // peer subject is the same whichever flag value was set.
  ASSERT_EQ(registros.size(), 2u);
  EXPECT_EQ(registros[0].body, TFerramentasCertificado::EnvelopeTesteHTTPS());
  EXPECT_EQ(registros[0].peer_subject, registros[1].peer_subject);
  EXPECT_EQ(
      registros[0].body.rfind(
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?><soapenv:Envelope ", 0),
      0u);
}

TEST_F(FerramentasTest, X509Reading) {
  ssl_.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  controles_.MemoDados->setPlainText(
      QString::fromStdString(EncodeBase64(StoreTest::KitDer("cnpj.crt"))));
  controles_.MemoResp->setPlainText("antes");
  // btn9 appends five lines to the existing text, from the base64 DER: issuer, company name, CNPJ,
  // subject and serial.
  Ferramentas().btn9Click();
  std::vector<std::string> linhas;
  for (const QString& l : controles_.MemoResp->toPlainText().split('\n')) {
    linhas.push_back(l.toStdString());
  }
  ASSERT_EQ(linhas.size(), 6u);
  EXPECT_EQ(linhas[0], "antes");
  EXPECT_NE(linhas[1].find("CN=AC Vorn Teste RFB v5"), std::string::npos);
  EXPECT_EQ(linhas[2], "EMPRESA TESTE LTDA");
  EXPECT_EQ(linhas[3], "11222333000181");
  EXPECT_NE(linhas[4].find("CN=EMPRESA TESTE LTDA:11222333000181"), std::string::npos);
  EXPECT_EQ(linhas[5], Serie("cnpj.crt"));
  EXPECT_EQ(respostas_, 1);

  controles_.MemoDados->setPlainText("isto não é um certificado");
  // Text that does not decode to a certificate makes btn9 throw.
  EXPECT_ANY_THROW(Ferramentas().btn9Click());
}

}  // namespace
}  // namespace vorn
