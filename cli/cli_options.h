#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/argument_reader.h"
#include "station/serial_source.h"

namespace uartburn::cli {

struct CliOptions {
  bool help = false;
  bool version = false;
  bool doctor = false;
  bool list = false;
  bool trace = false;
  bool json = false;        // JSON Lines on stdout, human text on stderr
  bool station = false;     // board after board on every port until Ctrl-C
  bool allowEmpty = false;  // an image with nothing to write is still sent
  std::vector<std::string> ports;
  std::string image;
  std::string logPath;                       // --log: records appended here; empty: none
  std::optional<double> syncTimeoutSeconds;  // none: wait until interrupted
  double settleSeconds = 1;                  // station: silence before a new board
  int maxAttempts = 3;                       // station: failures in a row before a pause
  std::string stationId;                     // --station-id; empty: the host name
  std::optional<std::string> operatorName;   // --operator
  std::optional<std::string> lot;            // --lot
  std::optional<std::string> workOrder;      // --work-order
  int count = 0;                             // station: passed boards, then the run ends
  int retries = 0;                           // one-shot: failed downloads run again
  // --serial-at and its settings: a value of its own written into each board.
  std::optional<station::SerialSettings> serial;
  std::string onResult;  // --on-result, as given
  std::vector<std::string> onResultWords;
  double onResultTimeoutSeconds = 10;  // then the hook is killed
  bool onResultRequired = false;       // a failed hook pauses its slot
};

using uartburn::UsageError;

// Longer waits are a mistake, and would overflow the clock's range.
constexpr double MaxSyncTimeoutSeconds = 86400;

// Parses the arguments (without the program name). Throws UsageError.
CliOptions ParseCliOptions(const std::vector<std::string>& args);

extern const char* const CliUsage;

}  // namespace uartburn::cli
