#include <sys/types.h>
#include <unistd.h>
#include <QProcess>
#include <csignal>

#include "station/hook_group.h"

namespace uartburn::station {

struct HookGroup::System {};

HookGroup::HookGroup(QProcess& process) : process_(process) {
  // A process group of its own, led by the hook: one signal reaches all it started.
  process_.setChildProcessModifier([] { setpgid(0, 0); });
}

HookGroup::~HookGroup() = default;

void HookGroup::Started() {}

void HookGroup::Kill() {
  const qint64 pid = process_.processId();
  if (pid > 0) kill(-static_cast<pid_t>(pid), SIGKILL);
  process_.kill();
}

}  // namespace uartburn::station
