#include "station/station_summary.h"

#include <cstdio>

namespace uartburn::station {
namespace {

std::string CountsText(const StationSlot::Counts& c) {
  return std::to_string(c.Passed()) + " ok, " + std::to_string(c.failedAttempts) + " failed, " +
         std::to_string(c.stopped) + " stopped";
}

StationSlot::Counts Sum(const std::vector<StationSlot::Counts>& counts) {
  StationSlot::Counts total;
  for (const StationSlot::Counts& c : counts) {
    total.passedFirst += c.passedFirst;
    total.passedRetry += c.passedRetry;
    total.rejected += c.rejected;
    total.failedAttempts += c.failedAttempts;
    total.stopped += c.stopped;
  }
  return total;
}

}  // namespace

double BoardsPerHour(int boards, double seconds) {
  return seconds > 0 ? boards * 3600.0 / seconds : 0.0;
}

std::string FormatStationSummary(const std::vector<std::string>& ports,
                                 const std::vector<StationSlot::Counts>& counts, double seconds) {
  std::string text;
  for (std::size_t i = 0; i < ports.size(); ++i)
    text += ports[i] + ": " + CountsText(counts[i]) + "\n";
  const StationSlot::Counts total = Sum(counts);
  char pace[96];
  std::snprintf(pace, sizeof pace, " in %.0f s, %.1f boards per hour", seconds,
                BoardsPerHour(total.Passed(), seconds));
  return text + "total: " + CountsText(total) + pace + "\n";
}

JsonLine StationSummaryEvent(const std::vector<std::string>& ports,
                             const std::vector<StationSlot::Counts>& counts, double seconds) {
  std::string slots = "[";
  for (std::size_t i = 0; i < ports.size(); ++i) {
    JsonLine slot;
    slot.Add("port", ports[i])
        .Add("ok", counts[i].Passed())
        .Add("failed", counts[i].failedAttempts)
        .Add("stopped", counts[i].stopped);
    slots += (i > 0 ? ", " : "") + slot.Text();
  }
  slots += "]";
  const StationSlot::Counts total = Sum(counts);
  JsonLine line;
  line.Add("event", "summary")
      .Add("time", UtcNow())
      .Add("ok", total.Passed())
      .Add("failed", total.failedAttempts)
      .Add("stopped", total.stopped)
      .Add("seconds", seconds, 3)
      .Add("boards_per_hour", BoardsPerHour(total.Passed(), seconds), 1)
      .AddRaw("slots", slots);
  return line;
}

}  // namespace uartburn::station
