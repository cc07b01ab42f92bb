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

}  // namespace uartburn::station
