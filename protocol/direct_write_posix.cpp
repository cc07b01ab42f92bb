/*
 * Makes a single write on the port's descriptor, repeated only after a signal; a partial count is
 * returned for the caller to finish.
 */
#include <unistd.h>

#include <cerrno>

#include "protocol/direct_write.h"

namespace uartburn {

std::size_t WriteDirect(QSerialPort& port, const std::uint8_t* bytes, std::size_t count) {
  const int fd = static_cast<int>(port.handle());
  if (fd < 0 || count == 0) return 0;
  ssize_t written = -1;
  do {
    written = ::write(fd, bytes, count);
  } while (written < 0 && errno == EINTR);
  return written > 0 ? static_cast<std::size_t>(written) : 0;
}

}  // namespace uartburn
