#include "protocol/port_probe.h"
#include "protocol/win32_serial_port.h"

// Windows has no lock files and no /proc: an open port is held by a handle the system does not
// name, so the Win32 port tells "held by another program" from the open's own error.
namespace uartburn {

std::string CanonicalPath(const std::string& path) {
  return path;
}

std::vector<PortHolder> FindLockHolders(const std::string&, const HostRoot&) {
  return {};
}

std::vector<PortHolder> FindHandleHolders(const std::string&, const HostRoot&) {
  return {};
}

// A Windows port is opened exclusively: the open itself refuses a held one.
std::optional<PortError> HeldElsewhere(const std::string&, long, const HostRoot&) {
  return std::nullopt;
}

std::optional<PortError> HeldElsewhere(const std::string&) {
  return std::nullopt;
}

std::vector<PortHolder> FindPortHolders(const std::string&, const HostRoot&) {
  return {};
}

std::vector<PortHolder> FindProcessesNamed(const std::vector<std::string>&, const HostRoot&) {
  return {};
}

PortError DiagnoseOpenFailure(const std::string& device, const std::string& systemText,
                              const HostRoot&) {
  return PortError(PortError::Kind::Other, device + ": " + systemText);
}

bool DeviceHungUp(long long) {
  return true;
}

// A COM port's name is no file: whether it is there is told by opening it.
DeviceNode DeviceNodeAt(const std::string& path) {
  const std::string key = Win32PortKey(path);
  if (key.size() < 4 || key.compare(0, 3, "COM") != 0) return DeviceNode::Missing;
  for (std::size_t i = 3; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return DeviceNode::Missing;
  }
  return DeviceNode::Serial;
}

bool SameDevice(const std::string& a, const std::string& b) {
  return !a.empty() && Win32PortKey(a) == Win32PortKey(b);
}

}  // namespace uartburn
