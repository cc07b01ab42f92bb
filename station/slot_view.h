#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "download/download_outcome.h"
#include "protocol/low_latency.h"
#include "protocol/port_identity.h"
#include "protocol/serial_port.h"
#include "station/hook_outcome.h"
#include "station/run_problem.h"

namespace uartburn::station {

// What a slot is doing, as every front end shows it. The engine decides; front ends present.
enum class SlotState {
  Waiting,         // no board yet (station), or the port opened and the device is waited for
  Flashing,        // a board's download runs; progress follows
  Passed,          // the board passed; held until the board is gone (station)
  Failed,          // the attempt failed; a board left in place is retried
  Paused,          // waits for the operator to resume it
  PortMissing,     // the port is gone or cannot be opened
  RecordsFailing,  // records cannot be saved: no board is flashed until resumed
  Stopped,         // stopped at the operator's request
  Done,            // the count is reached: this slot takes no more boards
};

// Why a slot waits, is paused or has no port: a value, so that no front end reads prose. The
// data each cause needs is in the status (see each).
enum class SlotCause {
  None,
  BoardWanted,          // waiting for a board; `count`: announcements in a row without a start
  CountOnOtherSlots,    // waiting: the last boards of `count` are on other slots
  HookPending,          // waiting for the last board's required result hook
  EventsBehind,         // waiting: the reader of the JSON events is behind
  FailedAttempts,       // paused: `attempt` failed attempts on the board, the last `lastResult`
  NoStart,              // paused: `count` announcements in a row without an answer to the start
  NoSerialLeft,         // paused: no serial value can be given (`detail`)
  DatabaseAway,         // paused: the line database is away since `awaySince` and no value is
                        // left to take meanwhile (the lease spent); resumes by itself once a
                        // value can be taken again (`detail`: the store's words)
  HookFailed,           // paused: the required result hook failed (`detail`)
  RecordsUnsaved,       // records cannot be saved (`detail`: the log's error)
  OpenFailed,           // the port cannot be opened (`detail`: why, with advice)
  OpenRetrying,         // station: the port cannot be opened (`detail`) and is tried again
  PortGone,             // the port went away (`detail`: how, where known)
  PortTaken,            // the port's path is another adapter's now (`detail`)
  LookingForLeftBoard,  // waiting: at the start, is a board left in the fixture?
  LeftInFixture,        // waiting: a board left in the fixture over a restart, to take out
  // waiting: after a pass a loader answered the look for the board's removal and went quiet;
  // the fixture may hold a board that is not flashed until put in again, to take out
  QuietInFixture,
  // waiting: `count` lines of the log wait for the line database, past the plan's bound
  // (`detail`: why they wait, "database unreachable since 10:32")
  DatabaseBacklog,
};

// The stable names of the states and causes ("waiting", "no_serial_left"): the JSON's `cause`.
const char* SlotStateName(SlotState state);
const char* SlotCauseName(SlotCause cause);

// What became of a board's serial value: one name each in records and result lines.
// Unknown: taken by an earlier run that ended before its record (a kill), never given again.
enum class SerialUse { Held, Passed, Rejected, Unused, Unknown };
const char* SerialUseName(SerialUse use);  // "held", "passed", "rejected", "unused", "unknown"

// A one-shot port's result, as its result line says it.
struct PortResult {
  bool ok = false;
  bool stopped = false;  // by the user's stop request
  std::string reason;    // worded by the layer that failed (the outcome, the port, the serial)
  int blocks = 0;
  double seconds = 0;
  double replyMsMedian = -1;                  // the median reply time; -1 when no reply came
  int attempts = 0;                           // downloads begun (0 when the port did not open)
  std::string serial;                         // the value written into the board; empty: none
  SerialUse serialUse = SerialUse::Rejected;  // as its last record says
};

struct SlotStatus {
  SlotStatus() = default;
  SlotStatus(SlotState state_, SlotCause cause_ = SlotCause::None, std::string detail_ = {})
      : state(state_), cause(cause_), detail(std::move(detail_)) {}
  // A status already in words (a front end's own line); the engine never words one.
  SlotStatus(SlotState state_, std::string text_, std::string reason_ = {})
      : state(state_), text(std::move(text_)), reason(std::move(reason_)) {}

  SlotState state = SlotState::Waiting;
  SlotCause cause = SlotCause::None;
  std::string detail;  // a lower layer's own words for the cause (a port's error, the log's)
  int board = 0;       // the board's number on this slot (#N); 0 when none is in place
  int attempt = 0;     // the attempt on the board in place that runs or last ended
  int maxAttempts = 0;
  int count = 0;  // the cause's number (announcements in a row, the --count)
  // CountOnOtherSlots: how many of the places held on other slots have a board being flashed;
  // the others wait for their boards (a passed one to be taken out, a hook, a new one).
  int flashingElsewhere = 0;
  // The attempt that ended last (Failed, FailedAttempts): where and why, as data.
  std::optional<DownloadOutcome> lastResult;
  std::optional<PortResult> result;  // one-shot: the port's final result
  // OpenFailed, OpenRetrying: why the port did not open, as data (`detail` words it).
  std::optional<PortError> openError;
  bool hungUp = false;  // PortGone: the other end hung up, as the port tells
  // DatabaseAway: since when the database has been unreachable.
  std::optional<std::chrono::system_clock::time_point> awaySince;
  // NoSerialLeft: why no value can be given, as data (Other: only `detail` says it).
  RunProblem problem;
  // RecordsUnsaved: the system's error code of the log's last failure; 0: not known.
  int systemCode = 0;
  // The value written into the board in place or going to be, or into the board that just
  // ended (its result keeps it in sight); empty: none.
  std::string serial;
  // In words for a line of text, filled at the edge (StatusText) for the terminal and JSON;
  // empty from the engine. A front end in another language words the fields itself.
  std::string text;
  std::string reason;  // the failure's or the cause's words; empty when none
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

// A line for the operator that is not a slot's state, as data beside its English words, so
// that a front end in another language can word it.
struct StationNote {
  enum class Kind {
    BlankSerial,        // {serial, "00"|"FF"}: a value that reads like blank or erased flash
    SerialUnaccounted,  // {serial, slot, board or "0", time}: an earlier run took it, no record
    HookLineUnsaved,    // a hook's line waits to be saved (`systemCode`: why)
    SerialLineUnsaved,  // {serial, "rejected"|"unknown"}: a serial line waits to be saved
    HooksAtStop,        // {seconds, count}: stopped, the running hooks are given their time
    RunMarkLeft,        // {path}: the mark of a run under way cannot be removed
    HooksEnded,         // {}: the hooks HooksAtStop waited for have all ended
  };
  static constexpr Kind LastKind = Kind::HooksEnded;  // for a front end's test of every kind
  Kind kind = Kind::BlankSerial;
  std::vector<std::string> args;
  int systemCode = 0;  // the system's error code where a file could not be written; 0: none
  std::string said;    // in English, as a line of text says it
};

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
  // The slot's adapter keeps a latency timer that could not be lowered, so downloads take
  // about twice as long; `said` is that with its advice in a line of text.
  virtual void LatencyNote(std::size_t slot, const LatencySetup& latency, const std::string& said) {
    (void)slot;
    (void)latency;
    Note(said);
  }
  // A note of the station's own; a view without words of its own shows what it says.
  virtual void Noted(const StationNote& note) { Note(note.said); }
  // A line that is not a slot's state (a trace line, a note for the user).
  virtual void Note(const std::string& line) = 0;
};

}  // namespace uartburn::station
