#include "protocol/direct_write.h"

namespace uartburn {

// Not built yet: every send goes through Qt's write buffer, as it always has.
std::size_t WriteDirect(QSerialPort&, const std::uint8_t*, std::size_t) {
  return 0;
}

}  // namespace uartburn
