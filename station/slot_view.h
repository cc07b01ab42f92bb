#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "protocol/port_identity.h"
#include "station/hook_outcome.h"

namespace uartburn::station {

// What a slot is doing, as every front end shows it. The engine decides; front ends present.
enum class SlotState {
  Waiting,         // no board yet (station), or the port opened and the device is waited for
  Flashing,        // a board's download runs; progress follows
  Passed,          // the board passed; held until the board is gone (station)
  Failed,          // the attempt failed; a board left in place is retried
  Paused,          // waits for the operator to resume it
  PortMissing,     // the port is gone or cannot be opened; `reason` says why
  RecordsFailing,  // records cannot be saved: no board is flashed until resumed
  Stopped,         // stopped at the operator's request
};

const char* SlotStateName(SlotState state);

struct SlotStatus {
  SlotStatus() = default;
  SlotStatus(SlotState state_, std::string text_, std::string reason_ = {})
      : state(state_), text(std::move(text_)), reason(std::move(reason_)) {}

  SlotState state = SlotState::Waiting;
  std::string text;    // in words, as a line of text shows it: "ok #3 -- remove the board"
  std::string reason;  // why it failed, is paused or missing; empty otherwise
  int board = 0;       // the board's number on this slot (#N); 0 when none is in place
  int attempt = 0;     // the attempt on the board in place that runs or last ended
  int maxAttempts = 0;
  std::string serial;  // the value written into the board in place or going to be; empty: none
};

// Boards, not attempts: a board that passed on its second attempt is a pass after a retry.
struct SlotCounts {
  int passedFirst = 0;
  int passedRetry = 0;
  int rejected = 0;  // failed and removed, or paused after repeated failures
  int stopped = 0;   // a download stopped mid-way
  int failedAttempts = 0;
  int Passed() const { return passedFirst + passedRetry; }
};

// The board counts summed over a station's slots.
SlotCounts SumCounts(const std::vector<SlotCounts>& perSlot);

// How a front end (the terminal, the station window) is told what the slots do. Called from the
// slots' own threads, so implementations are thread safe and return at once; a window queues
// what it is told to its own thread.
class SlotView {
 public:
  virtual ~SlotView() = default;

  virtual void Status(std::size_t slot, const SlotStatus& status) = 0;
  // A download begins on the slot: its progress starts afresh.
  virtual void AttemptStarted(std::size_t slot) = 0;
  // `seconds` since the device's synchronisation.
  virtual void Progress(std::size_t slot, int sent, int total, double seconds) = 0;
  // The slot's board counts changed.
  virtual void Counts(std::size_t slot, const SlotCounts& counts) {
    (void)slot;
    (void)counts;
  }
  // The slot's port as the system describes it (USB serial number, stable names).
  virtual void Identity(std::size_t slot, const PortIdentity& identity) {
    (void)slot;
    (void)identity;
  }
  // The result hook of the slot's board `board` ended; `said` is that in a line of text, which
  // is all a view without a place for it per slot shows.
  virtual void HookEnded(std::size_t slot, int board, const HookOutcome& outcome,
                         const std::string& said) {
    (void)slot;
    (void)board;
    (void)outcome;
    Note(said);
  }
  // A record the log could not take (`why`: the log's error), whole as JSON so that it is not
  // lost with the process; a view with nowhere better for it shows both as lines.
  virtual void RecordUnsaved(const std::string& why, const std::string& json) {
    Note("uartburn: " + why);
    Note("uartburn: unsaved record: " + json);
  }
  // A line that is not a slot's state (a trace line, a note for the user).
  virtual void Note(const std::string& line) = 0;
};

}  // namespace uartburn::station
