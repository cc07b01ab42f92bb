/*
 * Turns the command line into a StationOptions that tells the caller which way to start: print
 * help or the version, open a profile, show the set-up view, or start the station at once. The
 * arguments are read in one loop that fills the options and the station's setup, and what was
 * given is then judged as a whole, with the first matching case returning. Bad input leaves as a
 * PlanError that carries both an English message and the problem as data. A separate, forgiving
 * scan finds the language even where the full parse would throw.
 */
#include "stationui/station_options.h"

#include <algorithm>

#include "station/station_plan.h"

namespace uartburn::stationui {

// The raw string is printed as typed, line breaks and indents included, so the text starts right
// after the opening parenthesis to avoid an empty first line. Option names and defaults are
// repeated here by hand: change them together with the code that reads them.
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
  --operator NAME        who flashes, in every record and start event
  --lot LOT              the production lot, in every record and start event
  --work-order ID        the work order, in every record and start event (these three: any
                         text up to 200 characters, no control characters)
  --ask-operator         at every Start, ask for the operator, lot and work order (typed, or
                         read by a barcode scanner: Enter confirms)
  --count N              after N passed boards in all, take no new board ("N of N done")
  --serial-at OFFSET     write a value of its own into every board at flash OFFSET (decimal
                         or 0x hex, in blocks 12..125); with --serial-format FMT (u32le,
                         u32be, u64le, ascii:N, hex:N) and --serial-start N or
                         --serial-list FILE; --serial-state FILE keeps the next value
                         (default: uartburn-serial-state beside the --log), so that no value
                         goes into two boards; as 'uartburn-cli --help' says
  --database CONNINFO    the line's PostgreSQL (else UARTBURN_DATABASE): with --log, every
                         line of the log is also stored there and each slot keeps its status
                         row; --serial-pool NAME takes the values from its pool NAME instead
                         of a state file, and --serial-lease N keeps up to N of them taken
                         ahead for an outage; while more than --database-backlog N lines
                         (default 10000) wait for the database, no slot takes a new board;
                         as 'uartburn-cli --help' says
  --on-result CMD        after each record is in the log, run CMD (no shell) with the record
                         on its standard input; --on-result-timeout SECONDS kills it after
                         that long (default 10); with --on-result-required a failed hook
                         pauses its slot; as 'uartburn-cli --help' says
  --quiet                no beep on failures and paused slots
  --lang zh|en           the window's language (default: Chinese for zh* locales, else English)
  --profile FILE         start from a saved profile (an INI file, see the manual page)
  -V, --version          print the version and exit
  -h, --help             this text

Keys: Enter resumes every paused slot, F11 toggles full screen, Esc leaves it.
Exit status: 0 every board's last attempt passed and every port opened; 1 otherwise; 2 bad
usage or a setup that cannot start.
)";

// Never judges the other arguments and stops at "--". The last --lang wins before its value is
// checked, so "--lang zh --lang=fr" gives an empty string, not "zh".
std::string LanguageAsked(const std::vector<std::string>& args) {
  std::string lang;
  for (std::size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
    if (args[i] == "--lang" && i + 1 < args.size()) lang = args[i + 1];
    // 7 is the length of "--lang=".
    if (args[i].rfind("--lang=", 0) == 0) lang = args[i].substr(7);
  }
  return lang == "zh" || lang == "en" ? lang : "";
}

StationOptions ParseStationOptions(const std::vector<std::string>& args) {
  StationOptions options;
  StationSetup& setup = options.setup;
  std::vector<std::string> positional;
  // Kept apart from stationOptions.AnyGiven(), which does not see options handled in this loop.
  // --quiet and --lang leave it false, so they may stand beside --profile.
  bool windowSettingGiven = false;  // the window's own options that a profile also holds
  ArgumentReader reader(args);
  station::StationOptionReader stationOptions;
  std::vector<std::string> seenOptions;
  while (reader.Next()) {
    const std::string arg = reader.Current();
    // One rule for every option: given once, but --port, which names one port each time.
    const bool option = arg.size() > 1 && arg[0] == '-' && arg != "-";
    // Short forms are folded into the long name first, so "-h --help" counts as the same option
    // given twice.
    if (option && arg != "--port" && arg != "-p") {
      const std::string name = arg == "-h" ? "--help" : arg == "-V" ? "--version" : arg;
      if (std::find(seenOptions.begin(), seenOptions.end(), name) != seenOptions.end()) {
        throw station::PlanError(name + " given twice; give it once",
                                 {station::RunProblem::Kind::GivenTwice, {name}});
      }
      seenOptions.push_back(name);
    }
    // The shared reader gets first refusal and writes straight into setup; only what it declines
    // reaches the window's own options below.
    if (stationOptions.Read(reader, setup)) continue;
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version" || arg == "-V") {
      options.version = true;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--lang") {
      options.lang = reader.Value();
      if (options.lang != "zh" && options.lang != "en") {
        throw station::PlanError(
            "--lang needs 'zh' or 'en', got '" + options.lang + "'",
            {station::RunProblem::Kind::BadChoice, {"--lang", options.lang, "zh, en"}});
      }
    } else if (arg == "--profile") {
      options.profilePath = reader.Value();
      // An empty path must be refused here, because further down an empty profilePath means that
      // no profile was asked for.
      if (options.profilePath.empty()) {
        throw station::PlanError("--profile needs a file name",
                                 {station::RunProblem::Kind::MissingValue, {"--profile"}});
      }
    } else if (arg == "--ask-operator") {
      setup.askOperator = true;
      windowSettingGiven = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is too short to match and is taken as a positional argument.
      throw station::PlanError("unknown option '" + arg + "'",
                               {station::RunProblem::Kind::UnknownOption, {arg}});
    } else {
      positional.push_back(arg);
    }
  }
  // Comes after the loop, so a bad option beside --help still throws, while a missing port or
  // image does not matter.
  if (options.help || options.version) return options;
  const bool settingsGiven = stationOptions.AnyGiven() || windowSettingGiven;
  if (!options.profilePath.empty()) {
    // One source of settings: a profile is what was checked and saved.
    if (settingsGiven || !positional.empty()) {
      throw station::PlanError(
          "--profile holds the ports, image and settings; give none of them with it",
          {station::RunProblem::Kind::ProfileWithSettings, {}});
    }
    // Only the path is handed back: the profile is not opened here, and startNow stays false.
    return options;
  }
  // Nothing about a station was given, at most --quiet or --lang, so startNow stays false for the
  // set-up view. A setting on its own, such as --ask-operator, goes on to the missing port error
  // instead.
  if (setup.ports.empty() && positional.empty() && !settingsGiven) return options;
  if (setup.ports.empty()) {
    throw station::PlanError("no --port given", {station::RunProblem::Kind::NoPortGiven, {}});
  }
  // Both none and several are refused, and the number found goes into the problem: two files give
  // "2".
  if (positional.size() != 1) {
    throw station::PlanError(
        "exactly one IMAGE file is needed",
        {station::RunProblem::Kind::ImageCount, {std::to_string(positional.size())}});
  }
  setup.imagePath = positional[0];
  // Checked last, once ports, image and settings are all in setup. If it throws, no options are
  // returned, so a caller that sees startNow holds a setup that passed.
  station::CheckStationPlan(setup, station::SettingNames::Options);
  options.startNow = true;
  return options;
}

}  // namespace uartburn::stationui
