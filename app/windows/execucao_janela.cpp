#include "app/windows/execucao_janela.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <exception>

#include "app/execucao.h"
#include "app/principal.h"
#include "app/windows/dialogos.h"
#include "app/windows/frm_principal.h"

namespace vorn {

int ExecutarComJanela(int& argc, char** argv, std::atomic<bool>& parar,
                      const std::function<void(const std::string&)>& log,
                      const std::function<void(int)>& terminar) {
  // Before the locals close the databases.
  const auto fim = [&terminar](int status) {
    if (terminar) terminar(status);
    return status;
  };
  QApplication app(argc, argv);
  // From the first moment: a stop closes the box of a failed start, which
  // would otherwise wait for a person nobody may be; the window watches on
  // its own once it runs.
  QTimer vigia;
  vigia.setInterval(100);
  QObject::connect(&vigia, &QTimer::timeout, [&parar] {
    if (parar) FecharDialogos();
  });
  vigia.start();
  InicioPrograma inicio;
  try {
    // Passwords that do not open are the window's to say: it opens for them
    // to be typed again.
    inicio = IniciarPrograma(log, false);
  } catch (const std::exception& e) {
    log(std::string("Falha na inicialização: ") + e.what());
    QMessageBox::critical(nullptr, QString(), QString::fromStdString(e.what()));
    return fim(1);
  }
  // Declared after the databases: the window goes first.
  TfrmPrincipal janela(*inicio.dtm, inicio.pasta, *inicio.arquivo, log);
  // From creation on: the start's checks ask it.
  janela.VigiarParada(parar);
  // Before the first pass, which may come while the box of a refused start
  // is still open.
  ExclusiveFileLock& trava = *inicio.trava;
  janela.Principal().Execucao().verificar_trava = [&trava, &log] {
    return VerificarTrava(trava, log);
  };
  // Its failure is said in a box and logged; the window stays for the
  // settings to be fixed, but the run did not start. One waiting for its
  // passwords or its folders starts later.
  janela.ExigirConfiguracaoCompleta();
  janela.FormCreate();
  // A signal that came during creation (its failure's message box), or a
  // pass under that box that ended the run, ends it here.
  if (!parar && janela.CodigoSaida() == 0) {
    janela.show();
    if (janela.Iniciada()) log("Pasta de disparos vigiada: " + PastaGeradas(inicio.pasta));
    app.exec();
  }
  // A pass that must end the program has logged why.
  const int status = janela.CodigoSaida() != 0 ? janela.CodigoSaida() : janela.Iniciada() ? 0 : 1;
  return fim(EncerrarExecucao(janela.Principal().Lote({}), status, log));
}

}  // namespace vorn
