#include <sys/types.h>
#include <unistd.h>
#include <QProcess>
#include <csignal>

#include "station/hook_group.h"

namespace uartburn::station {

void StartHookAsGroup(QProcess& process) {
  // A process group of its own, led by the hook: one signal reaches all it started.
  process.setChildProcessModifier([] { setpgid(0, 0); });
}

void KillHookGroup(QProcess& process) {
  const qint64 pid = process.processId();
  if (pid > 0) kill(-static_cast<pid_t>(pid), SIGKILL);
  process.kill();
}

}  // namespace uartburn::station
