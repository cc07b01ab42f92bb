#include <fcntl.h>
#include <unistd.h>

#include "protocol/device_hold.h"

namespace uartburn {

DeviceHold::DeviceHold(long long handle) {
  // Without a second handle the device is let go at once: nothing is lost but the hold.
  if (handle >= 0) fd_ = fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 0);
}

DeviceHold::~DeviceHold() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace uartburn
