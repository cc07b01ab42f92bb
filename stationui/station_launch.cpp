#include "stationui/station_launch.h"

#include "protocol/port_identity.h"
#include "protocol/port_list.h"
#include "station/hook_process.h"
#include "station/host_files.h"
#include "station/port_download.h"
#include "stationui/station_profile.h"
#include "stationui/trace_setup.h"

namespace uartburn::stationui {

std::string ResolveUsbSerial(const std::string& port) {
  const std::string prefix = UsbSerialPrefix;
  if (port.compare(0, prefix.size(), prefix) != 0) return port;
  const std::string serial = port.substr(prefix.size());
  for (const PortEntry& entry : ListPorts(PortListing::FromSystem)) {
    if (IdentifyPort(entry.path).usbSerial == serial) return entry.path;
  }
  throw LaunchError("no connected adapter has the USB serial number " + serial +
                    "; plug it in, or check the ports with 'uartburn-cli --list'");
}

std::unique_ptr<PreparedStation> PrepareStation(const StationSetup& setup) {
  auto prepared = std::make_unique<PreparedStation>();
  prepared->setup = setup;
  if (setup.ports.empty()) throw LaunchError("no port chosen; tick at least one port");
  if (setup.imagePath.empty()) throw LaunchError("no image chosen; choose the firmware image");
  try {
    prepared->image = LoadFirmwareImage(setup.imagePath, false);
    CheckProfileImage(setup, prepared->image.sha256);
  } catch (const std::exception& e) {
    throw LaunchError(e.what());
  }
  prepared->labels = setup.ports;
  std::vector<std::string> named;
  for (const std::string& port : setup.ports) named.push_back(ResolveUsbSerial(port));
  prepared->devices = station::ResolvePorts(named);
  if (const auto same = station::FindSameDevice(prepared->devices)) {
    throw LaunchError("the ports " + setup.ports[same->first] + " and " +
                      setup.ports[same->second] + " are the same device (" +
                      prepared->devices[same->first] + "); give each port once");
  }
  if (!setup.logPath.empty()) {
    if (const std::string problem = station::LogPathProblem(setup.logPath, setup.imagePath);
        !problem.empty()) {
      throw LaunchError(problem);
    }
    try {
      prepared->log = std::make_unique<station::RecordLog>(
          setup.logPath,
          "station " + (setup.stationId.empty() ? station::HostName() : setup.stationId));
    } catch (const std::exception& e) {
      throw LaunchError(e.what());
    }
  }
  prepared->stationId = setup.stationId.empty() ? station::HostName() : setup.stationId;
  prepared->production = ProductionOf(setup);
  try {
    CheckTraceSetup(setup, SettingNames::Options);
    prepared->hookWords = HookWordsOf(setup, SettingNames::Options);
    if (!prepared->hookWords.empty()) {
      // Found before the first board, not after it has passed.
      if (const std::string problem = station::HookProgramProblem(prepared->hookWords);
          !problem.empty()) {
        throw LaunchError(problem);
      }
    }
    if (auto serial = SerialSettingsOf(setup, SettingNames::Options)) {
      serial->stationId = prepared->stationId;
      prepared->serials = std::make_unique<station::SerialSource>(*serial);
      // A station needs one value to begin with; one that runs out later pauses its slots.
      if (prepared->serials->Remaining() == 0) {
        throw station::SerialError(prepared->serials->UsedUpReason());
      }
    }
  } catch (const std::exception& e) {
    throw LaunchError(e.what());
  }
  return prepared;
}

}  // namespace uartburn::stationui
