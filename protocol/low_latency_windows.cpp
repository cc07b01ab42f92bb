#include <cerrno>

#include "protocol/low_latency.h"

namespace uartburn {

LatencyHost LatencyHost::System() {
  LatencyHost host;
  host.ioctl = [](int, unsigned long, void*) {
    errno = ENOTTY;
    return -1;
  };
  host.writeFile = [](const std::string&, const std::string&) { return false; };
  return host;
}

// Windows keeps an FTDI adapter's latency timer in its driver's settings (Device Manager), out
// of a program's reach.
LatencySetup RequestLowLatency(int, const std::string&, const LatencyHost&) {
  LatencySetup setup;
  setup.lowLatencyNote =
      "not asked for on Windows; an FTDI adapter's latency timer is set in Device Manager "
      "(the port's Advanced settings)";
  return setup;
}

}  // namespace uartburn
