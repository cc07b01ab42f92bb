/*
 * Turns the serial, result hook and production settings of a station setup into values for the
 * station, and refuses unusable ones with UsageError. CheckTraceSetup goes through them in a fixed
 * order and stops at the first problem, calling the same functions that deliver the hook words and
 * the serial settings. Messages name a setting through SettingName, as a profile key or a
 * command-line option. ProductionOf copies its texts unchecked, so CheckTraceSetup has to come
 * first.
 */
#include "stationui/trace_setup.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "common/argument_reader.h"
#include "station/command_words.h"
#include "station/serial_choices.h"
#include "station/serial_format.h"
#include "station/serial_stamp.h"

namespace uartburn::stationui {
namespace {

void CheckProductionText(const std::optional<std::string>& text, const std::string& name) {
  if (!text) return;
  if (const std::string problem = station::ProductionTextProblem(*text); !problem.empty()) {
    throw UsageError(name + " " + problem + "; give 1 to " +
                     std::to_string(station::MaxProductionTextLength) +
                     " characters without control characters");
  }
}

}  // namespace

// "work_order" stays as it is for ProfileKeys and otherwise becomes "--work-order".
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
  // An empty setting is one not given.
  const auto given = [](const std::string& value) {
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
  };
  // The braces fill the fields by position, so their order matters. The callback gives the check
  // the same naming for its messages.
  return station::CheckSerialChoices(
      {given(setup.serialAt), given(setup.serialFormat), given(setup.serialStart),
       given(setup.serialList), given(setup.serialState), setup.logPath, given(setup.serialEnd)},
      [names](const char* key) { return SettingName(key, names); });
}

std::vector<std::string> HookWordsOf(const StationSetup& setup, SettingNames names) {
  if (setup.onResult.empty()) return {};
  try {
    return station::SplitCommandWords(setup.onResult);
  } catch (const std::invalid_argument& e) {
    // The splitter's message does not say which setting is wrong, so the name and the command are
    // put before it.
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
  // Called only for its exception; the words are dropped.
  HookWordsOf(setup, names);
  // NaN compares false with both bounds, so only isfinite stops it.
  if (!std::isfinite(setup.onResultTimeoutSeconds) || setup.onResultTimeoutSeconds <= 0 ||
      setup.onResultTimeoutSeconds > MaxHookSeconds) {
    throw UsageError(name("on_result_timeout") + " needs a positive number of seconds up to " +
                     std::to_string(static_cast<int>(MaxHookSeconds)));
  }
  // 10 counts as a timeout not given: without a hook, 10 passes and 5 is refused.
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
