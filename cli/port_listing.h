#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "protocol/port_identity.h"
#include "protocol/port_list.h"

namespace uartburn::cli {

struct ListedPort {
  PortEntry entry;
  PortIdentity identity;
  bool extra = false;    // from UARTBURN_PORTS
  bool missing = false;  // an extra entry whose device is not there
};

// The ports there are, with what the system says of each.
std::vector<ListedPort> DescribePorts(const std::vector<PortEntry>& entries);
// One line per port for people: "ttyUSB0  /dev/ttyUSB0  0403:6001  serial A5XK3RJT  ...";
// with `json`, one JSON object per line instead.
std::string FormatPortLine(const ListedPort& port, bool json);
void PrintPortList(std::ostream& out, bool json);

}  // namespace uartburn::cli
