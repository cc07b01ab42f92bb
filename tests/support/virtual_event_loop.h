#pragma once

#include <functional>
#include <map>
#include <vector>

#include "protocol/event_loop.h"

namespace uartburn::testing {

// Virtual time: pumps run what is scheduled up to now, a waiting pump jumps straight to the
// next scheduled event or the deadline, and a sleep only moves the clock.
class VirtualEventLoop : public EventLoop {
 public:
  using Action = std::function<void()>;

  Clock::time_point Now() const override { return now_; }
  void PumpPending() override {
    ++pumps;
    RunDue();
  }
  void PumpUntil(Clock::time_point deadline) override {
    ++pumps;
    if (!HasDue()) {
      Clock::time_point next = deadline;
      if (!scheduled_.empty() && scheduled_.begin()->first < next) next = scheduled_.begin()->first;
      if (next > now_) now_ = next;
    }
    RunDue();
  }
  void Sleep(Milliseconds duration) override {
    now_ += duration;
    sleeps.push_back(duration);
  }

  // Only with `sleepsBriefly` set; otherwise as a loop that cannot.
  bool SleepBriefly(Clock::duration duration) override {
    if (!sleepsBriefly) return false;
    now_ += duration;
    briefSleeps.push_back(duration);
    return true;
  }

  void At(Clock::time_point when, Action action) { scheduled_.emplace(when, std::move(action)); }
  void After(Milliseconds delay, Action action) { At(now_ + delay, std::move(action)); }
  // Runs on the next pump.
  void Post(Action action) { At(now_, std::move(action)); }
  Milliseconds Elapsed() const {
    return std::chrono::duration_cast<Milliseconds>(now_ - Clock::time_point{});
  }

  int pumps = 0;
  std::vector<Milliseconds> sleeps;
  bool sleepsBriefly = false;
  std::vector<Clock::duration> briefSleeps;

 private:
  bool HasDue() const { return !scheduled_.empty() && scheduled_.begin()->first <= now_; }
  void RunDue() {
    // Only what was due when the pump began; actions may schedule more.
    const Clock::time_point limit = now_;
    while (!scheduled_.empty() && scheduled_.begin()->first <= limit) {
      Action action = std::move(scheduled_.begin()->second);
      scheduled_.erase(scheduled_.begin());
      action();
    }
  }

  Clock::time_point now_{};
  std::multimap<Clock::time_point, Action> scheduled_;
};

}  // namespace uartburn::testing
