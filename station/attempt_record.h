#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "download/download_outcome.h"
#include "download/image_checks.h"
#include "protocol/port_identity.h"
#include "station/json_line.h"

namespace uartburn::station {

class FileLock;

// One download attempt on one port, as the log and the JSON output keep it. The field names
// are a stable interface (README, "Records").
struct AttemptRecord {
  std::string time;  // when it ended, ISO 8601 UTC
  std::string port;  // as given
  PortIdentity identity;
  std::string image;
  std::size_t imageSize = 0;
  std::string imageSha256;
  int blocks = 0;  // written and checked
  int blocksTotal = 0;
  double seconds = 0;
  std::string result;  // "ok" | "failed" | "stopped"
  std::optional<std::string> step;
  std::optional<int> block;
  std::optional<int> chunk;
  std::optional<int> resultCode;
  std::optional<std::string> reason;
  int attempt = 1;
  int board = 1;        // the board's number on its slot (one-shot: 1)
  std::string station;  // the station's id (the host name unless given)
  std::optional<std::string> operatorName;
  std::optional<std::string> lot;
  std::optional<std::string> workOrder;
  std::optional<std::string> serial;  // the value written into the board, in its text form
  // What became of the value: "passed", "held" (the board keeps it for its next attempt),
  // "rejected" (never given out again: part of it may be in that board's flash).
  std::optional<std::string> serialUse;
  std::string sentSha256;  // of the image as sent to this board
  std::optional<double> replyMsMedian;
  std::string run;       // the station's run (a new id at each start)
  std::string recordId;  // unique across stations and runs: station, run and a sequence
};

// Where an attempt ended, as its record's `step` names it (README, "Records").
enum class RecordStep {
  Open,    // the port did not open
  Serial,  // no serial value could be written; nothing was sent
  Synchronisation,
  Start,
  SecondStart,
  BlockSelect,
  ChunkWrite,
  BlockCheck,
  CheckValue,  // the block check's value did not match, or its reply was too short
  Finish,
  End,
};
// The one table of the step names: "open", "serial", "synchronisation", ...
const char* RecordStepName(RecordStep step);
// Where the outcome ended, in the record's terms.
RecordStep RecordStepOf(const DownloadOutcome& outcome);

// "ok" only for a download whose every block was written and checked and whose finish was
// acknowledged; "stopped" for a stop request (Ctrl-C); "failed" for everything else.
std::string ResultOf(const DownloadOutcome& outcome);
// The outcome's fields in the record's terms; `reason` is the worded one.
AttemptRecord MakeRecord(const std::string& port, const PortIdentity& identity,
                         const FirmwareImage& image, const DownloadOutcome& outcome,
                         const std::string& reason, double seconds, int attempt,
                         std::optional<double> replyMsMedian);

// The record's fields, in order, for a JSON line (the result event adds "event" in front).
void AddRecordFields(JsonLine& line, const AttemptRecord& record);
std::string RecordJson(const AttemptRecord& record);

// What is wrong with `path` as the log of --log for a run that flashes `imagePath`: it must be
// a regular file or a new path, and not the image. Empty when nothing is.
std::string LogPathProblem(const std::string& path, const std::string& imagePath);

// A line the log could not take, with the system's error code (0: not known).
class LogWriteError : public std::runtime_error {
 public:
  LogWriteError(const std::string& message, int code)
      : std::runtime_error(message), systemCode(code) {}
  int systemCode;
};

// The append-only log of --log: one whole line per attempt, on disk before Write returns, so a
// crash or power cut loses at most the attempt in flight. The file is opened for each record,
// so a rotated log is followed at once. Shared by every port's thread.
//
// A log is one station's: it is locked (LOG.lock) for the RecordLog's lifetime, so that two
// processes never append to, and cut back, one file. Within a process the logs of one path
// share the lock.
class RecordLog {
 public:
  // Throws std::runtime_error naming the file when it cannot be opened for appending, or when
  // another process holds it (naming that one's `holder`: "station line-2, pid 1234").
  // `holder`: who this process is, for such a message elsewhere.
  explicit RecordLog(const std::string& path, const std::string& holder = "");
  RecordLog(const RecordLog&) = delete;
  RecordLog& operator=(const RecordLog&) = delete;

  // Throws LogWriteError naming the file when the line cannot be written whole and synced; the
  // log is then as it was before.
  void Write(const AttemptRecord& record);
  void WriteLine(const std::string& json);

 private:
  std::string path_;
  std::shared_ptr<FileLock> lock_;
  std::mutex mutex_;
};

}  // namespace uartburn::station
