#include <windows.h>

#include <QProcess>

#include "station/hook_group.h"

namespace uartburn::station {

// The hook's job, and the process it was created as, until it is in the job and running.
struct HookGroup::System {
  HANDLE job = nullptr;
  PROCESS_INFORMATION* created = nullptr;  // Qt's own, filled in by CreateProcess
  bool inJob = false;
};

HookGroup::HookGroup(QProcess& process) : process_(process), system_(std::make_unique<System>()) {
  // What a process in a job starts joins the job too, so killing the job kills the tree. No
  // kill on close: what a hook leaves running after it ended in time lives on, as on POSIX.
  system_->job = CreateJobObjectW(nullptr, nullptr);
  if (system_->job == nullptr) return;  // then the hook alone is killed
  System* system = system_.get();
  process_.setCreateProcessArgumentsModifier([system](QProcess::CreateProcessArguments* args) {
    // Suspended until it is in the job: it must not start anything before that.
    args->flags |= CREATE_SUSPENDED;
    system->created = args->processInformation;
  });
}

HookGroup::~HookGroup() {
  // A hook created suspended but never let run (a start that failed after it) must not be
  // left frozen.
  Started();
  if (system_->job != nullptr) CloseHandle(system_->job);
}

void HookGroup::Started() {
  PROCESS_INFORMATION* created = system_->created;
  system_->created = nullptr;
  // Not running: no process was created, and Qt has let its record go.
  if (created == nullptr || process_.state() == QProcess::NotRunning) return;
  system_->inJob = AssignProcessToJobObject(system_->job, created->hProcess) != 0;
  ResumeThread(created->hThread);
}

void HookGroup::Kill() {
  if (system_->inJob) TerminateJobObject(system_->job, 1);
  process_.kill();
}

}  // namespace uartburn::station
