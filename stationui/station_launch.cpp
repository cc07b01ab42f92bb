#include "stationui/station_launch.h"

#include "protocol/port_identity.h"
#include "protocol/port_list.h"
#include "stationui/station_profile.h"
#ifdef UARTBURN_WITH_DATABASE
#include <iostream>

#include "database/pool_allocator.h"
#include "database/station_database.h"
#endif

namespace uartburn::stationui {

std::string ResolveUsbSerial(const std::string& port) {
  const std::string prefix = UsbSerialPrefix;
  if (port.compare(0, prefix.size(), prefix) != 0) return port;
  const std::string serial = port.substr(prefix.size());
  for (const PortEntry& entry : ListPorts(PortListing::FromSystem)) {
    if (IdentifyPort(entry.path).usbSerial == serial) return entry.path;
  }
  throw station::RunError("no connected adapter has the USB serial number " + serial +
                              "; plug it in, or check the ports with 'uartburn-cli --list'",
                          true, {station::RunProblem::Kind::NoAdapter, {serial}});
}

std::unique_ptr<PreparedStation> PrepareStation(const StationSetup& setup) {
  if (setup.ports.empty()) {
    throw LaunchError("no port chosen; tick at least one port",
                      {station::RunProblem::Kind::NoPorts, {}});
  }
  if (setup.imagePath.empty()) {
    throw LaunchError("no image chosen; choose the firmware image",
                      {station::RunProblem::Kind::NoImage, {}});
  }
  station::RunMode mode;
  mode.portName = ResolveUsbSerial;
#ifdef UARTBURN_WITH_DATABASE
  // The store of the run's serial pool, if it takes its values from one: it lives with
  // prepared->serials.
  database::PoolStore* pool = nullptr;
  mode.serialPool =
      database::PoolAllocatorOpener(setup.database, "--database (or the profile's key database)",
                                    [&pool](database::PoolStore& store) { pool = &store; });
#endif
  std::optional<ProfileError> changed;  // kept whole: the window words it in its language
  mode.checkImage = [&setup, &changed](const FirmwareImage& image) {
    try {
      CheckProfileImage(setup, image.sha256);
    } catch (const ProfileError& e) {
      changed = e;
      throw;
    }
  };
  std::unique_ptr<station::PreparedRun> run;
  try {
    run = station::PrepareRun(setup, std::move(mode));
  } catch (const station::RunError& e) {
    if (changed) throw LaunchError(*changed);
    throw LaunchError(e.what(), e.problem);
  }
  auto prepared = std::make_unique<PreparedStation>();
  static_cast<station::PreparedRun&>(*prepared) = std::move(*run);
  prepared->setup = setup;
  // The check of the image is the window's own and needs the setup no longer; the pool is
  // opened once, here.
  prepared->mode.checkImage = nullptr;
  prepared->mode.serialPool = nullptr;
#ifdef UARTBURN_WITH_DATABASE
  // Before the first board, as with the command line: a database that cannot be used is said
  // now. Its notes go to standard error too, for a station started from a script.
  try {
    prepared->database = database::StartStationDatabase(
        prepared->plan, prepared->stationId, prepared->labels, pool,
        [](const std::string& line) { std::cerr << "uartburn-station: " << line << std::endl; },
        prepared->runId);
  } catch (const database::DatabaseError& e) {
    throw LaunchError(e.what(), e.Problem());
  } catch (const station::SerialError& e) {
    throw LaunchError(e.what(), e.problem);
  } catch (const std::exception& e) {
    throw LaunchError(e.what());
  }
#endif
  return prepared;
}

}  // namespace uartburn::stationui
