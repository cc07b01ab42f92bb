#pragma once

#include <optional>
#include <string>
#include <vector>

#include "station/json_line.h"
#include "station/station_slot.h"

namespace uartburn::station {

// Boards an hour at this pace; zero for no time.
double BoardsPerHour(int boards, double seconds);

// The pace a live display shows, once it means something: from the second passed board and the
// first minute on; none before, when it is a rate over a few seconds or one board and swings
// wildly with each board.
std::optional<double> LiveBoardsPerHour(int boards, double seconds);
constexpr int LivePaceBoards = 2;
constexpr double LivePaceSeconds = 60;

// What a station did, per slot and in total, for people: one line each.
// `target`: the --count of passed boards ("500 of 500 done"); 0 for none. `portsOpened`: per
// slot, whether its port opened in the run (empty: all did); one that never did is said so.
std::string FormatStationSummary(const std::vector<std::string>& ports,
                                 const std::vector<StationSlot::Counts>& counts, double seconds,
                                 int target = 0, const std::vector<bool>& portsOpened = {});
// The same as the "summary" event.
JsonLine StationSummaryEvent(const std::vector<std::string>& ports,
                             const std::vector<StationSlot::Counts>& counts, double seconds,
                             int target = 0);
// "500 of 500 done": the count's progress, as the summary and a window say it.
std::string CountDoneText(int passed, int target);

}  // namespace uartburn::station
