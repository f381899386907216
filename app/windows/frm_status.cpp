/*
 * Shows the invoice component's status in a small frameless bar with a fixed title over a bold
 * status label. TMonitorStatus creates the bar on the first status that has text, places it over
 * the main window, then updates and raises it on each later change; the idle status, when it has
 * no text, hides it. Pending events run after every change, so the bar is drawn even while the
 * caller is busy.
 */
#include "app/windows/frm_status.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "app/principal.h"

namespace vorn {

namespace {

// `fundo` goes straight into the style sheet as the background colour, so it must be a CSS colour
// name or value.
QLabel* NovoRotulo(QWidget* pai, const QString& texto, int pixels, bool negrito,
                   const char* fundo) {
  auto* rotulo = new QLabel(texto, pai);
  QFont fonte("Tahoma");
  fonte.setPixelSize(pixels);
  fonte.setBold(negrito);
  rotulo->setFont(fonte);
  rotulo->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  rotulo->setAutoFillBackground(true);
  rotulo->setStyleSheet(QString("color: white; background-color: %1;").arg(fundo));
  return rotulo;
}

}  // namespace

TfrmStatus::TfrmStatus(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName("frmStatus");
  setFixedSize(481, 45);
  setStyleSheet("TfrmStatus { background-color: white; }");
  auto* fora = new QVBoxLayout(this);
  fora->setContentsMargins(0, 0, 0, 0);
  auto* painel = new QFrame(this);
  painel->setObjectName("Panel1");
  painel->setStyleSheet("#Panel1 { background-color: black; }");
  fora->addWidget(painel);
  auto* dentro = new QVBoxLayout(painel);
  dentro->setContentsMargins(2, 2, 2, 2);
  dentro->setSpacing(0);
  QLabel* titulo = NovoRotulo(painel, "Status do componente VornNFSe", 13, false, "silver");
  titulo->setFixedHeight(17);
  dentro->addWidget(titulo);
  FlblStatus = NovoRotulo(painel, QString(), 15, true, "gray");
  FlblStatus->setObjectName("lblStatus");
  // Stretch 1 gives the status label whatever height the fixed 17-pixel title leaves.
  dentro->addWidget(FlblStatus, 1);
}

TMonitorStatus::TMonitorStatus(QWidget* principal) : FPrincipal(principal) {}

TMonitorStatus::~TMonitorStatus() = default;

void TMonitorStatus::VornNFSe1StatusChange(TStatusVornNFSe status) {
  if (const std::string texto = TextoStatus(status); !texto.empty()) {
    if (!FfrmStatus) {
      FfrmStatus = std::make_unique<TfrmStatus>();
      if (FPrincipal != nullptr) {
        // The bar is centred once, when it is created; later moves of the main window do not move
        // it.
        const QRect area = FPrincipal->frameGeometry();
        FfrmStatus->move(area.center() - FfrmStatus->rect().center());
      }
    }
    FfrmStatus->lblStatus()->setText(QString::fromStdString(texto));
    FfrmStatus->show();
    FfrmStatus->raise();
  } else if (status == TStatusVornNFSe::stNFSeIdle && FfrmStatus) {
    FfrmStatus->hide();
  }
  QApplication::processEvents();
}

}  // namespace vorn
