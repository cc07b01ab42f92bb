#pragma once

#include <string>
#include <vector>

namespace uartburn {

struct PortEntry {
  std::string name;  // what the list shows: "COM3", "ttyUSB0", or a path given by the user
  std::string path;  // the device that opening it opens
};

// Environment variable with extra ports (virtual ports, the simulator), separated by ':'
// (';' on Windows), listed exactly as given.
constexpr const char* ExtraPortsVariable = "UARTBURN_PORTS";

enum class PortListing {
  Probe,       // at start-up: on Windows, COM1..COM15 that pass the availability test
  FromSystem,  // later refreshes: what the system reports, without opening any port
};

// Windows: COM1..COM15 (probed or as the system reports them). Elsewhere: the serial ports the
// system reports. Then the entries of UARTBURN_PORTS.
std::vector<PortEntry> ListPorts(PortListing listing = PortListing::Probe);

// Splits a UARTBURN_PORTS value; empty entries are skipped.
std::vector<std::string> SplitPortList(const std::string& value);

// True when the port can be opened for reading and writing, or exists but is held elsewhere.
bool IsPortAvailable(const std::string& name);

}  // namespace uartburn
