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

void TextHost::BlockSent(int, int sentSoFar, int toSend) {
  if (!progress_) return;
  const double seconds = std::chrono::duration<double>(events_.Now() - synchronisedAt_).count();
  progress_(sentSoFar, toSend, seconds);
}

}  // namespace uartburn::station
