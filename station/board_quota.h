#pragma once

#include <functional>
#include <mutex>

namespace uartburn::station {

// --count: how many boards the station passes in all, shared by its slots. A slot claims a
// place before it takes a new board, so that boards in flight on other slots are counted and
// the station never passes more than asked.
class BoardQuota {
 public:
  enum class Claim {
    Take,  // take a new board
    Wait,  // the remaining places are held by boards in flight on other slots
    Done,  // the count is reached: take no more boards
  };

  // `target` 0: no count. `passed`: boards the run passed before (the window's Stop, then
  // Start: the count goes on).
  explicit BoardQuota(int target, int passed = 0) : target_(target), passed_(passed) {}

  Claim TryClaim();
  // A claimed place has its board now, being flashed (until Finish).
  void BoardOn();
  // A claimed board left: passed, or not (its place is free again). `onBoard`: BoardOn() was
  // said for it.
  void Finish(bool passed, bool onBoard = false);
  // A claim made but no board came.
  void Release();

  int Target() const { return target_; }
  int Passed() const;
  // Claimed places whose board is being flashed (the others wait for their boards).
  int OnBoards() const;
  // Runs (from the calling slot's thread) whenever a place is freed or the count is reached.
  std::function<void()> onChange;

 private:
  const int target_;
  mutable std::mutex mutex_;
  int passed_;
  int inFlight_ = 0;
  int onBoards_ = 0;
};

}  // namespace uartburn::station
