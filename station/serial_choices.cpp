#include "station/serial_choices.h"

#include <cstdlib>
#include <filesystem>

#include "common/argument_reader.h"
#include "common/native_text.h"
#include "station/host_files.h"
#include "station/serial_format.h"
#include "station/serial_stamp.h"

namespace uartburn::station {
namespace {

std::size_t Offset(const std::string& text, const std::string& name) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  char* end = nullptr;
  const unsigned long long offset = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
  if (text.empty() || text[0] == '-' || *end != '\0' || offset > 0xFFFFFFFFull) {
    throw UsageError(name + " needs a flash offset (decimal or 0x hex), got '" + text + "'");
  }
  return static_cast<std::size_t>(offset);
}

}  // namespace

std::optional<SerialSettings> CheckSerialChoices(const SerialChoices& chosen,
                                                 const SettingNamer& name) {
  if (!chosen.at) {
    if (chosen.format || chosen.start || chosen.end || chosen.list || chosen.state) {
      throw UsageError(name("serial_format") + ", " + name("serial_start") + ", " +
                       name("serial_end") + ", " + name("serial_list") + " and " +
                       name("serial_state") + " need " + name("serial_at"));
    }
    return std::nullopt;
  }
  if (!chosen.format) throw UsageError(name("serial_at") + " needs " + name("serial_format"));
  if (chosen.start && chosen.list) {
    throw UsageError("give either " + name("serial_start") + " or " + name("serial_list") +
                     ", not both");
  }
  if (!chosen.start && !chosen.list) {
    throw UsageError(name("serial_at") + " needs either " + name("serial_start") + " or " +
                     name("serial_list"));
  }
  SerialSettings settings;
  try {
    settings.format = ParseSerialFormat(*chosen.format);
  } catch (const SerialError& e) {
    // The parser's words are the command line's; a profile's key is named before them.
    const std::string key = name("serial_format");
    throw UsageError(key == "--serial-format" ? e.what() : key + ": " + e.what());
  }
  try {
    if (chosen.start) settings.start = ParseSerialValue(settings.format, *chosen.start);
  } catch (const SerialError& e) {
    throw UsageError(name("serial_start") + " " + e.what());
  }
  if (chosen.end) {
    if (!chosen.start) throw UsageError(name("serial_end") + " needs " + name("serial_start"));
    try {
      settings.end = ParseSerialValue(settings.format, *chosen.end);
    } catch (const SerialError& e) {
      throw UsageError(name("serial_end") + " " + e.what());
    }
    if (*settings.end < *settings.start) {
      throw UsageError(name("serial_end") + " " + *chosen.end + " is below " +
                       name("serial_start") + " " + *chosen.start +
                       "; the range runs from the start up to the end");
    }
  }
  settings.offset = Offset(*chosen.at, name("serial_at"));
  if (const std::string problem =
          SerialPlacementProblem(settings.offset, static_cast<std::size_t>(settings.format.width));
      !problem.empty()) {
    throw UsageError(problem);
  }
  if (chosen.list) {
    if (chosen.list->empty()) throw UsageError(name("serial_list") + " needs a file name");
    settings.listPath = *chosen.list;
  }
  if (chosen.state) {
    if (chosen.state->empty()) throw UsageError(name("serial_state") + " needs a file name");
    settings.statePath = *chosen.state;
  } else if (!chosen.logPath.empty()) {
    // Split by the system's own rules: a Windows log's folder may end in a backslash.
    settings.statePath =
        (NativePath(chosen.logPath).parent_path() / DefaultSerialStateName).u8string();
  } else {
    throw UsageError(name("serial_at") + " needs " + name("serial_state") + " FILE (or " +
                     name("log") +
                     " FILE, beside which the state is kept): without it a value could be "
                     "given twice");
  }
  const auto same = [](const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && (a == b || SameFile(a, b));
  };
  if (same(settings.statePath, chosen.logPath) || same(settings.statePath, settings.listPath)) {
    throw UsageError(name("serial_state") + " " + settings.statePath +
                     " is also the log or the list; give it a file of its own");
  }
  // Records appended to the list would be read as values.
  if (same(settings.listPath, chosen.logPath)) {
    throw UsageError(name("serial_list") + " " + settings.listPath + " is also " + name("log") +
                     "; give the records a file of their own");
  }
  settings.logPath = chosen.logPath;
  return settings;
}

}  // namespace uartburn::station
