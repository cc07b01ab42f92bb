/*
 * Holds the helpers the port probes build on: a bounded file read, path and lock file naming, the
 * wording of holders, and the choice of one error kind from several probe results.
 */
#include <cerrno>
#include <fstream>

#include "protocol/port_probe.h"

// The parts of the port probes that read no system: text, naming and classification.
namespace uartburn {

std::string ReadSmallFile(const std::string& path, std::size_t max) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "";
  std::string text(max, '\0');
  file.read(&text[0], static_cast<std::streamsize>(max));
  // A file shorter than max sets the stream's fail state, yet gcount still tells how much arrived.
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}

std::string HostRoot::Join(const std::string& absolute) const {
  if (path.empty() || path == "/") return absolute;
  // One slash is dropped at the join: "/tmp/t/" with "/proc" gives "/tmp/t/proc".
  return (path.back() == '/' ? path.substr(0, path.size() - 1) : path) + absolute;
}

std::string LockFileName(const std::string& device) {
  std::string name = device;
  const std::string dev = "/dev/";
  // "/dev/serial/by-id/x" becomes "LCK..serial_by-id_x".
  if (name.compare(0, dev.size(), dev) == 0) name.erase(0, dev.size());
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return "LCK.." + name;
}

std::string DescribeHolders(const std::vector<PortHolder>& holders) {
  std::string text;
  for (const PortHolder& h : holders) {
    if (!text.empty()) text += ", ";
    text += "pid " + std::to_string(h.pid);
    if (!h.name.empty()) text += " (" + h.name + ")";
  }
  return text;
}

PortError::Kind ClassifyOpenFailure(const OpenProbe& probe) {
  if (!probe.exists) return PortError::Kind::NotFound;
  // The order decides when several findings apply: a live lock holder outranks an errno, so the
  // error can name the process.
  if (!probe.lockHolders.empty()) return PortError::Kind::HeldByOther;
  if (probe.accessErrno == EACCES || probe.accessErrno == EPERM) {
    return PortError::Kind::PermissionDenied;
  }
  switch (probe.openErrno) {
    case EBUSY:
      return PortError::Kind::DeviceBusy;
    case EACCES:
    case EPERM:
      return PortError::Kind::PermissionDenied;
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return PortError::Kind::NotFound;
    default:
      return PortError::Kind::Other;
  }
}

}  // namespace uartburn
