#include "stationui/trace_setup.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "common/argument_reader.h"
#include "station/command_words.h"
#include "station/serial_format.h"
#include "station/serial_stamp.h"

namespace uartburn::stationui {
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

void CheckProductionText(const std::optional<std::string>& text, const std::string& name) {
  if (!text) return;
  if (const std::string problem = station::ProductionTextProblem(*text); !problem.empty()) {
    throw UsageError(name + " " + problem + "; give 1 to " +
                     std::to_string(station::MaxProductionTextLength) +
                     " characters without control characters");
  }
}

}  // namespace

std::string SettingName(const std::string& key, SettingNames names) {
  if (names == SettingNames::ProfileKeys) return key;
  std::string option = "--" + key;
  for (char& c : option) {
    if (c == '_') c = '-';
  }
  return option;
}

std::optional<station::SerialSettings> SerialSettingsOf(const StationSetup& setup,
                                                        SettingNames names) {
  const auto name = [names](const char* key) { return SettingName(key, names); };
  if (setup.serialAt.empty()) {
    if (!setup.serialFormat.empty() || !setup.serialStart.empty() || !setup.serialList.empty() ||
        !setup.serialState.empty()) {
      throw UsageError(name("serial_format") + ", " + name("serial_start") + ", " +
                       name("serial_list") + " and " + name("serial_state") + " need " +
                       name("serial_at"));
    }
    return std::nullopt;
  }
  if (setup.serialFormat.empty()) {
    throw UsageError(name("serial_at") + " needs " + name("serial_format"));
  }
  if (setup.serialStart.empty() == setup.serialList.empty()) {
    throw UsageError(name("serial_at") + " needs either " + name("serial_start") + " or " +
                     name("serial_list"));
  }
  station::SerialSettings settings;
  try {
    settings.format = station::ParseSerialFormat(setup.serialFormat);
  } catch (const station::SerialError& e) {
    throw UsageError(name("serial_format") + ": " + e.what());
  }
  if (!setup.serialStart.empty()) {
    try {
      settings.start = station::ParseSerialValue(settings.format, setup.serialStart);
    } catch (const station::SerialError& e) {
      throw UsageError(name("serial_start") + " " + e.what());
    }
  }
  settings.offset = Offset(setup.serialAt, name("serial_at"));
  if (const std::string problem = station::SerialPlacementProblem(
          settings.offset, static_cast<std::size_t>(settings.format.width));
      !problem.empty()) {
    throw UsageError(name("serial_at") + ": " + problem);
  }
  settings.listPath = setup.serialList;
  if (!setup.serialState.empty()) {
    settings.statePath = setup.serialState;
  } else if (!setup.logPath.empty()) {
    const std::size_t slash = setup.logPath.rfind('/');
    settings.statePath =
        (slash == std::string::npos ? std::string() : setup.logPath.substr(0, slash + 1)) +
        DefaultSerialStateName;
  } else {
    throw UsageError(name("serial_at") + " needs " + name("serial_state") + " (or " + name("log") +
                     ", beside which the state is kept): without it a value could be given twice");
  }
  if (settings.statePath == setup.logPath || settings.statePath == settings.listPath) {
    throw UsageError(name("serial_state") + " " + settings.statePath +
                     " is also the log or the list; give it a file of its own");
  }
  return settings;
}

std::vector<std::string> HookWordsOf(const StationSetup& setup, SettingNames names) {
  if (setup.onResult.empty()) return {};
  try {
    return station::SplitCommandWords(setup.onResult);
  } catch (const std::invalid_argument& e) {
    throw UsageError(SettingName("on_result", names) + " '" + setup.onResult + "': " + e.what());
  }
}

void CheckTraceSetup(const StationSetup& setup, SettingNames names) {
  const auto name = [names](const char* key) { return SettingName(key, names); };
  CheckProductionText(setup.operatorName, name("operator"));
  CheckProductionText(setup.lot, name("lot"));
  CheckProductionText(setup.workOrder, name("work_order"));
  if (setup.count < 0 || setup.count > MaxCount) {
    throw UsageError(name("count") + " needs a count from 1 to " + std::to_string(MaxCount));
  }
  HookWordsOf(setup, names);
  if (!std::isfinite(setup.onResultTimeoutSeconds) || setup.onResultTimeoutSeconds <= 0 ||
      setup.onResultTimeoutSeconds > MaxHookSeconds) {
    throw UsageError(name("on_result_timeout") + " needs a positive number of seconds up to " +
                     std::to_string(static_cast<int>(MaxHookSeconds)));
  }
  if (setup.onResult.empty() && (setup.onResultRequired || setup.onResultTimeoutSeconds != 10)) {
    throw UsageError(name("on_result_timeout") + " and " + name("on_result_required") + " need " +
                     name("on_result"));
  }
  SerialSettingsOf(setup, names);
}

station::ProductionInfo ProductionOf(const StationSetup& setup) {
  return {setup.operatorName, setup.lot, setup.workOrder};
}

}  // namespace uartburn::stationui
