/*
 * Checks a port argument byte by byte and words the first problem found, quoting just the text
 * before the control character so that the message stays printable.
 */
#include "station/port_argument.h"

namespace uartburn::station {

std::string PortArgumentProblem(const std::string& port) {
  if (port.empty()) return "needs a port name or device path, got ''";
  for (std::size_t i = 0; i < port.size(); ++i) {
    const auto byte = static_cast<unsigned char>(port[i]);
    if (byte < 0x20 || byte == 0x7F) {
      return "'" + port.substr(0, i) +
             "...' holds a control character; give the port's name or path as it is";
    }
  }
  return "";
}

}  // namespace uartburn::station
