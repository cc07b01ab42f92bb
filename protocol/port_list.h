#pragma once

#include <string>
#include <vector>

namespace uartburn {

struct PortEntry {
  std::string name;  // what the list shows: "COM3", "ttyUSB0", or a path given by the user
  std::string path;  // the device that opening it opens
};

// Environment variable with extra ports (virtual ports, the simulator), separated by
// ExtraPortsSeparator, listed exactly as given.
constexpr const char* ExtraPortsVariable = "UARTBURN_PORTS";
// ':' separates the extra ports; ';' on Windows, where ':' is part of a path.
extern const char ExtraPortsSeparator;

enum class PortListing {
  Probe,       // the window at start-up: on Windows, COM1..COM15 that pass the availability test
  FromSystem,  // everything else: what the system reports, without opening any port
};

// Windows: COM1..COM15 (probed, or as the system reports them), then the system's ports above
// COM15. Elsewhere: the serial ports the system reports. Then the entries of UARTBURN_PORTS.
// Only Probe opens ports (opening one can pulse DTR/RTS and reset a board), so it is asked
// for by name.
std::vector<PortEntry> ListPorts(PortListing listing = PortListing::FromSystem);

// Splits a UARTBURN_PORTS value; empty entries are skipped.
std::vector<std::string> SplitPortList(const std::string& value);
// The entries of UARTBURN_PORTS, each with its name as its path.
std::vector<PortEntry> ExtraPorts();

// True when the port can be opened for reading and writing, or exists but is held elsewhere.
// It opens the port.
bool IsPortAvailable(const std::string& name);

}  // namespace uartburn
