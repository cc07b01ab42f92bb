#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/argument_reader.h"
#include "station/serial_source.h"
#include "station/station_plan.h"

namespace uartburn::cli {

// The run's plan (the station options both programs share), and what only the command line has.
struct CliOptions : station::StationPlan {
  bool help = false;
  bool version = false;
  bool doctor = false;
  bool list = false;
  bool trace = false;
  bool station = false;                      // board after board on every port until Ctrl-C
  bool allowEmpty = false;                   // an image with nothing to write is still sent
  std::optional<double> syncTimeoutSeconds;  // none: wait until interrupted
  int retries = 0;                           // one-shot: failed downloads run again
  // --database: the line database every line of the log is also stored in.
  std::optional<std::string> database;
  // Taken from the plan as it is checked: the serial settings (none without --serial-at) and
  // the hook's words (none without --on-result).
  std::optional<station::SerialSettings> serial;
  std::vector<std::string> onResultWords;
};

using uartburn::UsageError;

// Longer waits are a mistake, and would overflow the clock's range.
constexpr double MaxSyncTimeoutSeconds = 86400;

// Parses the arguments (without the program name). Throws UsageError.
CliOptions ParseCliOptions(const std::vector<std::string>& args);

extern const char* const CliUsage;

}  // namespace uartburn::cli
