/*
 * Shares out a target number of passes among slots. Each counted Take from TryClaim must be
 * answered by one Finish or Release, with BoardOn in between once the board is there. With target
 * 0, claims always succeed and nothing is counted.
 */
#include "station/board_quota.h"

namespace uartburn::station {

BoardQuota::Claim BoardQuota::TryClaim() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (target_ == 0) return Claim::Take;
  if (passed_ >= target_) return Claim::Done;
  // With target 10, 8 passed and 2 in flight, a slot waits; if one of those fails, 8 + 1 leaves a
  // place to take.
  if (passed_ + inFlight_ >= target_) return Claim::Wait;
  ++inFlight_;
  return Claim::Take;
}

void BoardQuota::BoardOn() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (target_ == 0) return;
    ++onBoards_;
  }
  // The slots that wait on the count say again what the places are held by.
  if (onChange) onChange();
}

void BoardQuota::Finish(bool passed, bool onBoard) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (target_ == 0) return;
    if (inFlight_ > 0) --inFlight_;
    if (onBoard && onBoards_ > 0) --onBoards_;
    if (passed) ++passed_;
  }
  // Called after the mutex is released, so the callback may itself call TryClaim or Passed.
  if (onChange) onChange();
}

void BoardQuota::Release() {
  Finish(false);
}

int BoardQuota::OnBoards() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return onBoards_;
}

int BoardQuota::Passed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return passed_;
}

}  // namespace uartburn::station
