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
  // Where the system's sleeps keep to tens of microseconds; not on Windows, whose default
  // timer resolution would stretch it to many milliseconds.
  bool SleepBriefly(Clock::duration duration) override;

  // On: a sleep whose end falls at most SleepSlack after a shared tick of its own length (a
  // multiple of it on the steady clock) ends on that tick instead; never later than asked. A
  // loop that sleeps `duration` per round soon falls onto the ticks and then keeps that period
  // exactly, so threads that loop alike wake together, which costs far less than each waking
  // on its own. Off (the default): a plain sleep.
  void SetSleepsOnSharedTicks(bool on) { sharedTicks_ = on; }
  static constexpr Milliseconds SleepSlack{1};

 private:
  bool sharedTicks_ = false;
};

// When a sleep of `duration` begun at `now` ends on shared ticks (see above).
Clock::time_point SharedTickAfter(Clock::time_point now, Milliseconds duration);

}  // namespace uartburn
