#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "station/reporter.h"
#include "station/result_hooks.h"
#include "station/station.h"
#include "stationui/station_control.h"
#include "stationui/station_launch.h"

namespace uartburn::stationui {

// The station engine behind the window: the reporter (records, JSON events), the result
// hooks and one slot thread per port. `finished` runs on a slot's thread once every slot has
// ended and every hook has run.
class EngineStation : public StationControl {
 public:
  EngineStation(PreparedStation& prepared, station::SlotView& view, std::function<void()> finished);
  // Stops the slots and waits for their threads (they end at once once stopped); with --json
  // the summary event follows the records.
  ~EngineStation() override;

  void Start() override { station_->Start(); }
  void Stop() override {
    stopped_ = true;
    station_->Stop();
  }
  void ResumeAll() override { station_->ResumeAll(); }
  void Resume(std::size_t slot) override { station_->Resume(slot); }
  bool LogFailed() const override { return !reporter_.UnsavedRecords().empty(); }
  bool HookFailed() const override;

 private:
  PreparedStation& prepared_;
  station::Reporter reporter_;
  // Before the station: its slots hand records to the hooks until they end.
  std::unique_ptr<station::ResultHooks> hooks_;
  std::unique_ptr<station::Station> station_;
  std::atomic<bool> stopped_{false};  // by the operator: hooks still queued are not run
};

}  // namespace uartburn::stationui
