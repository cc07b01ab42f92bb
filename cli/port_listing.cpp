/*
 * Describes serial ports and writes them as text or JSON. Each entry is joined with its identity
 * and compared with the ports named in an environment variable, then formatted as one line and
 * written to the given stream.
 */
#include "cli/port_listing.h"

#include <cstdlib>
#include <filesystem>

#include "station/json_line.h"

namespace uartburn::cli {
using station::JsonLine;
using station::JsonString;

std::vector<ListedPort> DescribePorts(const std::vector<PortEntry>& entries) {
  std::vector<std::string> extras;
  // An unset variable leaves extras empty, so no port is marked extra or missing.
  if (const char* value = std::getenv(ExtraPortsVariable)) extras = SplitPortList(value);
  std::vector<ListedPort> ports;
  for (const PortEntry& entry : entries) {
    ListedPort port;
    port.entry = entry;
    port.identity = IdentifyPort(entry.path);
    for (const std::string& extra : extras) port.extra = port.extra || extra == entry.path;
    std::error_code error;
    // The error_code overload reports failure without throwing, so a path that cannot be checked
    // counts as missing. Ports that are not extra skip the file system check.
    port.missing = port.extra && !std::filesystem::exists(entry.path, error);
    ports.push_back(port);
  }
  return ports;
}

std::string FormatPortLine(const ListedPort& p, bool json) {
  const PortIdentity& id = p.identity;
  if (json) {
    // The array is put together by hand: names a and b give ["a", "b"], and no names give [].
    std::string names = "[";
    for (std::size_t i = 0; i < id.stableNames.size(); ++i) {
      names += (i > 0 ? ", " : "") + JsonString(id.stableNames[i]);
    }
    JsonLine line;
    line.Add("name", p.entry.name)
        .Add("device", p.entry.path)
        .AddOptional("usb_vid_pid", id.usbVidPid)
        .AddOptional("usb_serial", id.usbSerial)
        .AddOptional("usb_location", id.usbLocation)
        .AddOptional("description", id.description)
        .AddRaw("stable_names", names + "]")
        .Add("extra", p.extra)
        .Add("missing", p.missing);
    return line.Text();
  }
  std::string line = p.entry.name;
  // A path equal to the name is left out so that it does not appear twice.
  if (p.entry.path != p.entry.name) line += "  " + p.entry.path;
  if (id.usbVidPid) line += "  " + *id.usbVidPid;
  if (id.usbSerial) line += "  serial " + *id.usbSerial;
  if (id.description) line += "  \"" + *id.description + "\"";
  for (const std::string& name : id.stableNames) line += "  " + name;
  if (p.missing) line += "  (missing: from UARTBURN_PORTS, no such device)";
  return line;
}

void PrintPortList(std::ostream& out, bool json) {
  for (const ListedPort& port : DescribePorts(ListPorts(PortListing::FromSystem))) {
    out << FormatPortLine(port, json) << "\n";
  }
}

}  // namespace uartburn::cli
