/*
 * Gives the Qt side of the dialog interface: message boxes, file and folder pickers, text input
 * and modal windows, each parented to the owner widget given at construction. FiltroQt turns the
 * pipe-separated filter that callers pass into Qt's ";;"-separated name filters before
 * AbrirArquivo hands it to the file dialog. ExecutaComRelato turns an exception from a handler
 * into a log line and a message box. FecharDialogos rejects every visible top-level dialog, so
 * that a stop is not held by one.
 */
#include "app/windows/dialogos.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <exception>
#include <vector>

#include "platform/base/text.h"

namespace vorn {

namespace {

// Splits on every separator and keeps empty pieces: "a||b" gives "a", "" and "b", and an empty
// text gives one empty piece, so there is always one more piece than there are separators.
std::vector<std::string> Partes(const std::string& texto, char separador) {
  std::vector<std::string> partes;
  size_t inicio = 0;
  for (;;) {
    size_t fim = texto.find(separador, inicio);
    partes.push_back(
        texto.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio));
    if (fim == std::string::npos) return partes;
    inicio = fim + 1;
  }
}

}  // namespace

std::string FiltroQt(const std::string& filtro) {
  const std::vector<std::string> partes = Partes(filtro, '|');
  std::string saida;
  for (size_t i = 0; i + 1 < partes.size(); i += 2) {
    std::string descricao = partes[i];
    // Qt reads the patterns from the parentheses; a description that names
    // them already keeps its text.
    const std::string padroes = ReplaceAll(partes[i + 1], ";", " ");
    // The check looks for the raw pattern, semicolons included, inside parentheses, so "Arquivos
    // PFX (*.pfx)" paired with "*.pfx" is left as it is.
    if (descricao.find("(" + partes[i + 1] + ")") == std::string::npos) {
      descricao += " (" + padroes + ")";
    }
    if (!saida.empty()) saida += ";;";
    saida += descricao;
  }
  return saida;
}

void TDialogosQt::Mensagem(const std::string& texto) {
  QMessageBox::information(FDono, QString(), QString::fromStdString(texto));
}

std::optional<std::string> TDialogosQt::AbrirArquivo(const std::string& titulo,
                                                     const std::string& extensao,
                                                     const std::string& filtro,
                                                     const std::string& pasta) {
  QFileDialog dialogo(FDono, QString::fromStdString(titulo), QString::fromStdString(pasta),
                      QString::fromStdString(FiltroQt(filtro)));
  dialogo.setFileMode(QFileDialog::ExistingFile);
  std::string sufixo = extensao;
  // Qt's default suffix takes no wildcard or dot, so "*.pfx" becomes "pfx"; any other form is
  // passed unchanged.
  if (sufixo.rfind("*.", 0) == 0) sufixo = sufixo.substr(2);
  dialogo.setDefaultSuffix(QString::fromStdString(sufixo));
  // A cancelled dialog and one accepted with no file both give nullopt; only the first selected
  // file is returned.
  if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return dialogo.selectedFiles().first().toStdString();
}

std::optional<std::string> TDialogosQt::EscolherPasta(const std::string& pasta) {
  const QString escolha =
      QFileDialog::getExistingDirectory(FDono, QString(), QString::fromStdString(pasta));
  // Qt returns an empty string on cancel, so an empty choice is read as cancelled.
  if (escolha.isEmpty()) return std::nullopt;
  return escolha.toStdString();
}

bool TDialogosQt::Executar(QDialog& janela) { return janela.exec() == QDialog::Accepted; }

std::optional<std::string> TDialogosQt::Entrada(const std::string& titulo,
                                                const std::string& pergunta) {
  bool ok = false;
  const QString texto =
      QInputDialog::getText(FDono, QString::fromStdString(titulo), QString::fromStdString(pergunta),
                            QLineEdit::Normal, QString(), &ok);
  // A confirmed empty text comes back as an empty string; only `ok` tells it apart from a cancel.
  if (!ok) return std::nullopt;
  return texto.toStdString();
}

void ExecutaComRelato(TDialogos& dialogos, const std::function<void()>& acao,
                      const std::function<void(const std::string&)>& registrar) {
  // Only std::exception is caught, and any other throw passes through. The log gets the message
  // before the box, which blocks until it is dismissed.
  try {
    acao();
  } catch (const std::exception& e) {
    if (registrar) registrar(e.what());
    dialogos.Mensagem(e.what());
  }
}

void FecharDialogos() {
  // reject() closes each dialog as cancelled, so a waiting exec() returns Rejected. Hidden dialogs
  // are left alone.
  for (QWidget* janela : QApplication::topLevelWidgets()) {
    auto* dialogo = qobject_cast<QDialog*>(janela);
    if (dialogo != nullptr && dialogo->isVisible()) dialogo->reject();
  }
}

}  // namespace vorn
