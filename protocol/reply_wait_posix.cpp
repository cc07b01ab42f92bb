#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "protocol/reply_wait.h"

namespace uartburn {

std::string RequestReadThreshold(QSerialPort& port, std::size_t count) {
  const int fd = static_cast<int>(port.handle());
  termios settings{};
  if (fd < 0) return "the port is not open";
  if (tcgetattr(fd, &settings) != 0) return std::string("tcgetattr: ") + std::strerror(errno);
  // With VTIME 0 the line discipline's poll reports input only once VMIN bytes wait; Qt reads
  // without blocking, so a read still takes whatever is there, and a hang-up is reported at
  // once. USB serial drivers leave the line alone when only these two settings change.
  settings.c_cc[VMIN] = static_cast<cc_t>(std::min<std::size_t>(count, 255));
  settings.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &settings) != 0) {
    return std::string("tcsetattr: ") + std::strerror(errno);
  }
  return {};
}

}  // namespace uartburn
