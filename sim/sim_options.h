#pragma once

#include <string>
#include <vector>

#include "common/argument_reader.h"

#include "sim/pty_device.h"

namespace uartburn::sim {

struct SimOptions {
  PtyDeviceConfig device;
  std::string linkPath;
  std::string flashIn;
  std::string flashOut;
  std::string timingsOut;
  std::string boardReportOut;  // --board-report: one JSON line per board, written on exit
  std::string expectImage;     // --expect-image: the reports compare each flash with it
  bool help = false;
  bool version = false;
};

using uartburn::UsageError;

// Parses the command line (without the program name). Throws UsageError.
SimOptions ParseSimOptions(const std::vector<std::string>& args);

extern const char* const SimUsage;

}  // namespace uartburn::sim
