#ifndef VORN_APP_WINDOWS_FERRAMENTAS_CERTIFICADO_H_
#define VORN_APP_WINDOWS_FERRAMENTAS_CERTIFICADO_H_

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "app/windows/dialogos.h"
#include "platform/certstore/cert_store.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

namespace vorn {

class TDFeSSL;

// Certificate chooser window: a grid with one header row and a Cancel / OK
// panel below it.
class TfrSelecionarCertificado : public QDialog {
 public:
  explicit TfrSelecionarCertificado(QWidget* owner = nullptr);
  QTableWidget* StringGrid1() const { return FStringGrid1; }

 private:
  QTableWidget* FStringGrid1 = nullptr;
};

// The certificate-store layer's selection, answered by a chooser window.
class TEscolhaCertificadoQt : public platform::CertChooser {
 public:
  TEscolhaCertificadoQt(TDialogos& dialogos, QWidget* dono = nullptr)
      : FDialogos(dialogos), FDono(dono) {}
  platform::CertContextPtr Choose(const std::vector<platform::CertContextPtr>& certificates,
                                  const std::string& title, const std::string& text) override;

 private:
  TDialogos& FDialogos;
  QWidget* FDono;
};

// The controls of the settings window the certificate tools read and write.
struct TControlesCertificado {
  QWidget* janela = nullptr;  // owner of the chooser window
  QLineEdit* edtNumSerie = nullptr;
  QLineEdit* edtCaminho = nullptr;
  QLineEdit* Edit1 = nullptr;  // text of the digest test
  QCheckBox* cbAssinar = nullptr;
  QPlainTextEdit* MemoResp = nullptr;
  QPlainTextEdit* MemoDados = nullptr;
  std::function<void()> MostraRespostas;  // shows the page "Respostas"
  // Runs the post of the test named `teste` while the window's events go on,
  // `abortar` cutting it short at a stop (the window closed, a signal); true
  // when it did, which the window's log says. Unset: the post runs in place.
  std::function<bool(const std::string& teste, const std::function<void()>& envio,
                     const std::function<void()>& abortar)>
      EnvioAteAParada;
};

// Tools of the page "Certificado": choose and inspect the certificate and try
// the cryptographic and HTTP libraries through the component's facade.
// Failures raise to the caller's standard report. A certificate a tool picks
// or reads fills the page's fields alone: the component signs with the
// settings' certificate until they are saved.
class TFerramentasCertificado {
 public:
  TFerramentasCertificado(TDFeSSL& ssl, TControlesCertificado controles, TDialogos& dialogos,
                          std::string pasta_programa);

  void btn1Click();            // store browser
  void btnGetCertClick();      // the system's selection dialog
  void btnCaminhoCertClick();  // PFX file dialog
  void btn2Click();            // "Data de Validade"
  void btn3Click();            // "Subject Name"
  void btn4Click();            // "CNPJ"
  void btn5Click();            // "Num.Série"
  void btn6Click();            // "Issuer Name"
  void btn7Click();            // "SHA256+RSA"
  void btn8Click();            // "HTTPS sem Certificado"
  void btn9Click();            // "Leitura de X509"

  // Endpoint of the HTTPS test: the postal company's public postal-code
  // service.
  std::string URLTesteHTTPS =
      "https://apps.correios.com.br/SigepMasterJPA/AtendeClienteService/AtendeCliente";
  static std::string EnvelopeTesteHTTPS();

 private:
  void AcrescentaResposta(const std::string& linha);

  TDFeSSL& FSSL;
  TControlesCertificado FControles;
  TDialogos& FDialogos;
  std::string FPastaPrograma;
};

}  // namespace vorn

#endif  // VORN_APP_WINDOWS_FERRAMENTAS_CERTIFICADO_H_
