/*
 * Sleeps in place and returns true, so SendCommand next pumps without blocking.
 */
#include <thread>

#include "protocol/qt_event_loop.h"

namespace uartburn {

bool QtEventLoop::SleepBriefly(Clock::duration duration) {
  std::this_thread::sleep_for(duration);
  return true;
}

}  // namespace uartburn
