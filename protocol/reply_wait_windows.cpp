#include "protocol/reply_wait.h"

namespace uartburn {

// Not built yet: the port reports every byte, as it always has.
std::string RequestReadThreshold(QSerialPort&, std::size_t) {
  return "a read threshold is not offered on Windows";
}

}  // namespace uartburn
