#pragma once

#include "protocol/event_loop.h"

namespace uartburn {

// The calling thread's Qt event loop and the real steady clock.
class QtEventLoop : public EventLoop {
 public:
  Clock::time_point Now() const override { return Clock::now(); }
  void PumpPending() override;
  void PumpUntil(Clock::time_point deadline) override;
  void Sleep(Milliseconds duration) override;

  // On: a sleep ends on the next shared tick of its own length (a multiple of it on the steady
  // clock) that is at least `duration` less SleepSlack away. Threads that sleep alike then
  // wake together, which costs far less than each waking on its own, and a loop that sleeps
  // `duration` per round keeps that period exactly. Off (the default): a plain sleep.
  void SetSleepsOnSharedTicks(bool on) { sharedTicks_ = on; }
  static constexpr Milliseconds SleepSlack{1};

 private:
  bool sharedTicks_ = false;
};

// When a sleep of `duration` begun at `now` ends on shared ticks (see above).
Clock::time_point SharedTickAfter(Clock::time_point now, Milliseconds duration);

}  // namespace uartburn
