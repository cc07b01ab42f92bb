#pragma once

#include <string>

#include "common/argument_reader.h"
#include "stationui/station_setup.h"

namespace uartburn::stationui {

struct StationOptions {
  bool help = false;
  bool version = false;
  bool quiet = false;
  std::string lang;         // "zh", "en"; empty: the system's locale decides
  std::string profilePath;  // --profile
  // With --port and IMAGE: the station starts at once. Without either: the set-up view.
  bool startNow = false;
  StationSetup setup;
};

// Parses the arguments (without the program name). Throws UsageError.
StationOptions ParseStationOptions(const std::vector<std::string>& args);

// The --lang of arguments that may not parse, so that their error is said in that language;
// empty when none is given.
std::string LanguageAsked(const std::vector<std::string>& args);

extern const char* const StationUsage;

}  // namespace uartburn::stationui
