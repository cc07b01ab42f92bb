#include "station/slot_holds.h"

namespace uartburn::station {
namespace {

StationSlot::Hold Paused(SlotCause cause, const std::string& detail) {
  StationSlot::Hold paused{{SlotState::Paused, cause, detail}};
  paused.untilResume = true;
  return paused;
}

}  // namespace

SlotHolds::~SlotHolds() {
  if (claimed_) parts_.quota->Finish(false, onBoard_);
  if (board_ && board_->serial) parts_.serials->GiveBack(*board_->serial);
}

std::optional<StationSlot::Hold> SlotHolds::HookHold(StationSlot::InPlace inPlace) const {
  // A passed board is seen removed whatever holds the slot.
  if (!parts_.resultHooks || !parts_.hookRequired || inPlace == StationSlot::InPlace::Passed) {
    return std::nullopt;
  }
  // The factory's system must have taken the last board before the next one.
  if (const std::optional<std::string> failure = parts_.resultHooks->Failure(parts_.slot)) {
    return Paused(SlotCause::HookFailed, *failure);
  }
  if (parts_.resultHooks->Pending(parts_.slot)) {
    return StationSlot::Hold{{SlotState::Waiting, SlotCause::HookPending}};
  }
  return std::nullopt;
}

std::optional<StationSlot::Hold> SlotHolds::Claim(StationSlot::InPlace inPlace) {
  // A failed board in place has its place; a passed one not yet removed claims the next, so
  // that a reached count ends the slot at once.
  if (!parts_.quota || inPlace == StationSlot::InPlace::Failed || claimed_) return std::nullopt;
  switch (parts_.quota->TryClaim()) {
    case BoardQuota::Claim::Take:
      claimed_ = true;
      return std::nullopt;
    case BoardQuota::Claim::Wait: {
      StationSlot::Hold wait{{SlotState::Waiting, SlotCause::CountOnOtherSlots}};
      wait.status.count = parts_.quota->Target();
      wait.status.flashingElsewhere = parts_.quota->OnBoards();
      return wait;
    }
    case BoardQuota::Claim::Done:
      break;
  }
  StationSlot::Hold done;
  done.ends = true;
  return done;
}

std::optional<StationSlot::Hold> SlotHolds::Hold(StationSlot::InPlace inPlace) {
  if (std::optional<StationSlot::Hold> held = HookHold(inPlace)) return held;
  if (std::optional<StationSlot::Hold> held = Claim(inPlace)) return held;
  // A state that moved or changed under the station stops every slot, not only the one that
  // takes next: the next take anywhere could repeat a value.
  if (parts_.serials) {
    if (const std::optional<std::string> fault = parts_.serials->Fault()) {
      refusal_ = parts_.serials->FaultProblem();
      return SerialPause(*fault);
    }
  }
  return std::nullopt;
}

std::string SlotHolds::TakeForBoard(int board) {
  std::string why = TakeSerial(board);
  if (why.empty() && claimed_ && !onBoard_) {
    onBoard_ = true;
    parts_.quota->BoardOn();
  }
  return why;
}

std::string SlotHolds::TakeSerial(int board) {
  if (!parts_.serials || board_) return "";
  if (const std::optional<std::string> fault = parts_.serials->Fault()) {
    refusal_ = parts_.serials->FaultProblem();
    return *fault;
  }
  // On disk as taken before anything of the image is sent.
  BoardImage next;
  if (std::string why =
          TakeBoardImage(parts_.serials, *parts_.image, next, {parts_.label, board}, &refusal_);
      !why.empty()) {
    return why;
  }
  board_ = std::move(next);
  return "";
}

StationSlot::Hold SlotHolds::SerialPause(const std::string& why) const {
  const std::optional<std::chrono::system_clock::time_point> away =
      parts_.serials ? parts_.serials->AwaySince() : std::nullopt;
  if (!away) return Paused(SlotCause::NoSerialLeft, why);
  StationSlot::Hold paused = Paused(SlotCause::DatabaseAway, why);
  paused.status.awaySince = away;
  return paused;
}

bool SlotHolds::PauseLifted(const SlotStatus& status) const {
  // Nothing of the board was sent and nothing about it was wrong: once a value can be had
  // again the slot goes on as the operator's resume would have it.
  return status.cause == SlotCause::DatabaseAway && parts_.serials &&
         !parts_.serials->Fault().has_value();
}

void SlotHolds::Resumed() {
  if (parts_.resultHooks) parts_.resultHooks->ClearFailure(parts_.slot);
  if (board_ && board_->serial) {
    // Held by a failed board over the pause: never written into whatever board is there now.
    parts_.serials->MarkUse(*board_->serial, SerialUse::Rejected);
  }
  board_.reset();
  if (parts_.serials) parts_.serials->Recheck();
}

std::function<void()> SlotHolds::SettleWhenSaved(SerialUse use) const {
  if (!board_ || !board_->serial) return nullptr;
  return [serials = parts_.serials, value = *board_->serial, use] { serials->MarkUse(value, use); };
}

void SlotHolds::BoardEnded(StationSlot::BoardEnd end) {
  // The line that says what became of its value lets the journal go of it once saved.
  board_.reset();  // passed or rejected, the value was the board's: never given out again
  if (!claimed_) return;
  claimed_ = false;
  parts_.quota->Finish(end == StationSlot::BoardEnd::Passed, onBoard_);
  onBoard_ = false;
}

}  // namespace uartburn::station
