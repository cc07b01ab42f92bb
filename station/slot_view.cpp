/*
 * Gives slot states, causes and serial uses their fixed lower-case names, and adds up the board
 * counts of several slots. The name switches have no default label, so a compiler can warn when an
 * enumerator is added without a case.
 */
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
    case SlotState::Done:
      return "done";
  }
  // Every enumerator has returned by now; only a number cast to the enum without being one of its
  // values gets here.
  return "unknown";
}

const char* SlotCauseName(SlotCause cause) {
  switch (cause) {
    case SlotCause::None:
      return "none";
    case SlotCause::BoardWanted:
      return "board_wanted";
    case SlotCause::CountOnOtherSlots:
      return "count_on_other_slots";
    case SlotCause::HookPending:
      return "hook_pending";
    case SlotCause::EventsBehind:
      return "events_behind";
    case SlotCause::FailedAttempts:
      return "failed_attempts";
    case SlotCause::NoStart:
      return "no_start";
    case SlotCause::NoSerialLeft:
      return "no_serial_left";
    case SlotCause::DatabaseAway:
      return "database_away";
    case SlotCause::HookFailed:
      return "hook_failed";
    case SlotCause::RecordsUnsaved:
      return "records_unsaved";
    case SlotCause::OpenFailed:
      return "open_failed";
    case SlotCause::OpenRetrying:
      return "open_retrying";
    case SlotCause::PortGone:
      return "port_gone";
    case SlotCause::PortTaken:
      return "port_taken";
    case SlotCause::LookingForLeftBoard:
      return "looking_for_left_board";
    case SlotCause::LeftInFixture:
      return "left_in_fixture";
    case SlotCause::QuietInFixture:
      return "quiet_in_fixture";
    case SlotCause::DatabaseBacklog:
      return "database_backlog";
  }
  return "unknown";
}

const char* SerialUseName(SerialUse use) {
  switch (use) {
    case SerialUse::Held:
      return "held";
    case SerialUse::Passed:
      return "passed";
    case SerialUse::Rejected:
      return "rejected";
    case SerialUse::Unused:
      return "unused";
    // Leaves the switch for the shared return, so this use and a value outside the enum read the
    // same.
    case SerialUse::Unknown:
      break;
  }
  return "unknown";
}

// Adds field by field, so a count added to SlotCounts stays zero in the sum until it is added here
// as well. Slots with passedFirst 3 and 4 and passedRetry 1 and 0 give 7 and 1, so Passed() of the
// sum is 8; no slots give all zeros.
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
