/*
 * Turns the board counts of each slot into a report of the run, as lines of text for people or as
 * one JSON event. Both forms walk `ports` by index and read `counts` at the same index, so
 * `counts` must be at least as long as `ports`. The total comes from SumCounts, and its pace is
 * worked out from the summed passes and the time of the whole run.
 */
#include "station/station_summary.h"

#include <cstdio>

namespace uartburn::station {
namespace {

std::string CountsText(const StationSlot::Counts& c) {
  std::string text = std::to_string(c.Passed()) + " passed";
  if (c.passedRetry > 0) text += " (" + std::to_string(c.passedRetry) + " after a retry)";
  text += ", " + std::to_string(c.rejected) + " rejected, " + std::to_string(c.stopped) +
          " stopped; " + std::to_string(c.failedAttempts) +
          (c.failedAttempts == 1 ? " failed attempt" : " failed attempts");
  return text;
}

void AddCounts(JsonLine& line, const StationSlot::Counts& c) {
  // "failed" carries failed attempts, not boards. The slot objects and the total both get their
  // keys here, so they stay alike.
  line.Add("ok", c.Passed())
      .Add("failed", c.failedAttempts)
      .Add("stopped", c.stopped)
      .Add("passed_first", c.passedFirst)
      .Add("passed_retry", c.passedRetry)
      .Add("rejected", c.rejected);
}

}  // namespace

double BoardsPerHour(int boards, double seconds) {
  // 30 boards in 1800 s give 30 * 3600 / 1800 = 60. A zero or negative time gives 0 instead of a
  // division by zero.
  return seconds > 0 ? boards * 3600.0 / seconds : 0.0;
}

std::optional<double> LiveBoardsPerHour(int boards, double seconds) {
  // Both limits must be met: 5 boards in 59 s show nothing, 2 boards in 60 s show 120.
  if (boards < LivePaceBoards || seconds < LivePaceSeconds) return std::nullopt;
  return BoardsPerHour(boards, seconds);
}

std::string CountDoneText(int passed, int target) {
  return std::to_string(passed) + " of " + std::to_string(target) + " done";
}

std::string FormatStationSummary(const std::vector<std::string>& ports,
                                 const std::vector<StationSlot::Counts>& counts, double seconds,
                                 int target, const std::vector<bool>& portsOpened) {
  std::string text;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    // A slot past the end of `portsOpened` counts as opened, so the default empty vector marks
    // none as unopened.
    const bool opened = i >= portsOpened.size() || portsOpened[i];
    text += ports[i] + ": " + CountsText(counts[i]) +
            (opened ? "" : "; the port never opened, no board was burned") + "\n";
  }
  const StationSlot::Counts total = SumCounts(counts);
  char pace[96];
  std::snprintf(pace, sizeof pace, " in %.0f s, %.1f boards per hour", seconds,
                BoardsPerHour(total.Passed(), seconds));
  text += "total: " + CountsText(total) + pace + "\n";
  if (target > 0) text += CountDoneText(total.Passed(), target) + "\n";
  return text;
}

JsonLine StationSummaryEvent(const std::vector<std::string>& ports,
                             const std::vector<StationSlot::Counts>& counts, double seconds,
                             int target) {
  std::string slots = "[";
  for (std::size_t i = 0; i < ports.size(); ++i) {
    JsonLine slot;
    slot.Add("port", ports[i]);
    AddCounts(slot, counts[i]);
    slots += (i > 0 ? ", " : "") + slot.Text();
  }
  slots += "]";
  const StationSlot::Counts total = SumCounts(counts);
  JsonLine line;
  line.Add("event", "summary").Add("time", UtcNow());
  AddCounts(line, total);
  line.Add("seconds", seconds, 3)
      .Add("boards_per_hour", BoardsPerHour(total.Passed(), seconds), 1)
      .AddRaw("slots", slots);
  if (target > 0) {
    // The key is there either way: the target, or null when there is none.
    line.Add("count", target);
  } else {
    line.AddNull("count");
  }
  return line;
}

}  // namespace uartburn::station
