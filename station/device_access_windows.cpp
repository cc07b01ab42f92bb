#include "station/device_access.h"

namespace uartburn::station {

std::string PermissionAdvice(const std::string& device) {
  // Windows refuses a COM port held by another program the same way; nothing to join.
  return "close the program that uses " + device + " and try again";
}

}  // namespace uartburn::station
