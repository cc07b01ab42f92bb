/*
 * Goes from a device path to the adapter's latency timer in steps: the path gives the tty's kernel
 * name, the name gives a sysfs path, and the file there gives milliseconds. A separate function
 * words the advice from a finished LatencySetup.
 */
#include <cstdlib>

#include "protocol/low_latency.h"

// The parts of the latency setup that only name and read files, on every system.
namespace uartburn {

std::string TtyName(const std::string& device) {
  // Links are resolved first because sysfs lists the tty by its kernel name, not by a by-id name.
  const std::string path = CanonicalPath(device);
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LatencyTimerPath(const std::string& device, const HostRoot& root) {
  return root.Join("/sys/bus/usb-serial/devices/" + TtyName(device) + "/latency_timer");
}

int ReadLatencyTimer(const std::string& device, const HostRoot& root) {
  // 0..255 ms; -1 when missing or not such a number.
  const std::string text = ReadSmallFile(LatencyTimerPath(device, root), 16);
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // A missing file reads as empty text, so strtol consumes nothing and the result is -1; "16\n"
  // gives 16, as parsing stops at the newline.
  if (end == text.c_str() || value < 0 || value > MaxLatencyTimerMs) return -1;
  return static_cast<int>(value);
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
