#include "station/slot_view.h"

namespace uartburn::station {

const char* SlotStateName(SlotState state) {
  switch (state) {
    case SlotState::Waiting:
      return "waiting";
    case SlotState::Flashing:
      return "flashing";
    case SlotState::Passed:
      return "passed";
    case SlotState::Failed:
      return "failed";
    case SlotState::Paused:
      return "paused";
    case SlotState::PortMissing:
      return "port_missing";
    case SlotState::RecordsFailing:
      return "records_failing";
    case SlotState::Stopped:
      return "stopped";
  }
  return "unknown";
}

SlotCounts SumCounts(const std::vector<SlotCounts>& perSlot) {
  SlotCounts sum;
  for (const SlotCounts& c : perSlot) {
    sum.passedFirst += c.passedFirst;
    sum.passedRetry += c.passedRetry;
    sum.rejected += c.rejected;
    sum.stopped += c.stopped;
    sum.failedAttempts += c.failedAttempts;
  }
  return sum;
}

}  // namespace uartburn::station
