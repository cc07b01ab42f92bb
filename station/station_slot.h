#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "download/download_outcome.h"
#include "protocol/byte_string.h"
#include "protocol/event_loop.h"
#include "protocol/serial_link.h"
#include "station/slot_view.h"

namespace uartburn::station {

// One fixture of a production station: it waits for a board, flashes it, reports it, and
// waits for the next, until interrupted. Written against the link and the event loop only, so
// that it runs the same on a real port and on virtual time.
class StationSlot {
 public:
  struct Settings {
    Clock::duration settle{std::chrono::seconds(1)};    // silence before a board counts as new
    int maxAttempts = 3;                                // failures in a row before a pause
    Clock::duration portPoll{std::chrono::seconds(1)};  // how often a gone port is looked for
  };
  enum class State { Waiting, Flashing, Ok, Failed, Paused, PortGone, Stopped };
  struct Hooks {
    std::function<void(State, const std::string& detail)> state;
    std::function<void(int attempt)> started;  // a board's loader acknowledged the start
    std::function<void(int sent, int total, double seconds)> progress;
    // Every attempt on a board ends here, with its number (1 for a new board).
    std::function<void(const DownloadOutcome&, const std::string& reason, int attempt,
                       double seconds)>
        attemptEnded;
    // Where the gone port is back (the same device, or one with the same USB serial).
    std::function<std::optional<std::string>()> portBack;
  };
  using Counts = SlotCounts;

  StationSlot(SerialLink& link, EventLoop& events, const ByteString& image, Settings settings,
              Hooks hooks, const std::atomic<bool>& interrupted,
              const std::atomic<int>& resumeGeneration);

  // Opens `device` and serves boards until interrupted.
  void Run(const std::string& device);
  const Counts& Totals() const { return counts_; }

 private:
  void WaitForPort();
  void WaitForResume();
  // True once the line was silent for the settle time; false when interrupted or lost.
  bool WaitForSilence();
  void Attempt();
  void Tell(State state, const std::string& detail = "");
  // The next attempt is a new board's first: counts and pause start afresh.
  void NextBoard();

  SerialLink& link_;
  EventLoop& events_;
  const ByteString& image_;
  Settings settings_;
  Hooks hooks_;
  const std::atomic<bool>& interrupted_;
  const std::atomic<int>& resumeGeneration_;
  Counts counts_;
  int attempt_ = 0;  // attempts on the board in place
  int failuresInRow_ = 0;
  bool paused_ = false;
};

const char* StateName(StationSlot::State state);

}  // namespace uartburn::station
