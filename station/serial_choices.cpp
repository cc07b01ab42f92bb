/*
 * Turns the serial settings as the user typed them into one checked SerialSettings, or throws a
 * PlanError that carries both a sentence and the same problem as RunProblem data. One entry point
 * serves values from a local range or list, the other values from a database pool, and both share
 * the helpers for the offset, the format and the placement. The format is parsed before any value
 * and before the placement check, because both depend on it. A SerialError from the parsers is
 * caught and thrown again under the name the front end uses for the setting.
 */
#include "station/serial_choices.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/argument_reader.h"
#include "common/native_text.h"
#include "station/host_files.h"
#include "station/serial_format.h"
#include "station/serial_stamp.h"
#include "station/station_plan.h"

namespace uartburn::station {
namespace {

// Base 10 is forced without a 0x prefix, so "010" is ten and not octal eight. A bare "0x" is too
// short to count as hex; it is read as decimal, stops at the 'x' and is refused.
std::size_t Offset(const std::string& text, const std::string& name) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  char* end = nullptr;
  const unsigned long long offset = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
  // The empty text needs its own test, since strtoull then leaves `end` on the terminator as if
  // all had been read. A number too large for strtoull comes back as its maximum, which the 32-bit
  // limit also refuses.
  if (text.empty() || text[0] == '-' || *end != '\0' || offset > 0xFFFFFFFFull) {
    throw PlanError(name + " needs a flash offset (decimal or 0x hex), got '" + text + "'",
                    {RunProblem::Kind::BadOffset, {name, text}});
  }
  return static_cast<std::size_t>(offset);
}

// A value's or the format's problem with the setting that gave it named first.
PlanError Named(const SerialError& e, const std::string& setting, const std::string& message) {
  // Works on a copy of the parser's problem. Its first argument is the setting's place:
  // ParseSerialValue leaves it empty and ParseSerialFormat puts the command line's name there, so
  // both are overwritten here.
  RunProblem problem = e.problem;
  if (!problem.args.empty()) problem.args[0] = setting;
  return PlanError(message, problem);
}

// A space in `settings` means several names were joined, which picks the verb: "a and b need c",
// but "a needs c".
PlanError Needs(const std::string& settings, const std::string& needed) {
  return PlanError(
      settings + " need" + (settings.find(' ') == std::string::npos ? "s " : " ") + needed,
      {RunProblem::Kind::SettingNeeds, {settings, needed}});
}

// The --serial-at offset's problem with the flash, as data.
PlanError PlacementError(const std::string& problem, std::size_t offset, std::size_t width) {
  // Room for "0x", the 16 digits of a 64-bit offset and the terminator, 19 characters in all.
  char text[24];
  std::snprintf(text, sizeof text, "0x%zX", offset);
  return PlanError(problem,
                   {RunProblem::Kind::SerialPlacement, {text, std::to_string(width), "12", "125"}});
}

SerialFormat FormatOf(const std::string& text, const SettingNamer& name) {
  try {
    return ParseSerialFormat(text);
  } catch (const SerialError& e) {
    // The parser's words are the command line's; a profile's key is named before them.
    const std::string key = name("serial_format");
    // ParseSerialFormat already writes --serial-format into its message, so only a different key
    // is put in front; otherwise the name would stand there twice.
    throw Named(e, key, key == "--serial-format" ? e.what() : key + ": " + e.what());
  }
}

// Throws PlanError unless a value of `format` fits in the flash at `offset`.
void CheckPlacement(std::size_t offset, const SerialFormat& format) {
  const auto width = static_cast<std::size_t>(format.width);
  if (const std::string problem = SerialPlacementProblem(offset, width); !problem.empty()) {
    throw PlacementError(problem, offset, width);
  }
}

}  // namespace

// The checks run from missing or conflicting settings to the values, the flash and last the files,
// and the first problem found is the one thrown. `name` is called with the profile-style key and
// returns what the user should read.
std::optional<SerialSettings> CheckSerialChoices(const SerialChoices& chosen,
                                                 const SettingNamer& name) {
  if (!chosen.at) {
    // A log path alone is no error here, as records can be kept without serial values.
    if (chosen.format || chosen.start || chosen.end || chosen.list || chosen.state) {
      throw Needs(name("serial_format") + ", " + name("serial_start") + ", " + name("serial_end") +
                      ", " + name("serial_list") + " and " + name("serial_state"),
                  name("serial_at"));
    }
    return std::nullopt;
  }
  if (!chosen.format) throw Needs(name("serial_at"), name("serial_format"));
  if (chosen.start && chosen.list) {
    throw PlanError(
        "give either " + name("serial_start") + " or " + name("serial_list") + ", not both",
        {RunProblem::Kind::SettingsExclusive, {name("serial_start"), name("serial_list")}});
  }
  if (!chosen.start && !chosen.list) {
    throw PlanError(
        name("serial_at") + " needs either " + name("serial_start") + " or " + name("serial_list"),
        {RunProblem::Kind::SettingNeedsOne,
         {name("serial_at"), name("serial_start"), name("serial_list")}});
  }
  // From here on exactly one of start and list is given.
  SerialSettings settings;
  settings.format = FormatOf(*chosen.format, name);
  try {
    if (chosen.start) settings.start = ParseSerialValue(settings.format, *chosen.start);
  } catch (const SerialError& e) {
    throw Named(e, name("serial_start"), name("serial_start") + " " + e.what());
  }
  if (chosen.end) {
    // Reached when a list was given with an end: an end only bounds a range that counts up from a
    // start.
    if (!chosen.start) throw Needs(name("serial_end"), name("serial_start"));
    try {
      settings.end = ParseSerialValue(settings.format, *chosen.end);
    } catch (const SerialError& e) {
      throw Named(e, name("serial_end"), name("serial_end") + " " + e.what());
    }
    // Both are set at this point. An end equal to the start is accepted and makes a range of one
    // value.
    if (*settings.end < *settings.start) {
      throw PlanError(name("serial_end") + " " + *chosen.end + " is below " + name("serial_start") +
                          " " + *chosen.start + "; the range runs from the start up to the end",
                      {RunProblem::Kind::SerialEndBelowStart,
                       {name("serial_end"), *chosen.end, name("serial_start"), *chosen.start}});
    }
  }
  settings.offset = Offset(*chosen.at, name("serial_at"));
  CheckPlacement(settings.offset, settings.format);
  // Only the name is checked here; the list's contents are not read.
  if (chosen.list) {
    if (chosen.list->empty()) {
      throw PlanError(name("serial_list") + " needs a file name",
                      {RunProblem::Kind::MissingValue, {name("serial_list")}});
    }
    settings.listPath = *chosen.list;
  }
  // A state file named by the user wins over the default beside the log. An empty name is an error
  // and does not fall back to that default.
  if (chosen.state) {
    if (chosen.state->empty()) {
      throw PlanError(name("serial_state") + " needs a file name",
                      {RunProblem::Kind::MissingValue, {name("serial_state")}});
    }
    settings.statePath = *chosen.state;
  } else if (!chosen.logPath.empty()) {
    // Split by the system's own rules: a Windows log's folder may end in a backslash.
    settings.statePath =
        (NativePath(chosen.logPath).parent_path() / DefaultSerialStateName).u8string();
  } else {
    // With neither a state nor a log there is no place to remember which values were given out, so
    // the settings are refused.
    throw PlanError(name("serial_at") + " needs " + name("serial_state") + " FILE (or " +
                        name("log") +
                        " FILE, beside which the state is kept): without it a value could be "
                        "given twice",
                    {RunProblem::Kind::SerialStateNeeded,
                     {name("serial_at"), name("serial_state"), name("log")}});
  }
  // An empty path means the file is not in use and matches nothing, so two unset paths do not
  // clash. Equal text settles the matter first; SameFile is asked when the spellings differ.
  const auto same = [](const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && (a == b || SameFile(a, b));
  };
  // This covers the default name too: a log that is itself called uartburn-serial-state would get
  // a state path equal to its own.
  if (same(settings.statePath, chosen.logPath) || same(settings.statePath, settings.listPath)) {
    throw PlanError(
        name("serial_state") + " " + settings.statePath +
            " is also the log or the list; give it a file of its own",
        {RunProblem::Kind::SerialStateShared, {name("serial_state"), settings.statePath}});
  }
  // Records appended to the list would be read as values.
  if (same(settings.listPath, chosen.logPath)) {
    throw PlanError(
        name("serial_list") + " " + settings.listPath + " is also " + name("log") +
            "; give the records a file of their own",
        {RunProblem::Kind::SerialListIsLog, {name("serial_list"), settings.listPath, name("log")}});
  }
  settings.logPath = chosen.logPath;
  return settings;
}

// Fills only the pool, offset, log and, if given, format; start, end, list and state stay unset,
// because the loop below refuses them.
SerialSettings CheckPoolChoices(const SerialChoices& chosen, const std::string& pool,
                                const SettingNamer& name) {
  if (!chosen.at) throw Needs(name("serial_pool"), name("serial_at"));
  // The pool holds the values and where they stand; a local range or state beside it could
  // give a value the pool gives too.
  for (const auto& [given, key] :
       {std::pair{chosen.start, "serial_start"}, std::pair{chosen.end, "serial_end"},
        std::pair{chosen.list, "serial_list"}, std::pair{chosen.state, "serial_state"}}) {
    if (given) {
      throw PlanError(name("serial_pool") + " takes its values from the database's pool; " +
                          name(key) + " is for a local state file: give one or the other",
                      {RunProblem::Kind::SettingsExclusive, {name("serial_pool"), name(key)}});
    }
  }
  SerialSettings settings;
  settings.pool = pool;
  settings.offset = Offset(*chosen.at, name("serial_at"));
  // The format is optional with a pool. Without one the width is not known from the choices, so
  // the placement is not checked here and `settings.format` keeps its default.
  if (chosen.format) {
    settings.format = FormatOf(*chosen.format, name);
    CheckPlacement(settings.offset, settings.format);
  }
  settings.logPath = chosen.logPath;
  return settings;
}

}  // namespace uartburn::station
