#include <algorithm>
#include <cctype>

#include "protocol/port_probe.h"

// Windows has no lock files and no /proc: an open port is held by a handle the system does not
// name, so the Win32 port tells "held by another program" from the open's own error.
namespace uartburn {
namespace {

// "\\.\COM3" and "com3" are one port.
std::string PortKey(const std::string& name) {
  std::string key = name.compare(0, 4, "\\\\.\\") == 0 ? name.substr(4) : name;
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return key;
}

}  // namespace

std::string CanonicalPath(const std::string& path) {
  return path;
}

std::vector<PortHolder> FindLockHolders(const std::string&, const HostRoot&) {
  return {};
}

std::vector<PortHolder> FindHandleHolders(const std::string&, const HostRoot&) {
  return {};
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

bool SameDevice(const std::string& a, const std::string& b) {
  return !a.empty() && PortKey(a) == PortKey(b);
}

}  // namespace uartburn
