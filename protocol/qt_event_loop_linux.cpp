#include <sys/prctl.h>

#include <thread>

#include "protocol/qt_event_loop.h"

namespace uartburn {

bool QtEventLoop::SleepBriefly(Clock::duration duration) {
  // The thread's default timer slack (50 us) would add half a byte's time to every reply that
  // is slept through; once per thread, since the setting is the thread's own.
  thread_local const bool slackSet = prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL) == 0;
  static_cast<void>(slackSet);
  std::this_thread::sleep_for(duration);
  return true;
}

}  // namespace uartburn
