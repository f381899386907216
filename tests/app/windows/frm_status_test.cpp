/*
 * Checks that TMonitorStatus turns status changes into one frameless status window: the first
 * status with text creates and shows it centred on the main window, idle hides it, statuses
 * without text leave it as it was, and each change lets the event loop run once. Sonda posts a
 * zero-delay call just before a change, so its flag being set afterwards shows that the handler
 * processed events.
 */
#include "app/windows/frm_status.h"

#include "app/principal.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>

namespace vorn {
namespace {

using S = TStatusVornNFSe;

// True once the event loop ran the posted call: proves one round of event
// processing happened inside the handler.
struct Sonda {
  bool rodou = false;
  void Posta() {
    QTimer::singleShot(0, [this] { rodou = true; });
  }
};

TEST(TMonitorStatusTest, FirstStatusWithTextCreatesAndShowsTheWindow) {
  QWidget principal;
  principal.resize(860, 365);
  TMonitorStatus monitor(&principal);
  Sonda sonda;
  sonda.Posta();
  monitor.VornNFSe1StatusChange(S::stNFSeRecepcao);
  ASSERT_NE(monitor.frmStatus(), nullptr);
  EXPECT_TRUE(sonda.rodou);
  TfrmStatus& janela = *monitor.frmStatus();
  EXPECT_TRUE(janela.isVisible());
  EXPECT_EQ(janela.lblStatus()->text().toStdString(), "Enviando dados da NFSe...");
  EXPECT_TRUE(janela.windowFlags() & Qt::FramelessWindowHint);
  // The window gets a fixed 481 by 45 size whatever the main window's 860 by 365, and its centre
  // must match the centre of the main window's frame geometry, not of its client area.
  EXPECT_EQ(janela.size(), QSize(481, 45));
  EXPECT_EQ(janela.geometry().center(), principal.frameGeometry().center());

  // Idle hides the window but keeps the same object, so a later status reuses it rather than
  // creating another.
  monitor.VornNFSe1StatusChange(S::stNFSeIdle);
  EXPECT_EQ(monitor.frmStatus(), &janela);
  EXPECT_FALSE(janela.isVisible());
  monitor.VornNFSe1StatusChange(S::stNFSeEmail);
  EXPECT_EQ(monitor.frmStatus(), &janela);  // made once, then shown again
  EXPECT_TRUE(janela.isVisible());
  EXPECT_EQ(janela.lblStatus()->text().toStdString(), "Enviando Email...");
}

TEST(TMonitorStatusTest, IdleBeforeCreationOnlyProcessesEvents) {
  TMonitorStatus monitor;
  Sonda sonda;
  sonda.Posta();
  monitor.VornNFSe1StatusChange(S::stNFSeIdle);
  EXPECT_TRUE(sonda.rodou);
  EXPECT_EQ(monitor.frmStatus(), nullptr);
}

TEST(TMonitorStatusTest, StatusesWithoutTextChangeNothing) {
  TMonitorStatus monitor;
  // None of these five statuses has text, so before any window exists they must not create one.
  for (S sem_texto : {S::stNFSeAguardaProcesso, S::stNFSeSubstituicao, S::stNFSeAbrirSessao,
                      S::stNFSeFecharSessao, S::stNFSeEnvioWebService}) {
    monitor.VornNFSe1StatusChange(sem_texto);
    EXPECT_EQ(monitor.frmStatus(), nullptr);  // not made by these
  }
  // Consulta creates and shows the window; the same five statuses must then leave it visible with
  // the Consulta text unchanged.
  monitor.VornNFSe1StatusChange(S::stNFSeConsulta);
  for (S sem_texto : {S::stNFSeAguardaProcesso, S::stNFSeSubstituicao, S::stNFSeAbrirSessao,
                      S::stNFSeFecharSessao, S::stNFSeEnvioWebService}) {
    Sonda sonda;
    sonda.Posta();
    monitor.VornNFSe1StatusChange(sem_texto);
    EXPECT_TRUE(sonda.rodou);
    EXPECT_TRUE(monitor.frmStatus()->isVisible());
    EXPECT_EQ(monitor.frmStatus()->lblStatus()->text().toStdString(), "Consultando...");
  }
}

TEST(TMonitorStatusTest, Texts) {
  struct Case {
    S status;
    const char* texto;
  } cases[] = {
      {S::stNFSeRecepcao, "Enviando dados da NFSe..."},
      {S::stNFSeConsulta, "Consultando..."},
      {S::stNFSeConsultaSituacao, "Consultando a Situação..."},
      {S::stNFSeCancelamento, "Enviando cancelamento de NFSe..."},
      {S::stNFSeEmail, "Enviando Email..."},
  };
  TMonitorStatus monitor;
  for (const Case& c : cases) {
    monitor.VornNFSe1StatusChange(c.status);
    EXPECT_EQ(monitor.frmStatus()->lblStatus()->text().toStdString(), c.texto);
  }
  // Idle maps to no text at all, unlike the five statuses in the table.
  EXPECT_TRUE(TextoStatus(S::stNFSeIdle).empty());
}

}  // namespace
}  // namespace vorn
