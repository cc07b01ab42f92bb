#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/pty_device.h"

namespace uartburn::sim {

struct SimOptions {
  PtyDeviceConfig device;
  std::string linkPath;
  std::string flashIn;
  std::string flashOut;
  std::string timingsOut;
  bool help = false;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the command line (without the program name). Throws UsageError.
SimOptions ParseSimOptions(const std::vector<std::string>& args);

extern const char* const SimUsage;

}  // namespace uartburn::sim
