#ifndef VORN_PLATFORM_BASE_PROCESS_IDENTITY_H_
#define VORN_PLATFORM_BASE_PROCESS_IDENTITY_H_

#include <string>
#include <string_view>

namespace vorn {

// A running process told apart from every other that had or will have its
// pid: the pid, its start time and the boot it runs in. As text,
// "<pid>-<start>-<boot id>", which fits in a file name.
std::string ThisProcessIdentity();

enum class ProcessState {
  kThis,     // this very process
  kRunning,  // another process that still runs
  kGone,     // ended (or of an earlier boot)
  kUnknown,  // not an identity ThisProcessIdentity gives
};
ProcessState StateOfProcess(std::string_view identity);
// Whether `identity` names a process of the boot this process runs in.
bool OfThisBoot(std::string_view identity);

// The pid namespace of this process ("pid:[4026531836]"): a process named
// by its pid in another one cannot be seen from here (another container of
// the same boot). Empty where it cannot be read. Read once.
std::string ThisPidNamespace();

// This machine as it is told from another sharing a folder: its id
// (/etc/machine-id, kept over reboots; empty where there is none) and its
// name. Read once.
std::string ThisMachineId();
std::string ThisHostName();

}  // namespace vorn

#endif  // VORN_PLATFORM_BASE_PROCESS_IDENTITY_H_
