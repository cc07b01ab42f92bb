#include "protocol/usb_instance_id.h"

#include <gtest/gtest.h>

namespace uartburn {
namespace {

struct InstanceCase {
  const char* id;
  std::optional<std::string> vidPid;
  std::optional<std::string> serial;
};

TEST(ParseUsbInstanceId, ReadsWhatEachDriverWrites) {
  const InstanceCase cases[] = {
      {"USB\\VID_0403&PID_6001\\A5XK3RJT", "0403:6001", "A5XK3RJT"},
      {"usb\\vid_10C4&pid_EA60\\0001", "10c4:ea60", "0001"},
      // FTDI's bus driver: the port's letter follows the serial number.
      {"FTDIBUS\\VID_0403+PID_6001+A5XK3RJTA\\0000", "0403:6001", "A5XK3RJT"},
      // Windows makes up an ID with '&' for an adapter without a serial number (CH340).
      {"USB\\VID_1A86&PID_7523\\5&2A3B1C&0&2", "1a86:7523", std::nullopt},
      // A composite device's interface: no serial at this level.
      {"USB\\VID_2341&PID_0043&MI_00\\6&1234&0&0000", "2341:0043", std::nullopt},
      // Not USB: a motherboard port, Wine's own serial driver.
      {"ACPI\\PNP0501\\1", std::nullopt, std::nullopt},
      {"ROOT\\WINE\\COM9", std::nullopt, std::nullopt},
      // Malformed.
      {"", std::nullopt, std::nullopt},
      {"USB", std::nullopt, std::nullopt},
      {"USB\\VID_04&PID_6001\\X", std::nullopt, "X"},
  };
  for (const InstanceCase& c : cases) {
    SCOPED_TRACE(c.id);
    const UsbInstanceId id = ParseUsbInstanceId(c.id);
    EXPECT_EQ(id.vidPid, c.vidPid);
    EXPECT_EQ(id.serial, c.serial);
  }
}

}  // namespace
}  // namespace uartburn
