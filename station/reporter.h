#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "download/image_checks.h"
#include "protocol/event_loop.h"
#include "station/attempt_record.h"
#include "station/event_stream.h"
#include "station/json_line.h"
#include "station/production_info.h"
#include "station/record_writer.h"
#include "station/result_hooks.h"
#include "station/serial_allocator.h"
#include "station/slot_view.h"

namespace uartburn::station {

// Where every port's thread tells what happens, handed on to the front end's view, the --log
// (RecordWriter) and with --json the events on `out` (EventStream, README "JSON Lines"), and
// each saved record to its result hook. Safe from any thread. A slow disk holds up no one's
// progress, and a reader of the events that stops reading holds up no slot: the log has a
// lock of its own and the events a thread of their own.
class Reporter {
 public:
  // `run`: the run's id (NewRunId), in every line written.
  Reporter(std::vector<std::string> labels, SlotView& view, RecordLog* log, bool json,
           const FirmwareImage& image, std::string run, std::FILE* out = stdout);

  // Goes into every record.
  void SetStationId(std::string id) { stationId_ = std::move(id); }
  // Each record, once in the log, goes to --on-result; set before the slots start.
  void SetResultHooks(ResultHooks* hooks) { hooks_ = hooks; }
  // A hook ended: said on stderr, and a "hook" line in the log (and an event with --json).
  void HookEnded(const HookJob& job, const HookOutcome& outcome, const std::string& command);
  // A board that failed and left without another attempt: its serial value is rejected, said in
  // a "serial" line of the log (and an event with --json).
  // `saved` runs once that line is in the log.
  void SerialRejected(std::size_t port, int board, const std::string& serial,
                      std::function<void()> saved = nullptr);
  // A value an earlier run of this station took and never recorded (it ended between the take
  // and the record): said on stderr and in a "serial" line with "serial_use": "unknown", so
  // that the log accounts for every value given out.
  void SerialUnaccounted(const SerialTake& take);
  // Goes into every record and start event; set before the slots start.
  void SetProduction(ProductionInfo info) { production_ = std::move(info); }

  // A download begins on the port (the port is open; in station mode a board's loader took the
  // start command).
  // `serial` and `blocksTotal` (-1: the image's) are those of the image as this board gets it.
  void Started(std::size_t port, const PortIdentity& identity, int attempt,
               const std::optional<std::string>& serial = std::nullopt, int blocksTotal = -1);
  // The view on every call; the event at most ten times a second per port, and the last one.
  void Progress(std::size_t port, int sent, int total, double seconds);
  // The port's state; `event` ("waiting", "paused"; empty for none) also goes out as one.
  void State(std::size_t port, const std::string& event, const SlotStatus& status);
  // A line for the user that is not a port's state.
  void Note(const std::string& line) { view_.Note(line); }
  void Noted(const StationNote& note) { view_.Noted(note); }
  SlotView& View() { return view_; }

  // An attempt ended: appended to the log (synced) and sent as a "result" event. False when the
  // log could not take it: it is then kept, said, and saved by RetryRecords(). `saved` runs
  // once the record is in the log (synced), then or later: what may only be let go of once
  // the record outlives a crash (the journal's entry for its serial value).
  bool Record(AttemptRecord record, std::function<void()> saved = nullptr);
  // Why records wait to be saved; empty when none does.
  std::string RecordsFailing() const;
  // Saves the records that wait, oldest first, and hands each one saved to --on-result; true
  // when none is left.
  bool RetryRecords();
  // The records that could not be saved, as JSON lines (hook and serial lines that wait behind
  // them are saved with them, but not counted here).
  std::vector<std::string> UnsavedRecords() const;

  // Any other event ("summary"), one line on `out`; nothing without --json.
  void Emit(const JsonLine& line);
  // `line` with the station and the run at its end, as every line this reporter writes has.
  JsonLine Stamped(JsonLine line) const;
  // This run's id.
  const std::string& Run() const { return run_; }
  // Before the slots start: the run goes on from an earlier part of it (the window's Stop, then
  // Start) that gave `given` line ids, so that no record_id is given twice.
  void ContinueLineIds(unsigned long long given) { sequence_ = given; }
  unsigned long long LineIdsGiven() const { return sequence_; }
  // Returns once every event so far is written (the end of a run).
  void FlushEvents() { events_.Flush(); }
  // More events wait for their reader than the stream's bound: take no new board.
  bool EventsBehind() const { return json_ && events_.Behind(); }
  // `out` could not be written (a reader that went away): runs once, from the writing thread.
  std::function<void()> onOutputFailed;
  // The events' reader has caught up again: runs on the writing thread.
  std::function<void()> onEventsCaughtUp;
  // A line was saved to the log: runs on the thread that wrote it; set before the slots start.
  std::function<void()> onLineSaved;

 private:
  std::vector<std::string> labels_;
  SlotView& view_;
  bool json_;
  const FirmwareImage& image_;
  std::string stationId_;
  std::string run_;
  std::atomic<unsigned long long> sequence_{0};
  // The next line's id: station, run and a sequence, unique across stations and runs.
  std::string NextLineId();
  // A log line's station, run and id, at its end.
  void AddLineIds(JsonLine& line);
  ProductionInfo production_;
  ResultHooks* hooks_ = nullptr;
  std::mutex progressMutex_;
  std::vector<Clock::time_point> lastProgress_;
  std::optional<HookJob> HookFor(const AttemptRecord& record, const std::string& json) const;
  // Writes a line that is no board's record; said (`unsaved`, worded with the error) where it
  // cannot be saved.
  void WriteLine(const std::string& json, StationNote unsaved, const std::string& what,
                 std::function<void()> saved = nullptr);

  RecordWriter records_;
  // Last: its thread ends, with every event written, before what it calls goes.
  EventStream events_;
};

}  // namespace uartburn::station
