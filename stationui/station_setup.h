#pragma once

#include <optional>
#include <string>
#include <vector>

#include "station/station_limits.h"

namespace uartburn::stationui {

// Everything a station is started with, whether it came from the command line, a profile or
// the set-up view.
struct StationSetup {
  std::vector<std::string> ports;  // names, paths, stable names, or "usb-serial:SERIAL"
  std::string imagePath;
  std::optional<std::string> imageSha256;  // from a profile: the image must still be this one
  std::string logPath;                     // empty: no records
  double settleSeconds = 1;
  int maxAttempts = 3;
  std::string stationId;  // empty: the host name
  bool json = false;      // JSON Lines on standard output
  bool sound = true;      // a beep on every failure and while a slot is paused
  bool locked = false;    // the operator may start, stop, resume and go full screen, no more

  // Who flashes, for which lot and work order: into every record. Asked at each Start with
  // askOperator (the values given here fill the fields).
  std::optional<std::string> operatorName;
  std::optional<std::string> lot;
  std::optional<std::string> workOrder;
  bool askOperator = false;
  int count = 0;  // passed boards in all, then no new board is taken; 0: no count

  // A value of its own in every board, as given (empty: not given); checked into engine
  // settings by SerialSettingsOf().
  std::string serialAt, serialFormat, serialStart, serialList, serialState;
  std::string serialEnd;  // --serial-end: the range's last value

  // The result hook: run after each record is in the log.
  std::string onResult;  // empty: none
  double onResultTimeoutSeconds = 10;
  bool onResultRequired = false;
};

using station::MaxAttempts;
using station::MaxSettleSeconds;

// Throws UsageError naming `what` unless `seconds` is a settle time we accept.
void CheckSettleSeconds(const std::string& what, double seconds);
// Throws UsageError naming `what` unless `attempts` is a count we accept.
void CheckMaxAttempts(const std::string& what, long attempts);

}  // namespace uartburn::stationui
