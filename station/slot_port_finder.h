#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "station/station_slot.h"

namespace uartburn::station {

// What the finder may ask of the host: looked at only, never opened, since opening a port can
// reset the board behind it.
struct PortLookups {
  std::function<bool(const std::string& path)> exists;
  std::function<std::optional<std::string>(const std::string& path)> usbSerial;
  std::function<std::vector<std::string>()> listPorts;
};

// Where a slot's gone port is now: the same device path again, unless another adapter has
// taken that name; or its own adapter (by USB serial number) under another name.
StationSlot::PortWhere FindSlotPort(const std::string& device,
                                    const std::optional<std::string>& serial,
                                    const PortLookups& host);

}  // namespace uartburn::station
