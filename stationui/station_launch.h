#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "download/image_checks.h"
#include "station/attempt_record.h"
#include "station/production_info.h"
#include "station/serial_source.h"
#include "stationui/station_setup.h"

namespace uartburn::stationui {

// A setup that cannot start a station; the message names the thing and the fix.
class LaunchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A setup checked and made ready: the image read and checked, every port resolved to its
// device, the log open. Nothing is sent to any port yet.
struct PreparedStation {
  StationSetup setup;
  FirmwareImage image;
  std::vector<std::string> labels;   // the ports as named
  std::vector<std::string> devices;  // what opening each opens
  std::unique_ptr<station::RecordLog> log;
  std::string stationId;  // the setup's, or the host name
  // Who flashes: the setup's, or what the operator gave at Start.
  station::ProductionInfo production;
  std::unique_ptr<station::SerialSource> serials;  // none without serial_at
  std::vector<std::string> hookWords;              // the result hook; empty: none
};

// Throws LaunchError (the image, the profile's hash, a port that names no device, two ports
// of one device, a log that cannot be opened, serial or hook settings that cannot be used, no
// serial value left).
std::unique_ptr<PreparedStation> PrepareStation(const StationSetup& setup);

// The prefix of a profile's port that names an adapter by its USB serial number.
constexpr const char* UsbSerialPrefix = "usb-serial:";

// The device of a port given as "usb-serial:SERIAL" (looked up among the system's ports), or
// the port itself. Throws LaunchError when no connected adapter has that serial.
std::string ResolveUsbSerial(const std::string& port);

}  // namespace uartburn::stationui
