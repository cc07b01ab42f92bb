#include "station/board_quota.h"

namespace uartburn::station {

BoardQuota::Claim BoardQuota::TryClaim() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (target_ == 0) return Claim::Take;
  if (passed_ >= target_) return Claim::Done;
  if (passed_ + inFlight_ >= target_) return Claim::Wait;
  ++inFlight_;
  return Claim::Take;
}

void BoardQuota::Finish(bool passed) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (target_ == 0) return;
    if (inFlight_ > 0) --inFlight_;
    if (passed) ++passed_;
  }
  if (onChange) onChange();
}

void BoardQuota::Release() {
  Finish(false);
}

int BoardQuota::Passed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return passed_;
}

}  // namespace uartburn::station
