#ifndef VORN_PLATFORM_REPORT_DIALOG_RUNNER_H_
#define VORN_PLATFORM_REPORT_DIALOG_RUNNER_H_

#include <functional>

class QDialog;

namespace vorn {

// Every modal dialog of the report layer (print dialog, preview) runs
// through this seam; by default it calls exec(). Tests replace it to answer
// or close a dialog without a user. Returns the previous runner.
using DialogRunner = std::function<int(QDialog&)>;
DialogRunner SetReportDialogRunner(DialogRunner runner);

}  // namespace vorn

#endif  // VORN_PLATFORM_REPORT_DIALOG_RUNNER_H_
