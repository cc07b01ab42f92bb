#pragma once

#include "station/station_plan.h"

namespace uartburn::stationui {

// Everything the window starts a station with: the run's plan, whether it came from the
// command line, a profile or the set-up view, and what only the window does with it.
struct StationSetup : station::StationPlan {
  bool sound = true;         // a beep on every failure and while a slot is paused
  bool locked = false;       // the operator may start, stop, resume and go full screen, no more
  bool askOperator = false;  // the operator, lot and work order asked at each Start
};

using station::CheckMaxAttempts;
using station::CheckSettleSeconds;
using station::MaxAttempts;
using station::MaxSettleSeconds;

}  // namespace uartburn::stationui
