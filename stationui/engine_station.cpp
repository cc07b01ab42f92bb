/*
 * Hands the caller's callback to the run at construction; destruction stops the run, waits for it,
 * then emits the summary.
 */
#include "stationui/engine_station.h"

namespace uartburn::stationui {

EngineStation::EngineStation(PreparedStation& prepared, station::SlotView& view,
                             std::function<void()> finished)
    : run_(prepared, view) {
  run_.onFinished = std::move(finished);
}

EngineStation::~EngineStation() {
  run_.Stop();
  run_.Wait();
  run_.EmitSummary();
}

}  // namespace uartburn::stationui
