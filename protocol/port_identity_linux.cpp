/*
 * Builds a port's identity from two sources: the sysfs tree, climbed from the tty's device to the
 * first ancestor with an idVendor file, and the links under /dev/serial that resolve to the same
 * device. The two lookups are independent, so a failure in one still leaves what the other found.
 */
#include "protocol/port_identity.h"

#include <algorithm>
#include <filesystem>

#include "protocol/low_latency.h"

namespace uartburn {
namespace {

namespace fs = std::filesystem;

constexpr int MaxParentSteps = 8;
constexpr int MaxStableNames = 4096;

std::optional<std::string> ReadLine(const fs::path& path) {
  std::string line = ReadSmallFile(path.string());
  // Without a newline find gives npos, which erase would reject by throwing; min turns that into
  // erasing nothing.
  line.erase(std::min(line.find('\n'), line.size()));
  if (line.empty()) return std::nullopt;
  return line;
}

}  // namespace

PortIdentity IdentifyPort(const std::string& device, const HostRoot& root) {
  PortIdentity id;
  id.device = device;
  std::error_code error;
  const fs::path real = fs::canonical(root.Join(device), error);
  const std::string tty = TtyName(root.Join(device));

  // The tty's device, then up its parents to the USB device that carries vendor and product.
  std::error_code noDevice, noSys;
  fs::path at = fs::canonical(root.Join("/sys/class/tty/" + tty + "/device"), noDevice);
  const fs::path top = fs::canonical(root.Join("/sys"), noSys);
  for (int step = 0; !noDevice && !noSys && step < MaxParentSteps && at.has_parent_path(); ++step) {
    if (fs::exists(at / "idVendor")) {
      const auto vendor = ReadLine(at / "idVendor");
      const auto product = ReadLine(at / "idProduct");
      if (vendor && product) id.usbVidPid = *vendor + ":" + *product;
      id.usbSerial = ReadLine(at / "serial");
      id.description = ReadLine(at / "product");
      // The USB device's directory name is itself the bus and port path, such as "1-1.2".
      id.usbLocation = at.filename().string();
      break;
    }
    // Checked after looking at this directory, so the climb does not leave sysfs.
    if (at == top) break;
    at = at.parent_path();
  }

  for (const char* dir : {"/dev/serial/by-id", "/dev/serial/by-path"}) {
    error.clear();
    int seen = 0;
    // A missing directory sets the error, which skips the loop and leaves the other directory to
    // be tried.
    for (fs::directory_iterator it(root.Join(dir), error), end; !error && it != end;
         it.increment(error)) {
      if (++seen > MaxStableNames) break;
      std::error_code linkError;
      // An unresolved device has an empty path, which must not match a dangling link's equally
      // empty result.
      if (!real.empty() && fs::canonical(it->path(), linkError) == real && !linkError) {
        id.stableNames.push_back(std::string(dir) + "/" + it->path().filename().string());
      }
    }
  }
  return id;
}

}  // namespace uartburn
