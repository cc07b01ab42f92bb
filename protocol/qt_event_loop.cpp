/*
 * Runs the calling thread's Qt events and its sleeps. Pumping blocks only while the deadline lies
 * ahead. Sleeping handles no events and, with shared ticks on, may end early on a tick from
 * SharedTickAfter.
 */
#include "protocol/qt_event_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <thread>

namespace uartburn {

void QtEventLoop::PumpPending() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventLoop::PumpUntil(Clock::time_point deadline) {
  const auto remaining = deadline - Clock::now();
  if (remaining <= Clock::duration::zero()) {
    PumpPending();
    return;
  }
  // A timer at the deadline wakes the blocking wait if nothing else does.
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  const auto ms = std::chrono::ceil<Milliseconds>(remaining).count();
  wake.start(static_cast<int>(ms));
  // Returns after the first events, perhaps before the deadline, so a caller waiting for more must
  // loop.
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtEventLoop::Sleep(Milliseconds duration) {
  if (!sharedTicks_) {
    std::this_thread::sleep_for(duration);
    return;
  }
  std::this_thread::sleep_until(SharedTickAfter(Clock::now(), duration));
}

Clock::time_point SharedTickAfter(Clock::time_point now, Milliseconds duration) {
  const Clock::time_point plain = now + duration;
  // Also keeps a zero duration from the division below.
  if (duration <= QtEventLoop::SleepSlack) return plain;
  const Clock::duration period = duration;
  // For 10 ms begun at 90.6 ms, plain is 100.6 and tick 100, so the sleep ends at 100.
  const Clock::time_point tick((plain.time_since_epoch() / period) * period);  // at or before
  return plain - tick <= QtEventLoop::SleepSlack ? tick : plain;
}

}  // namespace uartburn
