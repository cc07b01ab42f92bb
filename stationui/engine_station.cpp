#include "stationui/engine_station.h"

#include <chrono>

#include "station/station_summary.h"

namespace uartburn::stationui {
namespace {

station::StationConfig ConfigOf(const PreparedStation& prepared) {
  station::StationConfig config;
  config.labels = prepared.labels;
  config.devices = prepared.devices;
  config.settings.settle = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(prepared.setup.settleSeconds));
  config.settings.maxAttempts = prepared.setup.maxAttempts;
  return config;
}

}  // namespace

EngineStation::EngineStation(PreparedStation& prepared, station::SlotView& view,
                             std::function<void()> finished)
    : reporter_(prepared.labels, view, prepared.log.get(), prepared.setup.json, prepared.image),
      station_(ConfigOf(prepared), prepared.image, reporter_) {
  station_.onFinished = std::move(finished);
  reporter_.SetStationId(prepared.stationId);
  // Nobody reads the events any more: the station stops, its records still logged.
  reporter_.onOutputFailed = [this] { station_.Stop(); };
}

EngineStation::~EngineStation() {
  station_.Stop();
  station_.Wait();
  reporter_.Emit(
      station::StationSummaryEvent(station_.Labels(), station_.Counts(), station_.Seconds()));
}

}  // namespace uartburn::stationui
