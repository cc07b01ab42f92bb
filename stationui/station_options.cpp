#include "stationui/station_options.h"

#include <cstdlib>

namespace uartburn::stationui {

const char* const StationUsage =
    R"(usage: uartburn-station [OPTIONS] --port PORT [--port PORT ...] IMAGE
       uartburn-station [--quiet] [--lang zh|en] --profile FILE
       uartburn-station                    (the set-up view)

The operator's window of a production station: one tile per port, each flashing board after
board with the raw firmware image IMAGE, as 'uartburn-cli --station' does.

  -p, --port PORT        a listed port name (ttyUSB0), a device path or a /dev/serial stable
                         name; repeatable, each device once
  --log FILE             append one JSON record per download attempt to FILE
  --settle SECONDS       a new board is the loader announcing itself after the line was
                         silent this long (default 1)
  --max-attempts N       after N failed attempts in a row a slot pauses until Enter or a click
                         on its tile (default 3)
  --station-id ID        the station's name in the records (default: the host name)
  --json                 JSON Lines on standard output (events and records)
  --quiet                no beep on failures and paused slots
  --lang zh|en           the window's language (default: Chinese for zh* locales, else English)
  --profile FILE         start from a saved profile (an INI file, see the manual page)
  -V, --version          print the version and exit
  -h, --help             this text

Keys: Enter resumes every paused slot, F11 toggles full screen, Esc leaves it.
Exit status: 0 every board's last attempt passed; 1 otherwise; 2 bad usage or a setup that
cannot start.
)";

namespace {

double SecondsValue(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0') {
    throw UsageError(option + " needs a number of seconds, got '" + text + "'");
  }
  CheckSettleSeconds(option, seconds);
  return seconds;
}

int CountValue(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') {
    throw UsageError(option + " needs a count, got '" + text + "'");
  }
  CheckMaxAttempts(option, n);
  return static_cast<int>(n);
}

}  // namespace

StationOptions ParseStationOptions(const std::vector<std::string>& args) {
  StationOptions options;
  StationSetup& setup = options.setup;
  std::vector<std::string> positional;
  bool settingsGiven = false;  // options that a profile also holds
  ArgumentReader reader(args);
  while (reader.Next()) {
    const std::string arg = reader.Current();
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version" || arg == "-V") {
      options.version = true;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--json") {
      setup.json = true;
    } else if (arg == "--lang") {
      options.lang = reader.Value();
      if (options.lang != "zh" && options.lang != "en") {
        throw UsageError("--lang needs 'zh' or 'en', got '" + options.lang + "'");
      }
    } else if (arg == "--profile") {
      options.profilePath = reader.Value();
      if (options.profilePath.empty()) throw UsageError("--profile needs a file name");
    } else if (arg == "--port" || arg == "-p") {
      const std::string port = reader.Value();
      if (port.empty()) throw UsageError(arg + " needs a port name or device path, got ''");
      setup.ports.push_back(port);
      settingsGiven = true;
    } else if (arg == "--log") {
      if (!setup.logPath.empty()) throw UsageError("--log is given twice");
      setup.logPath = reader.Value();
      if (setup.logPath.empty()) throw UsageError("--log needs a file name");
      settingsGiven = true;
    } else if (arg == "--settle") {
      setup.settleSeconds = SecondsValue(arg, reader.Value());
      settingsGiven = true;
    } else if (arg == "--max-attempts") {
      setup.maxAttempts = CountValue(arg, reader.Value());
      settingsGiven = true;
    } else if (arg == "--station-id") {
      setup.stationId = reader.Value();
      if (setup.stationId.empty()) throw UsageError("--station-id needs a name");
      settingsGiven = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError("unknown option '" + arg + "'");
    } else {
      positional.push_back(arg);
    }
  }
  if (options.help || options.version) return options;
  if (!options.profilePath.empty()) {
    // One source of settings: a profile is what was checked and saved.
    if (settingsGiven || !positional.empty()) {
      throw UsageError("--profile holds the ports, image and settings; give none of them with it");
    }
    return options;
  }
  if (setup.ports.empty() && positional.empty() && !settingsGiven) return options;
  if (setup.ports.empty()) throw UsageError("no --port given");
  if (positional.size() != 1) throw UsageError("exactly one IMAGE file is needed");
  setup.imagePath = positional[0];
  options.startNow = true;
  return options;
}

}  // namespace uartburn::stationui
