#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "download/image_checks.h"
#include "protocol/event_loop.h"
#include "station/attempt_record.h"
#include "station/json_line.h"
#include "station/slot_view.h"

namespace uartburn::station {

// Where every port's thread tells what happens: the display on stderr, the --log records, and
// with --json the events on stdout (README, "JSON Lines"). Safe from any thread.
class Reporter {
 public:
  Reporter(std::vector<std::string> labels, SlotView& view, RecordLog* log, bool json,
           const FirmwareImage& image, std::FILE* out = stdout);

  // A download begins on the port (the port is open; in station mode a board's loader took the
  // start command).
  void Started(std::size_t port, const PortIdentity& identity, int attempt);
  // Display on every call; the event at most ten times a second per port, and the last one.
  void Progress(std::size_t port, int sent, int total, double seconds);
  // The port's state; `event` ("waiting", "paused"; empty for none) also goes out as one.
  void State(std::size_t port, const std::string& event, const SlotStatus& status);
  // A line for the user that is not a port's state.
  void Note(const std::string& line) { view_.Note(line); }
  SlotView& View() { return view_; }
  // An attempt ended: appended to the log (synced) and sent as a "result" event.
  void Record(const AttemptRecord& record);
  // Any other event ("summary"), one line on stdout; nothing without --json.
  void Emit(const JsonLine& line);
  bool Json() const { return json_; }
  // A record could not be written to the log.
  bool LogFailed() const { return logFailed_; }

 private:
  void EmitLocked(const JsonLine& line);

  std::vector<std::string> labels_;
  SlotView& view_;
  RecordLog* log_;
  bool json_;
  const FirmwareImage& image_;
  std::FILE* out_;
  std::mutex mutex_;
  std::vector<Clock::time_point> lastProgress_;
  std::atomic<bool> logFailed_{false};
};

}  // namespace uartburn::station
