#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "station/station_run.h"
#include "stationui/station_profile.h"
#include "stationui/station_setup.h"

namespace uartburn::database {
class StationDatabase;
}

namespace uartburn::stationui {

// A setup that cannot start a station; the message names the thing and the fix.
class LaunchError : public std::runtime_error {
 public:
  explicit LaunchError(const std::string& message, station::RunProblem problem = {})
      : std::runtime_error(message), run(std::move(problem)) {}
  explicit LaunchError(const ProfileError& e) : std::runtime_error(e.what()), profile(e) {}
  std::optional<ProfileError> profile;  // the profile's error it is, for the window's words
  station::RunProblem run;              // else what is wrong, as data for the window's words
};

// A setup checked and made ready (station::PrepareRun), with what the window keeps of it.
struct PreparedStation : station::PreparedRun {
  StationSetup setup;
  // The line database beside the station, with a database and a log (in a build with libpq):
  // the log forwarded, the slots' status rows, the outage for the header. Shared, so that
  // this header needs no database client.
  std::shared_ptr<database::StationDatabase> database;
};

// Throws LaunchError (no port or image chosen, the profile's hash, a port that names no
// device, whatever PrepareRun refuses, and a line database that refuses the station).
std::unique_ptr<PreparedStation> PrepareStation(const StationSetup& setup);

// The prefix of a profile's port that names an adapter by its USB serial number.
constexpr const char* UsbSerialPrefix = "usb-serial:";

// The device of a port given as "usb-serial:SERIAL" (looked up among the system's ports), or
// the port itself. Throws station::RunError (NoAdapter) when no connected adapter has that
// serial.
std::string ResolveUsbSerial(const std::string& port);

}  // namespace uartburn::stationui
