#ifndef VORN_APP_WINDOWS_FRM_STATUS_H_
#define VORN_APP_WINDOWS_FRM_STATUS_H_

#include <QWidget>
#include <memory>
#include <string>

#include "nfse/model/pnfs_enumerados.h"

class QLabel;

namespace vorn {

// Small borderless window telling what the invoice component is doing.
class TfrmStatus : public QWidget {
 public:
  explicit TfrmStatus(QWidget* parent = nullptr);
  QLabel* lblStatus() const { return FlblStatus; }

 private:
  QLabel* FlblStatus = nullptr;
};

// The main window's handler of the component's status event. The status
// window is made at the first status with a text and then only shown and
// hidden; every change lets pending window events run once, which keeps the
// program responsive during blocking web-service calls.
class TMonitorStatus {
 public:
  // `principal` is the window the status window is centred on (may be null).
  explicit TMonitorStatus(QWidget* principal = nullptr);
  ~TMonitorStatus();
  TMonitorStatus(const TMonitorStatus&) = delete;
  TMonitorStatus& operator=(const TMonitorStatus&) = delete;

  void VornNFSe1StatusChange(TStatusVornNFSe status);
  // Null until the first status with a text.
  TfrmStatus* frmStatus() const { return FfrmStatus.get(); }

 private:
  QWidget* FPrincipal;
  std::unique_ptr<TfrmStatus> FfrmStatus;
};

}  // namespace vorn

#endif  // VORN_APP_WINDOWS_FRM_STATUS_H_
