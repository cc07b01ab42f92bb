#include "station/reporter.h"

#include "protocol/loader_protocol.h"
#include "station/host_files.h"

namespace uartburn::station {
namespace {

constexpr std::chrono::milliseconds ProgressEventSpacing{100};

}  // namespace

Reporter::Reporter(std::vector<std::string> labels, SlotView& view, RecordLog* log, bool json,
                   const FirmwareImage& image, std::FILE* out)
    : labels_(std::move(labels)),
      view_(view),
      log_(log),
      json_(json),
      image_(image),
      out_(out),
      stationId_(HostName()),
      lastProgress_(labels_.size()) {}

void Reporter::EmitLocked(const JsonLine& line) {
  if (!json_ || outputFailed_) return;
  const std::string text = line.Text() + "\n";
  if (std::fwrite(text.data(), 1, text.size(), out_) != text.size() || std::fflush(out_) != 0) {
    // Whoever read the events has gone; the records in the log are still written.
    if (!outputFailed_.exchange(true) && onOutputFailed) onOutputFailed();
  }
}

void Reporter::Emit(const JsonLine& line) {
  std::lock_guard<std::mutex> lock(outMutex_);
  EmitLocked(line);
}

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
  Emit(line);
}

void Reporter::Progress(std::size_t port, int sent, int total, double seconds) {
  view_.Progress(port, sent, total, seconds);
  if (!json_) return;  // the event is built only for someone to read it
  std::lock_guard<std::mutex> lock(outMutex_);
  const Clock::time_point now = Clock::now();
  if (sent < total && now - lastProgress_[port] < ProgressEventSpacing) return;
  lastProgress_[port] = now;
  JsonLine line;
  line.Add("event", "progress")
      .Add("time", UtcNow())
      .Add("port", labels_[port])
      .Add("blocks_sent", sent)
      .Add("blocks_total", total)
      .Add("bytes_per_second", seconds > 0 ? sent * static_cast<double>(BlockSize) / seconds : 0.0,
           0);
  EmitLocked(line);
}

void Reporter::State(std::size_t port, const std::string& event, const SlotStatus& status) {
  view_.Status(port, status);
  if (event.empty() || !json_) return;
  JsonLine line;
  line.Add("event", event)
      .Add("time", UtcNow())
      .Add("port", labels_[port])
      .Add("state", status.text);
  Emit(line);
}

bool Reporter::WriteLocked(Unsaved line) {
  // Lines keep their order: while older ones wait, a newer one waits behind them.
  if (unsaved_.empty()) {
    try {
      log_->WriteLine(line.json);
      return true;
    } catch (const std::exception& e) {
      if (!line.record) throw;  // not a board's record: the caller says it
      logError_ = e.what();
    }
  }
  unsaved_.push_back(std::move(line));
  return false;
}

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
  return job;
}

bool Reporter::Record(AttemptRecord record) {
  if (record.station.empty()) record.station = stationId_;
  record.operatorName = production_.operatorName;
  record.lot = production_.lot;
  record.workOrder = production_.workOrder;
  const std::string json = RecordJson(record);
  std::optional<HookJob> hook = HookFor(record, json);
  bool saved = true;
  if (log_) {
    // On disk first: the record outlives a crash the moment it is reported.
    std::lock_guard<std::mutex> lock(logMutex_);
    saved = WriteLocked({json, true, hook});
  }
  if (!saved) {
    // Said at once, with the record itself, so that it is not lost with the process.
    view_.RecordUnsaved(logError_, json);
  }
  if (json_) {
    JsonLine line;
    line.Add("event", "result");
    AddRecordFields(line, record);
    Emit(line);
  }
  // Only a record that is safely in the log is handed on; one that waits goes once it is saved.
  if (hook && saved) hooks_->Submit(std::move(*hook));
  return saved;
}

void Reporter::SerialRejected(std::size_t port, int board, const std::string& serial) {
  JsonLine line;
  line.Add("event", "serial")
      .Add("time", UtcNow())
      .Add("port", labels_[port])
      .Add("board", board)
      .Add("serial", serial)
      .Add("serial_use", "rejected");
  if (log_) {
    std::lock_guard<std::mutex> lock(logMutex_);
    try {
      WriteLocked({line.Text(), false, std::nullopt});
    } catch (const std::exception& e) {
      view_.Note("uartburn: cannot save that serial " + serial + " is rejected: " + e.what());
    }
  }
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
      .Add("stderr_tail", outcome.stderrTail);
  std::string said = job.port + ": result hook: " + DescribeHook(outcome);
  if (!outcome.Ok() && !outcome.stderrTail.empty()) said += ": " + outcome.stderrTail;
  view_.HookEnded(job.slot, job.board, outcome, said);
  if (log_) {
    std::lock_guard<std::mutex> lock(logMutex_);
    try {
      WriteLocked({line.Text(), false, std::nullopt});
    } catch (const std::exception& e) {
      // Not a board's record: said, and the station goes on.
      view_.Note("uartburn: the hook's line could not be saved: " + std::string(e.what()));
    }
  }
  Emit(line);
}

std::string Reporter::RecordsFailing() const {
  std::lock_guard<std::mutex> lock(logMutex_);
  return unsaved_.empty() ? "" : logError_;
}

bool Reporter::RetryRecords() {
  std::vector<HookJob> saved;
  bool done = true;
  {
    std::lock_guard<std::mutex> lock(logMutex_);
    while (!unsaved_.empty() && log_) {
      try {
        log_->WriteLine(unsaved_.front().json);
      } catch (const std::exception& e) {
        if (!unsaved_.front().record) {
          // Not a board's record: said, as when it first came, and no slot waits for it.
          view_.Note("uartburn: a line could not be saved (" + std::string(e.what()) +
                     "): " + unsaved_.front().json);
          unsaved_.erase(unsaved_.begin());
          continue;
        }
        logError_ = e.what();
        done = false;
        break;
      }
      if (unsaved_.front().hook) saved.push_back(std::move(*unsaved_.front().hook));
      unsaved_.erase(unsaved_.begin());
    }
    if (unsaved_.empty()) logError_.clear();
  }
  // Outside the log's lock: a hook's end writes its own line.
  for (HookJob& job : saved) hooks_->Submit(std::move(job));
  return done;
}

std::vector<std::string> Reporter::UnsavedRecords() const {
  std::lock_guard<std::mutex> lock(logMutex_);
  std::vector<std::string> records;
  for (const Unsaved& line : unsaved_) {
    if (line.record) records.push_back(line.json);
  }
  return records;
}

}  // namespace uartburn::station
