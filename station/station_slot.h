#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "download/download_outcome.h"
#include "protocol/byte_string.h"
#include "protocol/event_loop.h"
#include "protocol/serial_link.h"
#include "station/line_wait.h"
#include "station/slot_view.h"

namespace uartburn::station {

// One fixture of a production station. A board is placed, flashed and removed: the slot waits
// for a board to announce itself on a quiet line, flashes it, reports every attempt, retries a
// failed board left in place, and after a pass waits until the board is gone before it takes
// another. Written against the link and the event loop only, so that it runs the same on a
// real port and on virtual time.
class StationSlot {
 public:
  struct Settings {
    Clock::duration settle{std::chrono::seconds(1)};    // silence before a board counts as new
    int maxAttempts = 3;                                // failures in a row before a pause
    Clock::duration portPoll{std::chrono::seconds(1)};  // how often a gone port is looked for
    // The last board an earlier run of this station recorded on the slot passed: it may still
    // be in the fixture, and is waited out like a passed one, never flashed again.
    bool boardMayBeLeft = false;
  };
  using Counts = SlotCounts;

  struct AttemptEnd {
    DownloadOutcome outcome;
    std::string reason;  // worded; empty when ok
    int board = 0;
    int attempt = 0;
    double seconds = 0;     // from the board's announcement
    bool rejected = false;  // the board's last allowed attempt failed, or it was stopped mid-way
  };
  // Why the slot takes no board now: it waits (asked again at the next poll or wake), waits for
  // the operator's resume, or has served its share and ends.
  struct Hold {
    SlotStatus status;
    bool untilResume = false;
    bool ends = false;
  };
  enum class BoardEnd { Passed, Rejected, Stopped };
  // What the fixture holds: no board (the next attempt is on a new one), a failed board to
  // retry, a passed board not yet removed.
  enum class InPlace { None, Failed, Passed };
  // Where the slot's port is: the device to open, or why there is none to open now.
  struct PortWhere {
    std::optional<std::string> device;
    std::string why;  // when there is none: "another adapter (...) has taken ttyUSB0"
  };
  struct Hooks {
    std::function<void(const SlotStatus&)> status;
    std::function<void(const SlotCounts&)> counts;
    std::function<void(int board, int attempt)> started;  // the board's loader took the start
    std::function<void(int sent, int total, double seconds)> progress;
    std::function<void(const AttemptEnd&)> attemptEnded;
    // Looked at while the port is gone; never opens anything.
    std::function<PortWhere()> findPort;
    // The worded reason for a failed open, with its advice.
    std::function<std::string(const PortError&, const std::string& device)> openFailure;
    // An open failed for a reason other than the last one: one record per change of reason.
    std::function<void(const std::string& reason)> openFailed;
    // Why records cannot be saved now; empty while they can. No board is flashed meanwhile.
    std::function<std::string()> recordsFailing;
    // On a resume: saves what could not be saved; true when nothing is left unsaved.
    std::function<bool()> retryRecords;
    // Asked before every attempt, and before a passed board is waited out, with what is in the
    // fixture then; nothing: go on.
    std::function<std::optional<Hold>(InPlace)> hold;
    // The operator resumed a slot held until then.
    std::function<void()> resumed;
    // The board in place has left the slot for good.
    std::function<void(BoardEnd)> boardEnded;
    // The image for the next attempt (one with the board's serial in it); none: the image given.
    std::function<const ByteString&()> image;
    // The board's loader took the start: what the board needs is taken now (its serial value),
    // so that nothing is spent on a fixture that never gets a board. The reason when it cannot
    // be had: the slot then pauses until resumed, nothing of the image sent, and tries the
    // board again.
    std::function<std::string(int board)> takeForBoard;
    // The pause for a value takeForBoard could not have (`why`), typed where the cause is known
    // (the line database away); none: NoSerialLeft with `why`.
    std::function<SlotStatus(const std::string& why)> serialPause;
    // Asked while the slot is paused on `status`: true once its cause is gone and going on is
    // safe without the operator (a value can be taken again); none: only a resume ends a pause.
    std::function<bool(const SlotStatus& status)> pauseLifted;
    // Where the slot waits while it sends "+" for a board to answer (a new board's
    // announcement, a passed board that may be gone): another thread sends for it. None: the
    // slot sends and sleeps round by round on its own.
    LineWait waitForLine;
  };

  StationSlot(SerialLink& link, EventLoop& events, const ByteString& image, Settings settings,
              Hooks hooks, const std::atomic<bool>& interrupted,
              const std::atomic<int>& resumeGeneration);

  // Before Run: the run goes on from an earlier part of it (the window's Stop, then Start), so
  // the next board is numbered after the `boards` numbered then, and the counts add up.
  void GoOnFrom(int boards, const Counts& counts) {
    boardNumber_ = boards;
    counts_ = counts;
  }
  // Opens `device` and serves boards until interrupted.
  void Run(const std::string& device);
  // The last board number given (the one in place, if any).
  int Boards() const { return boardNumber_; }
  const Counts& Totals() const { return counts_; }
  // Every board's last attempt passed, and no download was stopped mid-way.
  bool Clean() const { return counts_.rejected == 0 && counts_.stopped == 0; }
  // The port opened at some time of the run: a slot that never had it served no board.
  bool PortOpened() const { return portOpened_; }

 private:
  using Board = InPlace;

  void TryOpen(const std::string& device);
  // At the start, with a board that may be left from an earlier run: one that answers "+" is
  // taken for a passed board.
  void LookForALeftBoard();
  void WaitForPort();
  // `replaced`: the pause was about the board, which the operator has replaced.
  void WaitForResume(const SlotStatus& why, bool replaced = true);
  // True when the slot goes on to an attempt; false when it waits or ends (`ended_`).
  bool Admitted();
  // True once the line was silent for the settle time since `from` (or its last byte, if later);
  // false when interrupted or lost.
  bool WaitForSilence(Clock::time_point from);
  // Sends "+" at the synchronisation's pace until anything answers (true) or the settle time
  // since `since` passes unanswered (false; also when halted or lost first).
  bool BoardAnswers(Clock::time_point since);
  // After a pass: returns once the board is gone (or the slot is interrupted or loses its line).
  void WaitUntilGone();
  // True once the passed board is gone; false when halted first or the line is lost.
  bool PassedBoardGone();
  // Interrupted, or resumed while a pause watches the passed board for its removal.
  bool Halted() const { return interrupted_ || (watchFrom_ >= 0 && Resumed(watchFrom_)); }
  void Attempt();
  void Ended(const DownloadOutcome& outcome, double seconds);
  void BoardLeft();  // the board in place is gone (or replaced by the operator)
  void Tell(SlotStatus status);
  void TellCounts();
  bool Resumed(int since) const { return resumeGeneration_ != since; }

  SerialLink& link_;
  EventLoop& events_;
  const ByteString& image_;
  Settings settings_;
  Hooks hooks_;
  const std::atomic<bool>& interrupted_;
  const std::atomic<int>& resumeGeneration_;
  Counts counts_;
  Board board_ = Board::None;
  int boardNumber_ = 0;  // boards seen on this slot; the one in place, if any
  int attempt_ = 0;      // attempts on the board in place
  int strayInRow_ = 0;   // announcements whose start command was never answered
  std::optional<SlotStatus> pause_;
  std::string lastOpenFailure_;
  bool ended_ = false;  // served its share (--count)
  bool portOpened_ = false;
  // What holds the slot, as last said.
  struct HoldSaid {
    SlotState state;
    SlotCause cause;
    std::string detail;
    int count;
    int flashingElsewhere;
    bool operator==(const HoldSaid& o) const {
      return state == o.state && cause == o.cause && detail == o.detail && count == o.count &&
             flashingElsewhere == o.flashingElsewhere;
    }
  };
  std::optional<HoldSaid> lastHold_;
  int watchFrom_ = -1;  // while paused over a passed board: the resume it waits for
  // A board answered at the start and no loader has announced itself since. A loader that has
  // announced ignores "+" until a command comes, so the silence that follows proves nothing:
  // the fixture may still hold that board, which is flashed only once put in again.
  bool leftAtStart_ = false;
  // The same after a pass: a loader answered the look for the passed board's removal, then went
  // quiet. It may be that board back in its loader or the next one put in too soon; neither
  // answers "+" now, so the operator is told to take it out.
  bool quietAfterAnswer_ = false;
  // The look for a passed board's removal, kept across pauses and holds so that what it saw is
  // not lost: the line quiet since `quietFrom`, then "+" unanswered since `probeFrom`.
  struct GoneLook {
    Clock::time_point quietFrom;
    std::optional<Clock::time_point> probeFrom;
    bool answered = false;  // a loader answered it: its silence since proves nothing
  };
  std::optional<GoneLook> goneLook_;
};

}  // namespace uartburn::station
