#pragma once

#include <optional>
#include <string>
#include <vector>

#include "station/production_info.h"
#include "station/serial_source.h"
#include "station/station_limits.h"
#include "stationui/station_setup.h"

namespace uartburn::stationui {

// Whose words a message uses: the command line's options or a profile's keys.
enum class SettingNames { Options, ProfileKeys };

// "--serial-at" or "serial_at" for the key `key` ("serial_at").
std::string SettingName(const std::string& key, SettingNames names);

// Throws UsageError, naming the option or key and what to give, unless the setup's operator,
// lot, work order, count, serial and hook settings can be used together.
void CheckTraceSetup(const StationSetup& setup, SettingNames names);

// The serial settings as the engine takes them (the state file beside the log unless given);
// none without serial_at. Throws UsageError as CheckTraceSetup.
std::optional<station::SerialSettings> SerialSettingsOf(const StationSetup& setup,
                                                        SettingNames names);

// The hook's words (no shell); empty without one. Throws UsageError for a command that cannot
// be split.
std::vector<std::string> HookWordsOf(const StationSetup& setup, SettingNames names);

station::ProductionInfo ProductionOf(const StationSetup& setup);

using station::MaxCount;
using station::MaxHookSeconds;

}  // namespace uartburn::stationui
