#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/argument_reader.h"

namespace uartburn::cli {

struct CliOptions {
  bool help = false;
  bool version = false;
  bool doctor = false;
  bool list = false;
  bool trace = false;
  std::vector<std::string> ports;
  std::string image;
  std::optional<double> syncTimeoutSeconds;  // none: wait until interrupted
};

using uartburn::UsageError;

// Longer waits are a mistake, and would overflow the clock's range.
constexpr double MaxSyncTimeoutSeconds = 86400;

// Parses the arguments (without the program name). Throws UsageError.
CliOptions ParseCliOptions(const std::vector<std::string>& args);

extern const char* const CliUsage;

}  // namespace uartburn::cli
