#pragma once

#include <chrono>

namespace uartburn {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// The clock, the event pump and the sleep, in one place so tests can run them on virtual time.
class EventLoop {
 public:
  virtual ~EventLoop() = default;

  virtual Clock::time_point Now() const = 0;
  // Runs the events that are pending now; never waits.
  virtual void PumpPending() = 0;
  // Runs pending events; when there are none, waits for the next one or for the deadline,
  // whichever comes first, instead of spinning.
  virtual void PumpUntil(Clock::time_point deadline) = 0;
  // Blocks the calling thread; events that arrive meanwhile wait for the next pump.
  virtual void Sleep(Milliseconds duration) = 0;
  // Sleeps about `duration` (a fraction of a millisecond to a few) and returns true where the
  // loop can sleep that precisely; returns false at once where it cannot.
  virtual bool SleepBriefly(Clock::duration /*duration*/) { return false; }
};

}  // namespace uartburn
