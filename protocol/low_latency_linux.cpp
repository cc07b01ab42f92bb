/*
 * Asks a serial driver for short reply latency in two independent ways: a flag set through ioctl,
 * and a timer file in sysfs. Both go through the LatencyHost passed in, and a failure of either
 * ends up in the returned LatencySetup instead of stopping the other.
 */
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "protocol/low_latency.h"

namespace uartburn {

LatencyHost LatencyHost::System() {
  LatencyHost host;
  host.ioctl = [](int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); };
  host.writeFile = [](const std::string& path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    // The text sits in the stream's buffer until flushed, so a refused write shows in the stream's
    // state only after this.
    file.flush();
    return static_cast<bool>(file);
  };
  return host;
}

LatencySetup RequestLowLatency(int fd, const std::string& device, const LatencyHost& host) {
  LatencySetup setup;
  serial_struct settings{};
  if (host.ioctl(fd, TIOCGSERIAL, &settings) != 0) {
    setup.lowLatencyNote =
        std::string("the driver has no serial settings (") + std::strerror(errno) + ")";
  } else if (settings.flags & ASYNC_LOW_LATENCY) {
    setup.lowLatency = true;
  } else {
    // The flag is added to the settings just read, so the write back leaves the others as they
    // were.
    settings.flags |= ASYNC_LOW_LATENCY;
    if (host.ioctl(fd, TIOCSSERIAL, &settings) == 0) {
      setup.lowLatency = true;
    } else {
      setup.lowLatencyNote =
          std::string("the driver refused low latency (") + std::strerror(errno) + ")";
    }
  }

  // FTDI adapters hold a short reply until their latency timer runs out.
  setup.latencyTimerPath = LatencyTimerPath(device, host.root);
  setup.latencyTimerMs = ReadLatencyTimer(device, host.root);
  if (setup.latencyTimerMs > WantedLatencyTimerMs) {
    if (host.writeFile(setup.latencyTimerPath, std::to_string(WantedLatencyTimerMs))) {
      // Read back rather than assumed: if 16 is still there, the timer counts as too high.
      setup.latencyTimerMs = ReadLatencyTimer(device, host.root);
    }
    setup.latencyTimerTooHigh = setup.latencyTimerMs > WantedLatencyTimerMs;
  }
  if (setup.latencyTimerMs < 0) setup.latencyTimerPath.clear();
  return setup;
}

}  // namespace uartburn
