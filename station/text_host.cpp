#include "station/text_host.h"

#include <algorithm>

namespace uartburn::station {

TextHost::TextHost(EventLoop& events, bool& stopRequested, const std::atomic<bool>& interrupted,
                   std::optional<Clock::duration> syncTimeout, Progress progress)
    : events_(events),
      stop_(stopRequested),
      interrupted_(interrupted),
      syncTimeout_(syncTimeout),
      progress_(std::move(progress)),
      start_(events.Now()) {}

void TextHost::StepProgress(int amount) {
  position_ = std::min(position_ + amount, maximum_);
}

void TextHost::ShowProgress() {
  // The bar appears once the loader has announced itself.
  synchronised_ = true;
  synchronisedAt_ = events_.Now();
}

void TextHost::PumpEvents() {
  events_.PumpPending();
  if (interrupted_.load()) stop_ = true;
  if (!synchronised_ && syncTimeout_ &&
      events_.Now() - std::max(start_, lastHeard ? lastHeard() : start_) >= *syncTimeout_) {
    syncTimedOut_ = true;
    stop_ = true;
  }
}

void TextHost::Sleep(Milliseconds duration) {
  // Bytes taken in by this round's pump are looked at before any wait: once they are read the
  // line no longer shows them, and a loader that has announced itself says nothing more.
  const std::optional<Clock::time_point> heard =
      lastHeard ? std::optional<Clock::time_point>(lastHeard()) : std::nullopt;
  const bool quiet = heard && heardAtSleep_ && *heard == *heardAtSleep_;
  heardAtSleep_ = heard;
  if (waitForLine && quiet && !synchronised_ && !sleepNext_ && !interrupted_.load()) {
    std::optional<Clock::time_point> deadline;
    if (syncTimeout_) {
      deadline = std::max(start_, lastHeard ? lastHeard() : start_) + *syncTimeout_;
    }
    const LineWaitEnd end = waitForLine(deadline);
    if (end != LineWaitEnd::Unserved) {
      // A deadline passed is found by the next pump; anything else is looked at on this
      // thread's own round first.
      sleepNext_ = end != LineWaitEnd::Deadline;
      return;
    }
  }
  sleepNext_ = false;
  events_.Sleep(duration);
}

void TextHost::BlockSent(int, int sentSoFar, int toSend) {
  if (!progress_) return;
  const double seconds = std::chrono::duration<double>(events_.Now() - synchronisedAt_).count();
  progress_(sentSoFar, toSend, seconds);
}

}  // namespace uartburn::station
