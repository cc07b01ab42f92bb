#pragma once

#include <cstddef>

#include "station/station_run.h"

namespace uartburn::stationui {

// What the window asks of a running station. Every call returns at once; the station answers
// through the SlotView it was given, and says when every slot has ended.
class StationControl {
 public:
  virtual ~StationControl() = default;
  virtual void Start() = 0;
  // In-flight downloads end as stopped (and are recorded so); then every slot ends.
  virtual void Stop() = 0;
  virtual void ResumeAll() = 0;
  virtual void Resume(std::size_t slot) = 0;
  // What the run ended with (every board passed, records saved, required hooks ran); final
  // once every slot has ended.
  virtual station::RunVerdict Verdict() const = 0;
};

}  // namespace uartburn::stationui
