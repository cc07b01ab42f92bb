#include <QProcess>

#include "station/hook_group.h"

namespace uartburn::station {

// Windows: the hook alone is ended; what it started itself runs on (a job object would be
// needed to end those too).
void StartHookAsGroup(QProcess&) {}

void KillHookGroup(QProcess& process) {
  process.kill();
}

}  // namespace uartburn::station
