// Loaded into the real program by the tests (LD_PRELOAD), offscreen: a
// person at the window. It says on stderr each modal dialog or box that
// opens ("teste: janela modal aberta: <class>"), and once the main window
// shows it clicks the button that VORN_TESTE_CLIQUE names as
// "<page>/<button text>". Once the file VORN_TESTE_FECHAR names is there,
// it closes the main window as its close button does, whenever the window's
// events next run, and says so ("teste: janela fechada").
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

namespace {

QPushButton* Botao(const QString& pagina, const QString& texto) {
  for (QWidget* janela : QApplication::topLevelWidgets()) {
    if (janela->objectName() != "frmPrincipal" || !janela->isVisible()) continue;
    auto* paginas = janela->findChild<QTabWidget*>("pgcConfig");
    if (paginas == nullptr) continue;
    for (int i = 0; i < paginas->count(); ++i) {
      if (paginas->tabText(i) != pagina) continue;
      for (QPushButton* b : paginas->widget(i)->findChildren<QPushButton*>())
        if (b->text() == texto) return b;
    }
  }
  return nullptr;
}

void Vigiar() {
  auto* vigia = new QTimer(QCoreApplication::instance());
  QString clique = QString::fromLocal8Bit(qgetenv("VORN_TESTE_CLIQUE"));
  QString fechar = QString::fromLocal8Bit(qgetenv("VORN_TESTE_FECHAR"));
  QPointer<QWidget> relatada;
  QObject::connect(vigia, &QTimer::timeout, [clique, fechar, relatada]() mutable {
    if (!fechar.isEmpty() && QFile::exists(fechar)) {
      for (QWidget* janela : QApplication::topLevelWidgets()) {
        if (janela->objectName() != "frmPrincipal" || !janela->isVisible()) continue;
        fechar.clear();
        std::fprintf(stderr, "teste: janela fechada\n");
        std::fflush(stderr);
        // Here, not later: a pass that runs these events is still in hand.
        janela->close();
        break;
      }
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != relatada) {
      relatada = modal;
      std::fprintf(stderr, "teste: janela modal aberta: %s\n", modal->metaObject()->className());
      std::fflush(stderr);
    }
    if (clique.isEmpty() || modal != nullptr) return;
    const qsizetype barra = clique.indexOf('/');
    if (QPushButton* b = Botao(clique.left(barra), clique.mid(barra + 1))) {
      clique.clear();
      // Outside this slot: the click's dialog runs a loop of its own.
      QTimer::singleShot(0, b, &QAbstractButton::click);
    }
  });
  vigia->start(50);
}

// When the application object is made; the watch starts in its first loop.
void Preparar() {
  QMetaObject::invokeMethod(QCoreApplication::instance(), &Vigiar, Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Preparar)
