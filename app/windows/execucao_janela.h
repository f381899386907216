#ifndef VORN_APP_WINDOWS_EXECUCAO_JANELA_H_
#define VORN_APP_WINDOWS_EXECUCAO_JANELA_H_

#include <atomic>
#include <functional>
#include <string>

namespace vorn {

// The program with its main window: the runner's start-up, the window's
// creation, then the event loop until the window closes. `parar` (set by
// SIGINT, SIGTERM and SIGHUP, and by the window's close) closes any open
// dialog at any moment, and the window as its close button does: a running
// pass first finishes the trigger in hand. `log` gets the same lines as the
// runner's, the failures the boxes show included. Returns 0 once closed; 1 when the start failed
// (another instance on the folder, settings that cannot be read or applied)
// and, as the runner, for a trigger folder it may not change or on another
// file system than the work folder, or a lost folder lock. `terminar`, when
// given, gets the status once the last line is said, before the databases
// are closed.
int ExecutarComJanela(int& argc, char** argv, std::atomic<bool>& parar,
                      const std::function<void(const std::string&)>& log,
                      const std::function<void(int)>& terminar = {});

}  // namespace vorn

#endif  // VORN_APP_WINDOWS_EXECUCAO_JANELA_H_
