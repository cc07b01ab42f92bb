/*
 * Finds where a slot's port is after it went away, trying the same path first and then the other
 * listed ports by USB serial number. No path in the result means nothing was found; words come
 * with it only when another adapter holds the old path.
 */
#include "station/slot_port_finder.h"

namespace uartburn::station {

StationSlot::PortWhere FindSlotPort(const std::string& device,
                                    const std::optional<std::string>& serial,
                                    const PortLookups& host) {
  const bool present = host.exists(device);
  std::optional<std::string> there;
  if (present) {
    there = host.usbSerial(device);
    // Without a serial on either side there is nothing to tell adapters apart by.
    if (!serial || !there || there == serial) return {device, ""};
  }
  if (!serial) return {std::nullopt, ""};
  for (const std::string& path : host.listPorts()) {
    if (path != device && host.usbSerial(path) == serial) return {path, ""};
  }
  if (present) {
    // Reaching this point with the path present means both serials are known and differ.
    return {std::nullopt, device + " is now another adapter (USB serial " + there.value_or("?") +
                              ", not " + *serial + "); waiting for the slot's own adapter"};
  }
  return {std::nullopt, ""};
}

}  // namespace uartburn::station
