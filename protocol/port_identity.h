#pragma once

#include <optional>
#include <string>
#include <vector>

#include "protocol/port_probe.h"

namespace uartburn {

// What the system says of a serial device: which USB adapter it is, where it is plugged in, and
// the stable names that find it again after a replug.
struct PortIdentity {
  std::string device;                      // the path as opened
  std::optional<std::string> usbVidPid;    // "0403:6001"
  std::optional<std::string> usbSerial;    // the adapter's serial number
  std::optional<std::string> usbLocation;  // bus and port path, "1-1.2"
  std::optional<std::string> description;  // the adapter's product string
  std::vector<std::string> stableNames;    // /dev/serial/by-id/..., /dev/serial/by-path/...
};

// From sysfs and /dev/serial below `root` (bounded walks; missing parts stay unknown).
PortIdentity IdentifyPort(const std::string& device, const HostRoot& root = {});

}  // namespace uartburn
