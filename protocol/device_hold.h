#pragma once

namespace uartburn {

// A second handle on an open device, closed when this goes: the device stays open through
// its first handle's close and whatever follows it in this scope.
class DeviceHold {
 public:
  explicit DeviceHold(long long handle);
  ~DeviceHold();
  DeviceHold(const DeviceHold&) = delete;
  DeviceHold& operator=(const DeviceHold&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace uartburn
