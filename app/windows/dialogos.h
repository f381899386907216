#ifndef VORN_APP_WINDOWS_DIALOGOS_H_
#define VORN_APP_WINDOWS_DIALOGOS_H_

#include <functional>
#include <optional>
#include <string>

class QDialog;
class QWidget;

namespace vorn {

// What the windows ask of the user: message boxes, file dialogs and modal
// windows. Tests replace it to answer without a person.
class TDialogos {
 public:
  virtual ~TDialogos() = default;
  virtual void Mensagem(const std::string& texto) = 0;
  // Filter as "Descrição|*.ext|Outra|*.*". Empty when cancelled.
  virtual std::optional<std::string> AbrirArquivo(const std::string& titulo,
                                                  const std::string& extensao,
                                                  const std::string& filtro,
                                                  const std::string& pasta) = 0;
  // A folder, starting at `pasta`; the dialog may create a new one. Empty
  // when cancelled; without a folder dialog every choice counts as cancelled.
  virtual std::optional<std::string> EscolherPasta(const std::string& /*pasta*/) {
    return std::nullopt;
  }
  // Shows the window modally; true when it closed with OK.
  virtual bool Executar(QDialog& janela) = 0;
  // The text-input box with its caption and prompt, starting empty. Empty
  // when cancelled; without an input box every question counts as
  // cancelled.
  virtual std::optional<std::string> Entrada(const std::string& /*titulo*/,
                                             const std::string& /*pergunta*/) {
    return std::nullopt;
  }
};

// The Qt dialogs, owned by `dono` where a dialog needs a parent.
class TDialogosQt : public TDialogos {
 public:
  explicit TDialogosQt(QWidget* dono = nullptr) : FDono(dono) {}
  void Mensagem(const std::string& texto) override;
  std::optional<std::string> AbrirArquivo(const std::string& titulo, const std::string& extensao,
                                          const std::string& filtro,
                                          const std::string& pasta) override;
  std::optional<std::string> EscolherPasta(const std::string& pasta) override;
  bool Executar(QDialog& janela) override;
  std::optional<std::string> Entrada(const std::string& titulo,
                                     const std::string& pergunta) override;

 private:
  QWidget* FDono;
};

// "Descrição (*.ext)|*.ext|..." as a Qt name filter ("Descrição (*.ext);;...").
std::string FiltroQt(const std::string& filtro);

// The program's standard report of a failure inside a handler: a message box
// with the failure's message; the event loop then goes on. `registrar`, when
// given, gets the message first, for a window nobody may be watching.
void ExecutaComRelato(TDialogos& dialogos, const std::function<void()>& acao,
                      const std::function<void(const std::string&)>& registrar = {});

// Closes every open dialog and message box as cancelled: a stop waits for no
// person.
void FecharDialogos();

}  // namespace vorn

#endif  // VORN_APP_WINDOWS_DIALOGOS_H_
