#include "platform/base/run_holder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "platform/base/process_identity.h"
#include "platform/base/text.h"

namespace vorn {

namespace {

// A value as one line of the file, whatever bytes it holds.
std::string UmaLinha(std::string v) {
  for (char& c : v)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return v;
}

}  // namespace

bool LockHolder::ThisMachine() const {
  if (machine.empty() && host.empty()) return true;
  return machine == ThisMachineId() && host == ThisHostName();
}

std::string LockHolder::Text() const {
  return "pid=" + UmaLinha(pid) + "\nmaquina=" + UmaLinha(host) +
         "\nid-maquina=" + UmaLinha(machine) + "\nprocesso=" + UmaLinha(process) +
         "\nns-pid=" + UmaLinha(pid_namespace) + "\n";
}

LockHolder LockHolder::Parse(const std::string& text) {
  LockHolder h;
  std::istringstream linhas(text);
  for (std::string linha; std::getline(linhas, linha);) {
    linha = Trim(linha);
    const size_t igual = linha.find('=');
    if (igual == std::string::npos) {
      // An earlier version wrote the pid alone.
      if (h.pid.empty()) h.pid = linha;
      continue;
    }
    const std::string chave = linha.substr(0, igual), valor = linha.substr(igual + 1);
    if (chave == "pid") h.pid = valor;
    if (chave == "maquina") h.host = valor;
    if (chave == "id-maquina") h.machine = valor;
    if (chave == "processo") h.process = valor;
    if (chave == "ns-pid") h.pid_namespace = valor;
  }
  return h;
}

LockHolder LockHolder::OfThisProcess() {
  return {std::to_string(::getpid()), ThisHostName(), ThisMachineId(), ThisProcessIdentity(),
          ThisPidNamespace()};
}

// A process of this boot seen from here (this pid namespace) is told gone
// or running by itself, whatever its machine is called since (a host
// renamed after a crash); one of this boot that cannot be seen from here
// (another container) may run. A holder of another boot, or of an earlier
// version (no namespace), is this machine's only by its id and name.
RunNamed JudgeRunNamed(const std::string& text, LockHolder& holder, std::string& why) {
  holder = LockHolder::Parse(text);
  why.clear();
  const ProcessState estado =
      holder.process.empty() ? ProcessState::kUnknown : StateOfProcess(holder.process);
  if (!holder.pid_namespace.empty() && OfThisBoot(holder.process)) {
    if (holder.pid_namespace != ThisPidNamespace()) return RunNamed::kOtherContainer;
    if (estado == ProcessState::kThis) return RunNamed::kThisProcess;
    if (estado != ProcessState::kGone) return RunNamed::kRunningHere;
    why = "indica um processo desta máquina que já terminou (pid " + holder.pid + ")";
    return RunNamed::kNone;
  }
  if (!holder.ThisMachine()) return RunNamed::kOtherMachine;
  if (estado == ProcessState::kThis) return RunNamed::kThisProcess;
  if (estado == ProcessState::kRunning) return RunNamed::kRunningHere;
  if (Trim(text).empty())
    why = "está vazio";
  else if (estado == ProcessState::kUnknown)
    why = "não indica uma execução na forma do programa";
  else
    why = "indica uma execução de uma inicialização desta máquina que já acabou";
  return RunNamed::kNone;
}

bool ProgramsOwnRecord(const std::string& folder, FileOwner owner) {
  owner.mode &= ~static_cast<unsigned>(S_IWGRP | S_IWOTH);
  return MadeByProgramOrRootIn(folder, owner);
}

}  // namespace vorn
