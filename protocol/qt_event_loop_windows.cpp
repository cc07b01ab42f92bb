/*
 * Declines brief sleeps without waiting, so SendCommand blocks in PumpUntil instead.
 */
#include "protocol/qt_event_loop.h"

namespace uartburn {

bool QtEventLoop::SleepBriefly(Clock::duration) {
  return false;
}

}  // namespace uartburn
