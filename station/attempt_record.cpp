/*
 * Turns the outcome of a download into a flat record, renders it as one JSON line and appends that
 * line to a log that is locked against other processes. MakeRecord fills what the outcome and the
 * image can tell; board, station, serial, run and the like keep their defaults until the caller
 * sets them. RecordLog::Write then passes the record through RecordJson to WriteLine, which
 * appends under the object's mutex. Constructing a RecordLog first tries an append and then takes
 * the lock, and a failure of either throws.
 */
#include "station/attempt_record.h"

#include <map>
#include <stdexcept>

#include "common/version.h"
#include "protocol/serial_link.h"
#include "station/file_lock.h"
#include "station/host_files.h"

namespace uartburn::station {

// End and a value outside the enum both leave the switch and share the last return. With no
// default label, a compiler that checks enum switches can point out a new step without a name.
const char* RecordStepName(RecordStep step) {
  switch (step) {
    case RecordStep::Open:
      return "open";
    case RecordStep::Serial:
      return "serial";
    case RecordStep::Synchronisation:
      return "synchronisation";
    case RecordStep::Start:
      return "start";
    case RecordStep::SecondStart:
      return "second_start";
    case RecordStep::BlockSelect:
      return "block_select";
    case RecordStep::ChunkWrite:
      return "chunk_write";
    case RecordStep::BlockCheck:
      return "block_check";
    case RecordStep::CheckValue:
      return "check_value";
    case RecordStep::Finish:
      return "finish";
    case RecordStep::End:
      break;
  }
  return "end";
}

// The download's steps map one to one, except that a failed block check is split by its reason.
// Open and Serial are never returned here, as a DownloadOutcome has no such step in this mapping.
RecordStep RecordStepOf(const DownloadOutcome& o) {
  switch (o.step) {
    case DownloadStep::Synchronisation:
      return RecordStep::Synchronisation;
    case DownloadStep::Start:
      return RecordStep::Start;
    case DownloadStep::SecondStart:
      return RecordStep::SecondStart;
    case DownloadStep::BlockSelect:
      return RecordStep::BlockSelect;
    case DownloadStep::ChunkWrite:
      return RecordStep::ChunkWrite;
    case DownloadStep::BlockCheck:
      // For example, CheckMismatch at this step is recorded as "check_value", while a Stopped
      // outcome at the same step stays "block_check".
      return o.reason.kind == ReasonKind::CheckMismatch ||
                     o.reason.kind == ReasonKind::ShortCheckReply
                 ? RecordStep::CheckValue
                 : RecordStep::BlockCheck;
    case DownloadStep::Finish:
      return RecordStep::Finish;
    case DownloadStep::End:
      break;
  }
  return RecordStep::End;
}

std::string ResultOf(const DownloadOutcome& o) {
  if (o.ok()) return "ok";
  return o.reason.kind == ReasonKind::Stopped ? "stopped" : "failed";
}

AttemptRecord MakeRecord(const std::string& port, const PortIdentity& identity,
                         const FirmwareImage& image, const DownloadOutcome& outcome,
                         const std::string& reason, double seconds, int attempt,
                         std::optional<double> replyMsMedian) {
  AttemptRecord r;
  // The time is taken here, so the record has to be made as soon as the attempt ends.
  r.time = UtcNow();
  r.port = port;
  r.identity = identity;
  // Records outlive the folder they were made in.
  r.identity.device = AbsolutePath(identity.device);
  r.image = AbsolutePath(image.path);
  r.imageSize = image.bytes.size();
  r.imageSha256 = image.sha256;
  // This and blocksTotal describe the plain image; AddSerial replaces both when the board got a
  // stamped copy.
  r.sentSha256 = image.sha256;
  r.blocks = outcome.blocksSent;
  r.blocksTotal = image.blocksToWrite;
  r.seconds = seconds;
  r.result = ResultOf(outcome);
  r.attempt = attempt;
  r.replyMsMedian = replyMsMedian;
  // A successful record leaves step, block, chunk and reason unset, and the `reason` argument is
  // dropped.
  if (r.result == "ok") {
    r.resultCode = ResultSuccess;
    return r;
  }
  r.step = RecordStepName(RecordStepOf(outcome));
  // A negative block or chunk means that the outcome has none. Number 0 is a real position and is
  // kept.
  if (outcome.block >= 0) r.block = outcome.block;
  if (outcome.chunk >= 0) r.chunk = outcome.chunk;
  // A failure whose reason still holds ResultSuccess gets no code, so that a failed record never
  // reads as a success.
  if (outcome.reason.resultCode != ResultSuccess) r.resultCode = outcome.reason.resultCode;
  r.reason = reason;
  return r;
}

void AddRecordFields(JsonLine& line, const AttemptRecord& r) {
  line.Add("time", r.time)
      .Add("port", r.port)
      .Add("device", r.identity.device)
      .AddOptional("usb_serial", r.identity.usbSerial)
      .AddOptional("usb_vid_pid", r.identity.usbVidPid)
      .AddOptional("usb_location", r.identity.usbLocation)
      .Add("image", r.image)
      .Add("image_size", static_cast<long long>(r.imageSize))
      .Add("image_sha256", r.imageSha256)
      .Add("blocks", r.blocks)
      .Add("blocks_total", r.blocksTotal)
      .Add("seconds", r.seconds, 3)
      .Add("result", r.result)
      .AddOptional("step", r.step)
      .AddOptional("block", r.block)
      .AddOptional("chunk", r.chunk)
      .AddOptional("result_code", r.resultCode)
      .AddOptional("reason", r.reason)
      .Add("attempt", r.attempt)
      .Add("board", r.board)
      .Add("station", r.station)
      .AddOptional("operator", r.operatorName)
      .AddOptional("lot", r.lot)
      .AddOptional("work_order", r.workOrder)
      .AddOptional("serial", r.serial)
      .AddOptional("serial_use", r.serialUse)
      .Add("sent_sha256", r.sentSha256)
      .Add("tool_version", ToolVersion);
  // The key is written in both cases, with an explicit null when there is no median, so a reader
  // finds it in each line.
  if (r.replyMsMedian) {
    line.Add("reply_ms_median", *r.replyMsMedian, 3);
  } else {
    line.AddNull("reply_ms_median");
  }
  line.Add("run", r.run).Add("record_id", r.recordId);
}

std::string RecordJson(const AttemptRecord& record) {
  JsonLine line;
  AddRecordFields(line, record);
  return line.Text();
}

std::string LogPathProblem(const std::string& path, const std::string& imagePath) {
  switch (KindOfPath(path)) {
    // A missing path passes because the RecordLog constructor creates the file.
    case PathKind::Missing:
    case PathKind::RegularFile:
      break;
    case PathKind::Directory:
      return "the log " + path + " is a directory; give the path of a file";
    case PathKind::Other:
      return "the log " + path +
             " is not a regular file (a pipe, FIFO or device cannot keep records); give the "
             "path of a file";
  }
  // Reached only for a missing path or a regular file. Records appended to the image would change
  // the firmware that is to be flashed.
  if (SameFile(path, imagePath)) {
    return "the log " + path + " is the image itself; give another file for the records";
  }
  return "";
}

namespace {

// The log locks this process holds, by the lock file's path: a second RecordLog of one log in
// one process (a window started again) shares the first one's.
std::shared_ptr<FileLock> LockLog(const std::string& logPath, const std::string& holder) {
  // Guards the map for all logs of the process. It stays locked through TryTake, so two threads
  // opening the same log cannot both miss the entry and then compete for one lock file.
  static std::mutex mutex;
  // Weak pointers let the lock go with the last RecordLog that shares it; an expired entry stays
  // in the map and is filled again by the next opening.
  static std::map<std::string, std::weak_ptr<FileLock>> held;
  // The absolute path is the key, so a relative and an absolute spelling of one log meet in the
  // same entry.
  const std::string path = AbsolutePath(logPath) + ".lock";
  std::lock_guard<std::mutex> guard(mutex);
  // For a new path, operator[] adds an empty entry whose lock() yields null, and the code goes on
  // to take the file lock.
  if (std::shared_ptr<FileLock> lock = held[path].lock()) return lock;
  // Gives "station line-2, pid 1234", or just "pid 1234" when no holder was named.
  const std::string who =
      (holder.empty() ? std::string() : holder + ", ") + "pid " + std::to_string(ThisProcessId());
  std::string heldBy;
  std::shared_ptr<FileLock> lock = FileLock::TryTake(path, who, heldBy);
  if (!lock) {
    throw std::runtime_error("the log " + logPath + " is held by " + heldBy +
                             "; give each station a log of its own");
  }
  held[path] = lock;
  return lock;
}

}  // namespace

RecordLog::RecordLog(const std::string& path, const std::string& holder) : path_(path) {
  // Created if new, so that a folder that cannot take it is said before anything is sent.
  const std::string error = AppendLineDurably(path_, "");
  if (!error.empty()) throw std::runtime_error("the log " + path_ + ": " + error);
  lock_ = LockLog(path_, holder);
}

void RecordLog::Write(const AttemptRecord& record) {
  WriteLine(RecordJson(record));
}

void RecordLog::WriteLine(const std::string& json) {
  // Lets the threads that share this object append one after another, so their lines do not mix.
  std::lock_guard<std::mutex> lock(mutex_);
  int code = 0;
  // The newline is added here, so `json` must be a single line without one. `code` stays 0 unless
  // the append sets it, which LogWriteError takes as not known.
  const std::string error = AppendLineDurably(path_, json + "\n", &code);
  if (!error.empty()) throw LogWriteError("cannot save a record in " + path_ + ": " + error, code);
}

}  // namespace uartburn::station
