#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "station/attempt_record.h"
#include "station/result_hooks.h"

namespace uartburn::station {

// The --log of a run: appends its lines and keeps those it could not take, in order, until
// they can be saved. A board's record that waits holds up the boards to come (the slots
// pause); a hook or serial line that waits (behind records, or itself not taken) holds up no
// one and is saved before the next line.
// Every outcome is a value; safe from any thread.
class RecordWriter {
 public:
  explicit RecordWriter(RecordLog* log) : log_(log) {}

  struct Line {
    std::string json;
    bool record = true;           // a board's record (else a hook or serial line)
    std::optional<HookJob> hook;  // to run once the record is saved
    // Runs once the line is in the log (synced), also when that is later, on the thread that
    // saved it; never for a line that is still waiting when the process ends.
    std::function<void()> saved;
  };
  struct Written {
    bool saved = true;    // in the log now
    bool queued = false;  // not yet: it waits behind or for a record; else it is given up
    std::string error;    // why not, when not
    int systemCode = 0;   // its system error code (errno); 0: not known
  };
  // Appends the line, or queues it while older lines wait; runs the `saved` of every line it
  // saves, outside its lock.
  Written Write(Line line);

  struct Retried {
    bool done = true;            // nothing waits any more
    std::vector<HookJob> hooks;  // those of the records saved now, to hand on in order
  };
  // Saves what waits, oldest first; runs the `saved` of each line saved now.
  Retried Retry();

  // Why records wait to be saved; empty when none does.
  std::string Failing() const;
  // The system's error code of that failure (errno); 0 when none waits or it is not known.
  int FailingCode() const;
  // The records that wait, as JSON lines (the lines behind them are not counted).
  std::vector<std::string> Unsaved() const;
  bool Logging() const { return log_ != nullptr; }

 private:
  RecordLog* log_;
  mutable std::mutex mutex_;
  bool RecordWaitsLocked() const;
  Written WriteLocked(Line line, std::vector<std::function<void()>>& saved);
  void RetryLocked(Retried& retried, std::vector<std::function<void()>>& saved);
  std::vector<Line> unsaved_;            // in the order written
  std::string error_;                    // the last error while lines wait
  int errorCode_ = 0;                    // its system error code
  void Failed(const std::exception& e);  // keeps the error's words and code
};

}  // namespace uartburn::station
