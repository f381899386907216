/*
 * Backs the certificate tools of the settings window: listing the store's certificates, picking
 * one, reading the loaded certificate's fields, hashing or signing a text, a plain HTTPS post and
 * reading a public certificate. Each button handler works on the shared TDFeSSL facade and writes
 * its result into the TControlesCertificado controls or into a message through TDialogos. Handlers
 * that load another certificate keep the settings' one in a CertificadoDasConfiguracoes, whose
 * destructor restores it. Those that read the settings' certificate go through ComCertificado,
 * which turns a load failure into the message built by CertificadoRecusado. TEscolhaCertificadoQt
 * fills the same selection dialog from a list of certificate contexts and returns the chosen one.
 */
#include "app/windows/ferramentas_certificado.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

#include "app/certificado_recusado.h"
#include "framework/vorn_dfe_certificado.h"
#include "framework/vorn_dfe_ssl.h"
#include "platform/base/date_format.h"
#include "platform/base/exception.h"
#include "platform/base/text.h"
#include "platform/base/windows1252.h"

namespace vorn {

namespace {

// Width in pixels and header text of one grid column; the header is read as UTF-8.
struct Coluna {
  int largura;
  const char* cabecalho;
};
// The store list in btn1Click uses these five columns, in the order of the cells it writes:
// serial, company name, CNPJ, expiry and issuer.
constexpr Coluna kColunasStore[] = {{220, "Num.Série"},
                                    {250, "Razão Social"},
                                    {120, "CNPJ"},
                                    {80, "Validade"},
                                    {150, "Certificadora"}};

// Sets the column count, widths and headers from the first `quantas` entries, so `quantas` must
// not exceed the array's length.
void PreparaColunas(QTableWidget& grade, const Coluna* colunas, int quantas) {
  grade.setColumnCount(quantas);
  QStringList cabecalhos;
  for (int i = 0; i < quantas; ++i) {
    grade.setColumnWidth(i, colunas[i].largura);
    cabecalhos << QString::fromUtf8(colunas[i].cabecalho);
  }
  grade.setHorizontalHeaderLabels(cabecalhos);
}

void Escreve(QTableWidget& grade, int linha, int coluna, const std::string& texto) {
  // The grid takes ownership of the new item, which replaces any item already in that cell.
  grade.setItem(linha, coluna, new QTableWidgetItem(QString::fromStdString(texto)));
}

std::string TextoDaCelula(const QTableWidget& grade, int linha, int coluna) {
  // A cell that was never written has no item and reads as empty text.
  const QTableWidgetItem* item = grade.item(linha, coluna);
  return item != nullptr ? item->text().toStdString() : std::string();
}

std::string NomeDe(const Bytes& nome) {
  std::string texto;
  // When NameToString reports a failure, the cell is left empty instead of the listing failing.
  if (!platform::NameToString(nome, 4096, &texto)) return std::string();
  return texto;
}

// Serial number as the libraries show it: most significant byte first.
std::string SerieDe(const platform::CertContext& cert) {
  // The blob is reversed before hex encoding, so bytes stored as 01 02 03 show as "030201".
  Bytes blob = cert.SerialNumberBlob();
  return BytesToHex(std::string(blob.rbegin(), blob.rend()));
}

// The facade's certificate as the settings gave it, put back when a tool
// that loads another returns, also on a failure: a choice reaches the
// component only when the settings are saved.
class CertificadoDasConfiguracoes {
 public:
  // Copies all four settings at construction, so anything a tool sets afterwards is undone by the
  // destructor.
  explicit CertificadoDasConfiguracoes(TDFeSSL& ssl)
      : ssl_(ssl),
        numero_serie_(ssl.NumeroSerie()),
        arquivo_pfx_(ssl.ArquivoPFX()),
        dados_pfx_(ssl.DadosPFX()),
        senha_(ssl.Senha()) {}
  ~CertificadoDasConfiguracoes() {
    // Unloaded, whatever the tool loaded: the next signature loads the
    // settings' certificate again.
    if (ssl_.CertificadoLido()) ssl_.DescarregarCertificado();
    // Serial number, file, data and password are all put back, so the next load picks the
    // settings' certificate by the same route as before.
    ssl_.SetNumeroSerie(numero_serie_);
    ssl_.SetArquivoPFX(arquivo_pfx_);
    ssl_.SetDadosPFX(dados_pfx_);
    ssl_.SetSenha(senha_);
  }
  // Not copyable, because a copy would restore the settings a second time.
  CertificadoDasConfiguracoes(const CertificadoDasConfiguracoes&) = delete;
  CertificadoDasConfiguracoes& operator=(const CertificadoDasConfiguracoes&) = delete;

 private:
  TDFeSSL& ssl_;
  const std::string numero_serie_;
  const std::string arquivo_pfx_;
  const Bytes dados_pfx_;
  const Bytes senha_;
};

// Runs `uso` of the settings' certificate: a load that fails says, in the
// office's words, which file and what to do.
void ComCertificado(const TDFeSSL& ssl, const std::function<void()>& uso) {
  try {
    // A failure while a certificate is loaded is rethrown as it is; only a failure that leaves
    // none loaded gets the rewritten message.
    uso();
  } catch (const std::exception& e) {
    // Only a failed load leaves it unloaded.
    if (ssl.CertificadoLido()) throw;
    throw Exception(CertificadoRecusado(ssl, e));
  }
}

}  // namespace

// One starting row of five columns, whole-row selection and no editing. OK and Cancel map to
// accept and reject, so Executar reports true only for OK.
TfrSelecionarCertificado::TfrSelecionarCertificado(QWidget* owner) : QDialog(owner) {
  setObjectName("frSelecionarCertificado");
  setWindowTitle("frSelecionarCertificado");
  resize(674, 276);
  auto* layout = new QVBoxLayout(this);
  FStringGrid1 = new QTableWidget(1, 5, this);
  FStringGrid1->setObjectName("StringGrid1");
  FStringGrid1->verticalHeader()->hide();
  FStringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  FStringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FStringGrid1->setShowGrid(true);
  layout->addWidget(FStringGrid1, 1);
  auto* botoes = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, this);
  connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(botoes);
  // Centred over the owner's frame when there is an owner; otherwise Qt places it.
  if (owner != nullptr) {
    move(owner->frameGeometry().center() - rect().center());
  }
}

platform::CertContextPtr TEscolhaCertificadoQt::Choose(
    const std::vector<platform::CertContextPtr>& certificates, const std::string& title,
    const std::string& text) {
  // Four columns here against five in the store list; PreparaColunas cuts the grid's starting five
  // down to four.
  static constexpr Coluna kColunas[] = {
      {250, "Emitido para"}, {250, "Emitido por"}, {80, "Validade"}, {220, "Num.Série"}};
  TfrSelecionarCertificado janela(FDono);
  janela.setWindowTitle(QString::fromStdString(title));
  janela.setToolTip(QString::fromStdString(text));
  QTableWidget& grade = *janela.StringGrid1();
  PreparaColunas(grade, kColunas, 4);
  // One row per context, in the order given, so the current row indexes straight back into
  // `certificates`.
  grade.setRowCount(static_cast<int>(certificates.size()));
  for (size_t i = 0; i < certificates.size(); ++i) {
    const platform::CertContext& cert = *certificates[i];
    const int linha = static_cast<int>(i);
    Escreve(grade, linha, 0, NomeDe(cert.SubjectNameBlob()));
    Escreve(grade, linha, 1, NomeDe(cert.IssuerNameBlob()));
    Escreve(grade, linha, 2, FormatDateTime("dd/mm/yyyy", cert.NotAfterLocal()));
    Escreve(grade, linha, 3, SerieDe(cert));
  }
  // With an empty list no cell is current, so pressing OK still returns nullptr through the range
  // check below.
  if (!certificates.empty()) grade.setCurrentCell(0, 0);
  if (!FDialogos.Executar(janela)) return nullptr;
  const int linha = grade.currentRow();
  // A cancel, or a row outside the list, gives nullptr.
  if (linha < 0 || linha >= static_cast<int>(certificates.size())) return nullptr;
  return certificates[static_cast<size_t>(linha)];
}

TFerramentasCertificado::TFerramentasCertificado(TDFeSSL& ssl, TControlesCertificado controles,
                                                 TDialogos& dialogos, std::string pasta_programa)
    : FSSL(ssl),
      FControles(std::move(controles)),
      FDialogos(dialogos),
      FPastaPrograma(std::move(pasta_programa)) {}

void TFerramentasCertificado::btn1Click() {
  // The dialog is parented to the controls' window and lives only for this click.
  TfrSelecionarCertificado janela(FControles.janela);
  // Refreshes the facade's list from the store before it is read below.
  FSSL.LerCertificadosStore();
  QTableWidget& grade = *janela.StringGrid1();
  PreparaColunas(grade, kColunasStore, 5);
  grade.setRowCount(1);
  // The grid starts with one row. The first listed certificate fills it and each later one adds a
  // row, so a list without a CNPJ leaves one blank row.
  bool primeiro = true;
  const TListaCertificados& lista = FSSL.ListaCertificados();
  for (int i = 0; i < lista.Count(); ++i) {
    const TDadosCertificado& dados = lista[i];
    // Entries without a CNPJ are left out of the grid.
    if (dados.CNPJ().empty()) continue;
    if (!primeiro) grade.setRowCount(grade.rowCount() + 1);
    primeiro = false;
    const int linha = grade.rowCount() - 1;
    Escreve(grade, linha, 0, dados.NumeroSerie());
    Escreve(grade, linha, 1, dados.RazaoSocial());
    Escreve(grade, linha, 2, dados.CNPJ());
    Escreve(grade, linha, 3, FormatDateTime("dd/mm/yyyy", dados.DataVenc()));
    Escreve(grade, linha, 4, dados.Certificadora());
  }
  grade.setCurrentCell(0, 0);
  if (FDialogos.Executar(janela)) {
    // No current row counts as the first one; on a blank grid the serial written to the field is
    // empty.
    const int linha = grade.currentRow() < 0 ? 0 : grade.currentRow();
    FControles.edtNumSerie->setText(QString::fromStdString(TextoDaCelula(grade, linha, 0)));
  }
}

void TFerramentasCertificado::btnGetCertClick() {
  std::string escolhido;
  {
    // The block ends before setText, so whatever SelecionarCertificado loaded is unloaded and the
    // settings are restored first. An exception skips the field update.
    const CertificadoDasConfiguracoes configuracoes(FSSL);
    escolhido = FSSL.SelecionarCertificado();
  }
  FControles.edtNumSerie->setText(QString::fromStdString(escolhido));
}

void TFerramentasCertificado::btnCaminhoCertClick() {
  std::optional<std::string> arquivo = FDialogos.AbrirArquivo(
      "Selecione o Certificado", "*.pfx", "Arquivos PFX (*.pfx)|*.pfx|Todos os Arquivos (*.*)|*.*",
      FPastaPrograma);
  if (arquivo) FControles.edtCaminho->setText(QString::fromStdString(*arquivo));
}

void TFerramentasCertificado::btn2Click() {
  std::string data;
  // A failed load throws past the message box; the expiry is shown as dd/mm/yyyy.
  ComCertificado(FSSL, [&] { data = FormatDateTime("dd/mm/yyyy", FSSL.CertDataVenc()); });
  FDialogos.Mensagem(data);
}

void TFerramentasCertificado::btn3Click() {
  std::string nome, razao;
  // Both fields are read in one call, so a failure in either shows nothing.
  ComCertificado(FSSL, [&] {
    nome = FSSL.CertSubjectName();
    razao = FSSL.CertRazaoSocial();
  });
  FDialogos.Mensagem(nome + "\n\nRazão Social: " + razao);
}

void TFerramentasCertificado::btn4Click() {
  std::string cnpj;
  ComCertificado(FSSL, [&] { cnpj = FSSL.CertCNPJ(); });
  FDialogos.Mensagem(cnpj);
}

void TFerramentasCertificado::btn5Click() {
  std::string serie;
  ComCertificado(FSSL, [&] { serie = FSSL.CertNumeroSerie(); });
  FDialogos.Mensagem(serie);
}

void TFerramentasCertificado::btn6Click() {
  std::string nome, certificadora;
  ComCertificado(FSSL, [&] {
    nome = FSSL.CertIssuerName();
    certificadora = FSSL.CertCertificadora();
  });
  FDialogos.Mensagem(nome + "\n\nCertificadora: " + certificadora);
}

void TFerramentasCertificado::btn7Click() {
  // The text is converted to Windows-1252 first, so the digest is of those bytes and not of the
  // UTF-8 ones.
  const Bytes texto = Utf8ToWindows1252(FControles.Edit1->text().toStdString());
  const bool assinar = FControles.cbAssinar->isChecked();
  Bytes hash;
  const auto calcula = [&] {
    // SHA-256 with Base64 output. With `assinar` set, the facade uses the loaded certificate for
    // the result.
    hash = FSSL.CalcHash(texto, TSSLDgst::dgstSHA256, TSSLHashOutput::outBase64, assinar);
  };
  // A digest alone uses no certificate.
  if (assinar) {
    ComCertificado(FSSL, calcula);
  } else {
    calcula();
  }
  // The result is appended to the response memo, not put in its place, and the memo is brought up
  // when the controls give a way to do it.
  AcrescentaResposta(hash);
  if (FControles.MostraRespostas) FControles.MostraRespostas();
}

std::string TFerramentasCertificado::EnvelopeTesteHTTPS() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>"
         "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:cli=\"http://cliente.bean.master.sigep.bsb.correios.com.br/\">"
         "<soapenv:Header/>"
         "<soapenv:Body><cli:consultaCEP><cep>01310100</cep></cli:consultaCEP></soapenv:Body>"
         "</soapenv:Envelope>";
}

void TFerramentasCertificado::btn8Click() {
  std::string resposta;
  {
    // Put back on every path, also when the post fails.
    struct Restaura {
      TDFeSSL& ssl;
      bool valor;
      ~Restaura() { ssl.SetUseCertificateHTTP(valor); }
    } restaura{FSSL, FSSL.UseCertificateHTTP()};
    // Certificate use over HTTP is off for the test post. Restaura's destructor puts the old value
    // back on return, on an exception, and on the early return below.
    FSSL.SetUseCertificateHTTP(false);
    const auto envio = [&] { resposta = FSSL.Enviar(EnvelopeTesteHTTPS(), URLTesteHTTPS, "", ""); };
    // Without EnvioAteAParada the post blocks the caller. With it, a true result returns before
    // the memo is written, and the abort callback asks the facade's HTTP client, when there is
    // one, to stop.
    if (!FControles.EnvioAteAParada) {
      envio();
    } else if (FControles.EnvioAteAParada("HTTPS sem Certificado", envio, [this] {
                 if (TDFeSSLHttpClass* http = FSSL.SSLHttpClass()) http->Abortar();
               })) {
      return;
    }
  }
  FControles.MemoResp->setPlainText(QString::fromStdString(resposta));
  if (FControles.MostraRespostas) FControles.MostraRespostas();
}

void TFerramentasCertificado::btn9Click() {
  const Bytes dados = Utf8ToWindows1252(FControles.MemoDados->toPlainText().toStdString());
  // Declared before the load, so the settings' certificate comes back even when the load or a
  // field read fails.
  const CertificadoDasConfiguracoes configuracoes(FSSL);
  FSSL.CarregarCertificadoPublico(dados);
  // Five lines are appended in this order; a failure midway leaves the earlier lines in the memo.
  AcrescentaResposta(FSSL.CertIssuerName());
  AcrescentaResposta(FSSL.CertRazaoSocial());
  AcrescentaResposta(FSSL.CertCNPJ());
  AcrescentaResposta(FSSL.CertSubjectName());
  AcrescentaResposta(FSSL.CertNumeroSerie());
  if (FControles.MostraRespostas) FControles.MostraRespostas();
}

void TFerramentasCertificado::AcrescentaResposta(const std::string& linha) {
  // Each call adds one line at the end of the memo.
  FControles.MemoResp->appendPlainText(QString::fromStdString(linha));
}

}  // namespace vorn
