/*
 * Turns what happens on the ports of a run into calls on a SlotView, JSON events on an output
 * stream and lines in the run's log. Starts, progress and states go to the view and, in JSON mode,
 * to the stream; board results, serial lines and hook ends also go to the log through the
 * RecordWriter. A record that cannot be saved waits there together with its hook job, and
 * RetryRecords later saves the one and submits the other. A hook's end comes back through
 * HookEnded, which logs a line pointing at the record it ran for.
 */
#include "station/reporter.h"

#include "protocol/loader_protocol.h"
#include "station/host_files.h"
#include "station/status_words.h"

namespace uartburn::station {
namespace {

// Least time between two progress events of one port; the view is not held to it.
constexpr std::chrono::milliseconds ProgressEventSpacing{100};

}  // namespace

// The labels fix the valid port indexes: `port` in the other methods indexes labels_ and
// lastProgress_ unchecked, so it must be below their size.
Reporter::Reporter(std::vector<std::string> labels, SlotView& view, RecordLog* log, bool json,
                   const FirmwareImage& image, std::string run, std::FILE* out)
    : labels_(std::move(labels)),
      view_(view),
      json_(json),
      image_(image),
      stationId_(HostName()),
      run_(std::move(run)),
      lastProgress_(labels_.size()),
      records_(log),
      events_(out) {
  // The callback is looked up when the failure happens, so onOutputFailed may be set after
  // construction or left empty. Both lambdas hold `this`, so the reporter must stay at its address
  // while events_ can call them.
  events_.onFailed = [this] {
    if (onOutputFailed) onOutputFailed();
  };
  events_.onCaughtUp = [this] {
    if (onEventsCaughtUp) onEventsCaughtUp();
  };
}

// Board records, serial lines and hook lines draw from one sequence, so a record ending in /5 may
// have its hook line at /6 or later.
std::string Reporter::NextLineId() {
  return stationId_ + "/" + run_ + "/" + std::to_string(++sequence_);
}

void Reporter::AddLineIds(JsonLine& line) {
  line = Stamped(std::move(line));
  line.Add("record_id", NextLineId());
}

// Used alone for the start event, which names its run but takes no record_id because it does not
// go into the log.
JsonLine Reporter::Stamped(JsonLine line) const {
  line.Add("station", stationId_).Add("run", run_);
  return line;
}

void Reporter::Emit(const JsonLine& line) {
  if (json_) events_.Write(line.Text() + "\n");
}

// A negative blocksTotal means the count is taken from the image; 0 is reported as 0.
void Reporter::Started(std::size_t port, const PortIdentity& identity, int attempt,
                       const std::optional<std::string>& serial, int blocksTotal) {
  view_.AttemptStarted(port);
  if (!json_) return;
  JsonLine line;
  line.Add("event", "start")
      .Add("time", UtcNow())
      .Add("port", labels_[port])
      .Add("device", identity.device)
      .AddOptional("usb_serial", identity.usbSerial)
      .Add("image", image_.path)
      .Add("image_size", static_cast<long long>(image_.bytes.size()))
      .Add("image_sha256", image_.sha256)
      .Add("blocks_total", blocksTotal >= 0 ? blocksTotal : image_.blocksToWrite)
      .Add("attempt", attempt)
      .AddOptional("operator", production_.operatorName)
      .AddOptional("lot", production_.lot)
      .AddOptional("work_order", production_.workOrder)
      .AddOptional("serial", serial);
  Emit(Stamped(std::move(line)));
}

void Reporter::Progress(std::size_t port, int sent, int total, double seconds) {
  view_.Progress(port, sent, total, seconds);
  if (!json_) return;  // the event is built only for someone to read it
  {
    std::lock_guard<std::mutex> lock(progressMutex_);
    const Clock::time_point now = Clock::now();
    // The last block passes whatever the spacing, so a reader sees the end: 50 ms after the
    // previous event, 10 of 40 is dropped but 40 of 40 goes out.
    if (sent < total && now - lastProgress_[port] < ProgressEventSpacing) return;
    lastProgress_[port] = now;
  }
  // Built outside the lock, so that ports do not wait for each other's output. The rate is an
  // average since `seconds` began, 50 blocks in 2 s giving 25 * BlockSize, and 0 before time has
  // passed, which avoids a division by zero.
  JsonLine line;
  line.Add("event", "progress")
      .Add("time", UtcNow())
      .Add("port", labels_[port])
      .Add("blocks_sent", sent)
      .Add("blocks_total", total)
      .Add("bytes_per_second", seconds > 0 ? sent * static_cast<double>(BlockSize) / seconds : 0.0,
           0);
  Emit(line);
}

void Reporter::State(std::size_t port, const std::string& event, const SlotStatus& status) {
  // Worded here, once, for the terminal and the events; a window words the fields itself.
  SlotStatus worded = Worded(status);
  // The slot's status does not carry the log's error code, so it is fetched here for the view; it
  // is 0 if the records were saved in the meantime.
  if (status.cause == SlotCause::RecordsUnsaved) worded.systemCode = records_.FailingCode();
  view_.Status(port, worded);
  // An empty event name updates the view only.
  if (event.empty() || !json_) return;
  JsonLine line;
  line.Add("event", event)
      .Add("time", UtcNow())
      .Add("port", labels_[port])
      .Add("state", worded.text)
      .Add("cause", SlotCauseName(status.cause));
  Emit(line);
}

// Callers pass the note with code 0 and no words; both are filled in here, once the writer's error
// is known.
void Reporter::WriteLine(const std::string& json, StationNote unsaved, const std::string& what,
                         std::function<void()> saved) {
  const RecordWriter::Written written =
      records_.Write({json, false, std::nullopt, std::move(saved)});
  // Without a log the writer also answers saved, so this callback runs then too.
  if (written.saved && onLineSaved) onLineSaved();
  // Not a board's record: said, kept (saved before the next line), and the station goes on.
  if (!written.saved) {
    unsaved.systemCode = written.systemCode;
    unsaved.said = "uartburn: " + what + " (" + written.error +
                   "); it is kept and saved before the next record";
    view_.Noted(unsaved);
  }
}

// A missing serial becomes an empty string here, and HookEnded turns it back into no value.
std::optional<HookJob> Reporter::HookFor(const AttemptRecord& record,
                                         const std::string& json) const {
  if (!hooks_) return std::nullopt;
  HookJob job;
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    if (labels_[i] == record.port) job.slot = i;
  }
  job.port = record.port;
  job.recordJson = json;
  job.result = record.result;
  job.serial = record.serial.value_or("");
  job.board = record.board;
  job.attempt = record.attempt;
  job.recordId = record.recordId;
  return job;
}

// The run, id and production fields must be set before RecordJson, because that one text goes to
// the log, to the hook and, if unsaved, to the view.
bool Reporter::Record(AttemptRecord record, std::function<void()> saved) {
  if (record.station.empty()) record.station = stationId_;
  record.run = run_;
  record.recordId = NextLineId();
  record.operatorName = production_.operatorName;
  record.lot = production_.lot;
  record.workOrder = production_.workOrder;
  const std::string json = RecordJson(record);
  // The writer gets a copy of the job. If the record is saved now, the local job is submitted
  // below; if it waits, the queued copy is submitted by RetryRecords, so the hook is not submitted
  // twice.
  std::optional<HookJob> hook = HookFor(record, json);
  // On disk first: the record outlives a crash the moment it is reported.
  const RecordWriter::Written written = records_.Write({json, true, hook, std::move(saved)});
  if (written.saved && onLineSaved) onLineSaved();
  if (!written.saved) {
    // Said at once, with the record itself, so that it is not lost with the process.
    view_.RecordUnsaved(written.error, json);
  }
  if (json_) {
    JsonLine line;
    line.Add("event", "result");
    AddRecordFields(line, record);
    Emit(line);
  }
  // Only a record that is safely in the log is handed on; one that waits goes once it is saved.
  if (hook && written.saved) hooks_->Submit(std::move(*hook));
  // False means that the record is queued, not dropped; its result event has gone out all the
  // same.
  return written.saved;
}

void Reporter::SerialRejected(std::size_t port, int board, const std::string& serial,
                              std::function<void()> saved) {
  JsonLine line;
  line.Add("event", "serial")
      .Add("time", UtcNow())
      .Add("port", labels_[port])
      .Add("board", board)
      .Add("serial", serial)
      .Add("serial_use", "rejected");
  // The ids go in before the line is logged and emitted, so both copies carry the same record_id.
  AddLineIds(line);
  WriteLine(line.Text(), {StationNote::Kind::SerialLineUnsaved, {serial, "rejected"}, 0, ""},
            "that serial " + serial + " is rejected is not saved yet", std::move(saved));
  Emit(line);
}

void Reporter::SerialUnaccounted(const SerialTake& take) {
  const std::string board = take.board > 0 ? " board " + std::to_string(take.board) : "";
  view_.Noted({StationNote::Kind::SerialUnaccounted,
               {take.text, take.slot, std::to_string(take.board), take.time},
               0,
               "uartburn: serial " + take.text + " was taken for " + take.slot + board + " at " +
                   take.time + " and never recorded: check that board"});
  JsonLine line;
  line.Add("event", "serial")
      .Add("time", UtcNow())
      .Add("port", take.slot)
      .Add("board", take.board)
      .Add("serial", take.text)
      .Add("serial_use", "unknown")
      .Add("taken", take.time);
  // The pool and the run that took the serial are given together or not at all.
  if (!take.pool.empty()) line.Add("pool", take.pool).Add("taken_run", take.takenRun);
  AddLineIds(line);
  WriteLine(line.Text(), {StationNote::Kind::SerialLineUnsaved, {take.text, "unknown"}, 0, ""},
            "that serial " + take.text + " is unknown is not saved yet");
  Emit(line);
}

void Reporter::HookEnded(const HookJob& job, const HookOutcome& outcome,
                         const std::string& command) {
  JsonLine line;
  line.Add("event", "hook")
      .Add("time", UtcNow())
      .Add("port", job.port)
      .Add("board", job.board)
      .Add("attempt", job.attempt)
      .Add("result", job.result)
      .AddOptional("serial",
                   job.serial.empty() ? std::nullopt : std::optional<std::string>(job.serial))
      .Add("command", command)
      .AddOptional("exit_code", outcome.exitCode)
      .Add("timed_out", outcome.timedOut)
      .Add("seconds", outcome.seconds, 3)
      .AddOptional("error",
                   outcome.error.empty() ? std::nullopt : std::optional<std::string>(outcome.error))
      .Add("stderr_tail", outcome.stderrTail)
      .AddOptional("for_record",
                   job.recordId.empty() ? std::nullopt : std::optional<std::string>(job.recordId));
  AddLineIds(line);
  std::string said = job.port + ": result hook: " + DescribeHook(outcome);
  // The screen message quotes stderr only for a failed hook; the logged line carries it either
  // way.
  if (!outcome.Ok() && !outcome.stderrTail.empty()) said += ": " + outcome.stderrTail;
  view_.HookEnded(job.slot, job.board, outcome, said);
  WriteLine(line.Text(), {StationNote::Kind::HookLineUnsaved, {}, 0, ""},
            "the hook's line could not be saved yet");
  Emit(line);
}

std::string Reporter::RecordsFailing() const {
  return records_.Failing();
}

bool Reporter::RetryRecords() {
  RecordWriter::Retried retried = records_.Retry();
  if (onLineSaved) onLineSaved();
  // Outside the log's lock: a hook's end writes its own line.
  for (HookJob& job : retried.hooks) hooks_->Submit(std::move(job));
  // Also true while only hook or serial lines still wait, as these hold up no slot.
  return retried.done;
}

std::vector<std::string> Reporter::UnsavedRecords() const {
  return records_.Unsaved();
}

}  // namespace uartburn::station
