#include "cli/doctor.h"

namespace uartburn::cli {

// What --doctor reads (device groups and permissions, udev, ModemManager, brltty, the FTDI
// latency timer in sysfs) is Linux's; Windows has none of it, so it says so as a finding.
int RunDoctor(const std::vector<std::string>&, std::ostream& out, DoctorFormat format,
              const HostRoot&) {
  const Check linuxOnly{
      Verdict::Problem,
      "uartburn-cli --doctor checks a Linux host (device groups, udev, ModemManager, brltty, the "
      "FTDI latency timer) and is Linux-only",
      "on Windows a port that cannot be opened is held by another program (close it); set an "
      "FTDI adapter's latency timer to 1 ms in Device Manager (the port's Port Settings, "
      "Advanced); uartburn-cli --list shows the ports there are",
      "system", ""};
  out << (format == DoctorFormat::JsonLines ? CheckJson(linuxOnly) : FormatCheck(linuxOnly))
      << "\n";
  return 2;
}

}  // namespace uartburn::cli
