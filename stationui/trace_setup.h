#pragma once

#include "station/station_plan.h"
#include "stationui/station_setup.h"

namespace uartburn::stationui {

// The plan's checks and the settings taken from it live with the plan (station/station_plan.h);
// the window names them as it always has.
using station::HookWordsOf;
using station::MaxCount;
using station::MaxHookSeconds;
using station::ProductionOf;
using station::SerialSettingsOf;
using station::SettingName;
using station::SettingNames;

// Throws UsageError unless the setup can be used (CheckStationPlan).
inline void CheckTraceSetup(const StationSetup& setup, SettingNames names) {
  station::CheckStationPlan(setup, names);
}

}  // namespace uartburn::stationui
