#include "station/station_slot.h"

#include "download/download.h"
#include "station/text_host.h"

namespace uartburn::station {

const char* StateName(StationSlot::State state) {
  switch (state) {
    case StationSlot::State::Waiting:
      return "waiting";
    case StationSlot::State::Flashing:
      return "flashing";
    case StationSlot::State::Ok:
      return "ok";
    case StationSlot::State::Failed:
      return "failed";
    case StationSlot::State::Paused:
      return "paused";
    case StationSlot::State::PortGone:
      return "port_gone";
    case StationSlot::State::Stopped:
      return "stopped";
  }
  return "unknown";
}

StationSlot::StationSlot(SerialLink& link, EventLoop& events, const ByteString& image,
                         Settings settings, Hooks hooks, const std::atomic<bool>& interrupted,
                         const std::atomic<int>& resumeGeneration)
    : link_(link),
      events_(events),
      image_(image),
      settings_(settings),
      hooks_(std::move(hooks)),
      interrupted_(interrupted),
      resumeGeneration_(resumeGeneration) {}

void StationSlot::Tell(State state, const std::string& detail) {
  if (hooks_.state) hooks_.state(state, detail);
}

void StationSlot::Run(const std::string& device) {
  try {
    link_.Open(device);
  } catch (const PortError&) {
    // Not there yet: waited for like a port that went away.
  }
  while (!interrupted_) {
    if (!link_.IsOpen()) {
      WaitForPort();
      continue;
    }
    if (paused_) {
      WaitForResume();
      continue;
    }
    Tell(State::Waiting);
    if (!WaitForSilence()) continue;
    Attempt();
  }
  Tell(State::Stopped);
}

void StationSlot::NextBoard() {
  paused_ = false;
  failuresInRow_ = 0;
  attempt_ = 0;
}

void StationSlot::WaitForPort() {
  Tell(State::PortGone, link_.LostReason());
  while (!interrupted_) {
    if (const std::optional<std::string> back =
            hooks_.portBack ? hooks_.portBack() : std::nullopt) {
      try {
        link_.Open(*back);
        // Whatever was in the fixture before, the board now is another matter.
        NextBoard();
        return;
      } catch (const PortError&) {
        // Listed but not openable yet (udev still setting it up): tried again.
      }
    }
    events_.PumpUntil(events_.Now() + settings_.portPoll);
  }
}

void StationSlot::WaitForResume() {
  const int pausedAt = resumeGeneration_;
  Tell(State::Paused, std::to_string(failuresInRow_) +
                          (failuresInRow_ == 1 ? " failed attempt" : " failed attempts") +
                          " in a row: replace the board, then press Enter");
  // Woken by the resume and by the port going away; the poll is only a safety net.
  while (!interrupted_ && link_.IsOpen() && resumeGeneration_ == pausedAt) {
    events_.PumpUntil(events_.Now() + settings_.portPoll);
  }
  if (resumeGeneration_ != pausedAt) NextBoard();
}

bool StationSlot::WaitForSilence() {
  // A flashed board that stays in place runs its application and talks; only a line that has
  // gone quiet can bring a new board.
  Clock::time_point quietSince = events_.Now();
  while (!interrupted_ && link_.IsOpen()) {
    if (link_.LastReceived() > quietSince) quietSince = link_.LastReceived();
    link_.RxBuffer.clear();  // what a running application prints is not kept
    const Clock::time_point due = quietSince + settings_.settle;
    if (events_.Now() >= due) return true;
    events_.PumpUntil(due);
  }
  return false;
}

void StationSlot::Attempt() {
  bool stop = false;
  TextHost host(events_, stop, interrupted_, std::nullopt, hooks_.progress);
  bool started = false;
  host.onStarted = [this, &started] {
    started = true;
    Tell(State::Flashing, "attempt " + std::to_string(attempt_ + 1));
    if (hooks_.started) hooks_.started(attempt_ + 1);
  };
  const Clock::time_point begin = events_.Now();
  const DownloadOutcome outcome = RunDownload(link_, host, stop, image_);
  // Ended before a loader acknowledged the start: nothing announced itself (stopped, or the
  // port went away), or what looked like an announcement was a running application's bytes.
  if (!started) return;
  ++attempt_;
  const double seconds = std::chrono::duration<double>(events_.Now() - begin).count();
  const std::string reason = outcome.ok() ? "" : DescribeOutcome(outcome);
  if (hooks_.attemptEnded) hooks_.attemptEnded(outcome, reason, attempt_, seconds);
  if (outcome.ok()) {
    ++(attempt_ == 1 ? counts_.passedFirst : counts_.passedRetry);
    NextBoard();
    Tell(State::Ok, "#" + std::to_string(counts_.Passed()) + " -- replace the board");
  } else if (interrupted_) {
    ++counts_.stopped;
  } else {
    ++counts_.failedAttempts;
    ++failuresInRow_;
    Tell(State::Failed, reason + " -- replace the board");
    if (failuresInRow_ >= settings_.maxAttempts) paused_ = true;
  }
}

}  // namespace uartburn::station
