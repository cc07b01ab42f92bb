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
};

}  // namespace uartburn
