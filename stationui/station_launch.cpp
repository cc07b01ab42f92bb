#include "stationui/station_launch.h"

#include "protocol/port_identity.h"
#include "protocol/port_list.h"
#include "stationui/station_profile.h"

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
  if (setup.ports.empty()) throw LaunchError("no port chosen; tick at least one port");
  if (setup.imagePath.empty()) throw LaunchError("no image chosen; choose the firmware image");
  station::RunMode mode;
  mode.portName = ResolveUsbSerial;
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
    throw LaunchError(e.what());
  }
  auto prepared = std::make_unique<PreparedStation>();
  static_cast<station::PreparedRun&>(*prepared) = std::move(*run);
  prepared->setup = setup;
  // The check of the image is the window's own and needs the setup no longer.
  prepared->mode.checkImage = nullptr;
  return prepared;
}

}  // namespace uartburn::stationui
