#pragma once

#include <optional>
#include <string>

namespace uartburn {

// What a Windows device instance ID says of a USB adapter:
//   "USB\VID_0403&PID_6001\A5XK3RJT"              (the usbser / vendor drivers)
//   "FTDIBUS\VID_0403+PID_6001+A5XK3RJTA\0000"    (FTDI's own bus driver; "A" names the port)
struct UsbInstanceId {
  std::optional<std::string> vidPid;  // "0403:6001", lower case
  std::optional<std::string> serial;  // none when Windows made the last part up ("5&2a3b&0&2")
};

UsbInstanceId ParseUsbInstanceId(const std::string& instanceId);

}  // namespace uartburn
