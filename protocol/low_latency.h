#pragma once

#include <functional>
#include <string>

#include "protocol/port_probe.h"

namespace uartburn {

// Where the driver's settings are asked and changed: the system's ioctl and sysfs by default,
// a recording fake in tests.
struct LatencyHost {
  std::function<int(int fd, unsigned long request, void* arg)> ioctl;  // -1 and errno on failure
  std::function<bool(const std::string& path, const std::string& text)> writeFile;
  HostRoot root;
  static LatencyHost System();
};

// What asking for a short reply latency achieved on one open port.
struct LatencySetup {
  bool lowLatency = false;           // the driver took ASYNC_LOW_LATENCY
  std::string lowLatencyNote;        // what the driver said otherwise
  int latencyTimerMs = -1;           // an FTDI adapter's latency timer afterwards; -1: none
  std::string latencyTimerPath;      // where it lives in sysfs
  bool latencyTimerTooHigh = false;  // above 1 ms and it could not be lowered
};

// The highest latency timer that costs a stop-and-wait download nothing noticeable.
constexpr int WantedLatencyTimerMs = 1;
// The FTDI driver's range for the timer.
constexpr int MaxLatencyTimerMs = 255;

// On Linux, asks the driver of the open port `fd` for low latency (TIOCGSERIAL, then
// TIOCSSERIAL with ASYNC_LOW_LATENCY), and lowers an FTDI adapter's latency timer to 1 ms where
// it may. Failures are harmless and only reported. On Windows it only says so.
LatencySetup RequestLowLatency(int fd, const std::string& device,
                               const LatencyHost& host = LatencyHost::System());

// The note for a latency timer left high: what it costs and the udev rule that fixes it.
std::string LatencyTimerAdvice(const LatencySetup& setup);

// The tty's kernel name behind a device path ("/dev/serial/by-id/..." -> "ttyUSB0").
std::string TtyName(const std::string& device);
// Where an FTDI adapter's latency timer is, below `root`'s sysfs, and what it holds now
// (-1 when the device has none).
std::string LatencyTimerPath(const std::string& device, const HostRoot& root);
int ReadLatencyTimer(const std::string& device, const HostRoot& root);

}  // namespace uartburn
