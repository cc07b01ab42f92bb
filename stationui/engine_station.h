#pragma once

#include <functional>
#include <memory>

#include "station/reporter.h"
#include "station/station.h"
#include "stationui/station_control.h"
#include "stationui/station_launch.h"

namespace uartburn::stationui {

// The station engine behind the window: the reporter (records, JSON events) and one slot
// thread per port. `finished` runs on a slot's thread once every slot has ended.
class EngineStation : public StationControl {
 public:
  EngineStation(PreparedStation& prepared, station::SlotView& view, std::function<void()> finished);
  // Stops the slots and waits for their threads (they end at once once stopped); with --json
  // the summary event follows the records.
  ~EngineStation() override;

  void Start() override { station_.Start(); }
  void Stop() override { station_.Stop(); }
  void ResumeAll() override { station_.ResumeAll(); }
  void Resume(std::size_t slot) override { station_.Resume(slot); }
  bool LogFailed() const override { return !reporter_.UnsavedRecords().empty(); }

 private:
  station::Reporter reporter_;
  station::Station station_;
};

}  // namespace uartburn::stationui
