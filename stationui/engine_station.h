#pragma once

#include <atomic>
#include <functional>

#include "station/station_run.h"
#ifdef UARTBURN_WITH_DATABASE
#include "database/station_database.h"
#endif
#include "stationui/station_control.h"
#include "stationui/station_launch.h"

namespace uartburn::stationui {

// The station run behind the window. `finished` runs on a slot's thread once every slot has
// ended and every hook has run. `hooksCutShort`, once set (a second request to close), kills
// the hooks still running, each recorded as killed.
class EngineStation : public StationControl {
 public:
  EngineStation(PreparedStation& prepared, station::SlotView& view, std::function<void()> finished,
                const std::atomic<bool>* hooksCutShort = nullptr)
      : run_(prepared, view) {
    run_.onFinished = std::move(finished);
    run_.SetHooksCutShort(hooksCutShort);
#ifdef UARTBURN_WITH_DATABASE
    // Past the backlog bound of lines waiting for the database, no slot takes a new board.
    if (prepared.database) run_.SetRecordForwarding(&prepared.database->Records());
#endif
  }
  // Stops the slots and waits for their threads (they end at once once stopped); with --json
  // the summary event follows the records.
  ~EngineStation() override {
    run_.Stop();
    run_.Wait();
    run_.EmitSummary();
  }

  void Start() override {
    run_.Start();
  }
  void Stop() override {
    run_.Stop();
  }
  void ResumeAll() override {
    run_.ResumeAll();
  }
  void Resume(std::size_t slot) override {
    run_.Resume(slot);
  }
  station::RunVerdict Verdict() const override {
    return run_.Verdict();
  }

 private:
  station::StationRun run_;
};

}  // namespace uartburn::stationui
