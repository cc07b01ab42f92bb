#pragma once

#include <string>
#include <vector>

#include "station/json_line.h"
#include "station/station_slot.h"

namespace uartburn::station {

// Boards an hour at this pace; zero for no time.
double BoardsPerHour(int boards, double seconds);

// What a station did, per slot and in total, for people: one line each.
std::string FormatStationSummary(const std::vector<std::string>& ports,
                                 const std::vector<StationSlot::Counts>& counts, double seconds);
// The same as the "summary" event.
JsonLine StationSummaryEvent(const std::vector<std::string>& ports,
                             const std::vector<StationSlot::Counts>& counts, double seconds);

}  // namespace uartburn::station
