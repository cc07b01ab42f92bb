#include "protocol/low_latency.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif
#include <cstdlib>

namespace uartburn {

LatencyHost LatencyHost::System() {
  LatencyHost host;
#ifdef __linux__
  host.ioctl = [](int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); };
#else
  host.ioctl = [](int, unsigned long, void*) {
    errno = ENOTTY;
    return -1;
  };
#endif
  host.writeFile = [](const std::string& path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.flush();
    return static_cast<bool>(file);
  };
  return host;
}

std::string TtyName(const std::string& device) {
  const std::string path = CanonicalPath(device);
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LatencyTimerPath(const std::string& device, const HostRoot& root) {
  return root.Join("/sys/bus/usb-serial/devices/" + TtyName(device) + "/latency_timer");
}

namespace {

// The timer in a latency_timer file: 0..255 ms; -1 when missing or not such a number.
int ReadTimerFile(const std::string& path) {
  const std::string text = ReadSmallFile(path, 16);
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || value < 0 || value > MaxLatencyTimerMs) return -1;
  return static_cast<int>(value);
}

}  // namespace

int ReadLatencyTimer(const std::string& device, const HostRoot& root) {
  return ReadTimerFile(LatencyTimerPath(device, root));
}

LatencySetup RequestLowLatency(int fd, const std::string& device, const LatencyHost& host) {
  LatencySetup setup;
#ifdef __linux__
  serial_struct settings{};
  if (host.ioctl(fd, TIOCGSERIAL, &settings) != 0) {
    setup.lowLatencyNote =
        std::string("the driver has no serial settings (") + std::strerror(errno) + ")";
  } else if (settings.flags & ASYNC_LOW_LATENCY) {
    setup.lowLatency = true;
  } else {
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
  setup.latencyTimerMs = ReadTimerFile(setup.latencyTimerPath);
  if (setup.latencyTimerMs > WantedLatencyTimerMs) {
    if (host.writeFile(setup.latencyTimerPath, std::to_string(WantedLatencyTimerMs))) {
      setup.latencyTimerMs = ReadTimerFile(setup.latencyTimerPath);
    }
    setup.latencyTimerTooHigh = setup.latencyTimerMs > WantedLatencyTimerMs;
  }
  if (setup.latencyTimerMs < 0) setup.latencyTimerPath.clear();
#else
  (void)fd;
  (void)device;
  (void)host;
  setup.lowLatencyNote = "not asked for on this system";
#endif
  return setup;
}

std::string LatencyTimerAdvice(const LatencySetup& setup) {
  return "the adapter's latency timer is " + std::to_string(setup.latencyTimerMs) +
         " ms and could not be lowered (" + setup.latencyTimerPath +
         " needs root), so every reply waits that long and a download takes about twice as "
         "long; install the udev rule that sets it to 1 ms: sudo cp "
         "/usr/lib/udev/rules.d/60-uartburn.rules /etc/udev/rules.d/ (or packaging/"
         "60-uartburn.rules from the sources), then sudo udevadm control --reload && sudo "
         "udevadm trigger and plug the adapter in again";
}

}  // namespace uartburn
