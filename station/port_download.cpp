#include "station/port_download.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/native_text.h"
#include "download/download.h"
#include "protocol/low_latency.h"
#include "protocol/port_identity.h"
#include "protocol/port_list.h"
#include "protocol/port_probe.h"
#include "protocol/qt_event_loop.h"
#include "protocol/serial_link.h"
#include "protocol/system_serial_port.h"
#include "station/board_image.h"
#include "station/device_access.h"
#include "station/slot_holds.h"
#include "station/slot_port_finder.h"
#include "station/text_host.h"
#include "station/tracing_port.h"

namespace uartburn::station {

std::vector<std::string> ResolvePorts(const std::vector<std::string>& namesOrPaths) {
  std::vector<std::string> devices;
  std::vector<PortEntry> listed;
  bool haveList = false;
  for (const std::string& nameOrPath : namesOrPaths) {
    // A path names its device itself; asking the system for its ports takes tens of ms.
    std::string device = nameOrPath;
    if (nameOrPath.find('/') == std::string::npos) {
      if (!haveList) listed = ListPorts();
      haveList = true;
      for (const PortEntry& entry : listed) {
        if (entry.name == nameOrPath) device = entry.path;
      }
    }
    devices.push_back(device);
  }
  return devices;
}

std::optional<std::pair<std::size_t, std::size_t>> FindSameDevice(
    const std::vector<std::string>& devices) {
  for (std::size_t i = 0; i < devices.size(); ++i) {
    for (std::size_t j = i + 1; j < devices.size(); ++j) {
      if (devices[i] == devices[j] || SameDevice(devices[i], devices[j])) {
        return std::make_pair(i, j);
      }
    }
  }
  return std::nullopt;
}

std::string OpenFailureReason(const PortError& error, const std::string& device) {
  std::string reason = std::string("cannot open ") + error.what();
  switch (error.kind()) {
    case PortError::Kind::PermissionDenied:
      return reason + "; " + PermissionAdvice(device);
    case PortError::Kind::HeldByOther:
    case PortError::Kind::DeviceBusy:
      return reason + "; close the program that uses the port and try again";
    case PortError::Kind::NotFound:
      return reason + "; 'uartburn-cli --list' shows the ports there are";
    case PortError::Kind::Other:
      break;
  }
  return reason;
}

namespace {

// What one port's thread works with: its event loop, the port (traced where asked), the link,
// and the registration through which Ctrl-C reaches a waiting transaction.
class PortSession {
 public:
  explicit PortSession(const PortJob& job)
      : job_(job),
        tracing_(job.trace ? std::make_unique<TracingPort>(serial_, job.label, job.start, job.trace)
                           : nullptr),
        link_(tracing_ ? static_cast<SerialPort&>(*tracing_) : serial_, events_),
        thread_(QThread::currentThread()),
        stop_(job.stops, [this] {
          // From another thread: mark the link, then wake this thread's loop.
          link_.Interrupt();
          Wake();
        }) {
    // Slots sending "+" wake together on shared ticks instead of each on its own.
    events_.SetSleepsOnSharedTicks(true);
    // A reply that comes at the line's pace costs two wake-ups, not one per byte.
    link_.SetPaceReplyWaits(true);
  }

  void Wake() {
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread_)) {
      dispatcher->wakeUp();
    }
  }
  // After each open: what the driver said to the request for low latency.
  void ReportLatency() {
    const LatencySetup& latency = serial_.Latency();
    if (job_.trace) {
      job_.trace(job_.label + " low latency: " +
                 (latency.lowLatency ? std::string("on") : "off, " + latency.lowLatencyNote) +
                 (latency.latencyTimerMs >= 0
                      ? ", latency timer " + std::to_string(latency.latencyTimerMs) + " ms"
                      : std::string()));
    }
    if (latency.latencyTimerTooHigh && job_.note && !timerNoted_) {
      timerNoted_ = true;  // said once, not at every reopen
      job_.note(job_.label + ": note: " + LatencyTimerAdvice(latency));
    }
  }

  SerialLink& Link() { return link_; }
  QtEventLoop& Events() { return events_; }

 private:
  const PortJob& job_;
  QtEventLoop events_;
  SystemSerialPort serial_;
  std::unique_ptr<TracingPort> tracing_;
  SerialLink link_;
  QThread* thread_;
  Broadcast::Registration stop_;
  bool timerNoted_ = false;
};

std::optional<double> MedianMs(const SerialLink& link) {
  if (link.ReplyTimes().empty()) return std::nullopt;
  return std::chrono::duration<double, std::milli>(Median(link.ReplyTimes())).count();
}

// An attempt that ended before anything was sent: the port did not open.
AttemptRecord OpenFailureRecord(const PortJob& job, const PortIdentity& identity,
                                const std::string& reason) {
  DownloadOutcome outcome;
  outcome.reason = {ReasonKind::PortError, 0, reason};
  AttemptRecord record =
      MakeRecord(job.label, identity, *job.image, outcome, reason, 0, 1, std::nullopt);
  record.step = "open";
  return record;
}

}  // namespace

PortResult RunPortDownload(const PortJob& job) {
  PortResult result;
  PortSession session(job);
  SerialLink& link = session.Link();
  const PortIdentity identity = IdentifyPort(job.device);
  try {
    link.Open(job.device);
  } catch (const PortError& e) {
    result.reason = OpenFailureReason(e, job.device);
    job.reporter->State(job.index, "",
                        {SlotState::PortMissing, "FAILED (" + result.reason + ")", result.reason});
    job.reporter->Record(OpenFailureRecord(job, identity, result.reason));
    return result;
  }
  session.ReportLatency();
  BoardImage board;
  if (const std::string why = TakeBoardImage(job.serials, *job.image, board); !why.empty()) {
    result.reason = why;
    job.reporter->State(job.index, "", {SlotState::Failed, FormatResult(result), result.reason});
    AttemptRecord record = OpenFailureRecord(job, identity, result.reason);
    record.step = "serial";
    job.reporter->Record(record);
    link.Close();
    return result;
  }
  bool everStarted = false;  // some of the image may be in the board
  for (int attempt = 1;; ++attempt) {
    result = {};
    result.attempts = attempt;
    if (board.serial) result.serial = board.serial->text;
    job.reporter->Started(
        job.index, identity, attempt,
        board.serial ? std::optional<std::string>(board.serial->text) : std::nullopt,
        board.serial ? board.blocks : -1);
    bool stopRequested = false;
    TextHost host(session.Events(), stopRequested, *job.interrupted, job.syncTimeout,
                  [&job](int sent, int total, double seconds) {
                    job.reporter->Progress(job.index, sent, total, seconds);
                  });
    const Clock::time_point begin = Clock::now();
    DownloadOutcome outcome = RunDownload(link, host, stopRequested, board.Bytes(*job.image));
    everStarted = everStarted || host.WasStarted();
    // Running out of the time allowed for synchronisation is a failure, not the user's stop.
    if (outcome.reason.kind == ReasonKind::Stopped && host.SyncTimedOut()) {
      outcome.reason = {ReasonKind::SyncTimeout, 0, ""};
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    result.blocks = outcome.blocksSent;
    const std::optional<double> median = MedianMs(link);
    if (median) result.replyMsMedian = *median;
    link.ClearReplyTimes();
    result.ok = outcome.ok();
    result.stopped = outcome.reason.kind == ReasonKind::Stopped;
    if (!result.ok) result.reason = DescribeOutcome(outcome);
    bool again = !result.ok && !result.stopped && !*job.interrupted && attempt <= job.retries;
    std::string reopenFailure;
    if (again && !link.IsOpen()) {
      // The port went away under the download: the next attempt needs it back, and without it
      // this attempt was the board's last, which its record says.
      try {
        link.Open(job.device);
      } catch (const PortError& e) {
        reopenFailure = OpenFailureReason(e, job.device);
        again = false;
      }
    }
    AttemptRecord record = MakeRecord(job.label, identity, *job.image, outcome, result.reason,
                                      result.seconds, attempt, median);
    if (board.serial && !again && !result.ok && !everStarted) {
      // The board never took the start: nothing of the value reached it.
      job.serials->GiveBack(*board.serial);
      result.serialUse = "unused";
    } else {
      result.serialUse = result.ok ? "passed" : again ? "held" : "rejected";
    }
    AddSerial(record, board, result.serialUse.c_str());
    job.reporter->Record(record);
    if (!reopenFailure.empty()) result.reason += "; " + reopenFailure;
    if (!again) break;
    job.reporter->State(job.index, "",
                        {SlotState::Failed,
                         "FAILED (" + result.reason + ") -- retrying, attempt " +
                             std::to_string(attempt + 1) + " of " + std::to_string(job.retries + 1),
                         result.reason});
  }
  // The port's line keeps its final state: no stale rate or time left.
  job.reporter->State(
      job.index, "",
      {result.ok ? SlotState::Passed : (result.stopped ? SlotState::Stopped : SlotState::Failed),
       FormatResult(result), result.reason});
  link.Close();
  return result;
}

namespace {

PortLookups SystemPortLookups() {
  return {[](const std::string& path) {
            std::error_code error;
            return std::filesystem::exists(NativePath(path), error);
          },
          [](const std::string& path) { return IdentifyPort(path).usbSerial; },
          [] {
            std::vector<std::string> paths;
            for (const PortEntry& entry : ListPorts(PortListing::FromSystem)) {
              paths.push_back(entry.path);
            }
            return paths;
          }};
}

}  // namespace

StationSlot::Counts RunStationSlot(const PortJob& job, const StationSlot::Settings& settings,
                                   const std::atomic<int>& resumeGeneration, Broadcast* wakes) {
  PortSession session(job);
  SerialLink& link = session.Link();
  PortIdentity identity = IdentifyPort(job.device);
  job.reporter->View().Identity(job.index, identity);
  // The operator's resume wakes a paused slot at once.
  const Broadcast::Registration wake(wakes, [&session] { session.Wake(); });

  int heldBy = 0;  // the board whose last record says it keeps its value for a retry
  SlotHolds holds(
      {job.index, job.image, job.quota, job.serials, job.resultHooks, job.hookRequired});
  StationSlot::Hooks hooks;
  hooks.status = [&](SlotStatus status) {
    if (const BoardImage* board = holds.Board()) status.serial = board->SerialText().value_or("");
    const char* event = "";
    switch (status.state) {
      case SlotState::Waiting:
        event = "waiting";
        break;
      case SlotState::Paused:
      case SlotState::PortMissing:
      case SlotState::RecordsFailing:
        event = "paused";
        break;
      case SlotState::Flashing:
        session.ReportLatency();
        break;
      case SlotState::Passed:
      case SlotState::Failed:
      case SlotState::Stopped:
        break;
    }
    job.reporter->State(job.index, event, status);
  };
  hooks.counts = [&](const SlotCounts& counts) { job.reporter->View().Counts(job.index, counts); };
  hooks.started = [&](int, int attempt) {
    identity = IdentifyPort(job.device);
    const BoardImage* board = holds.Board();
    job.reporter->Started(job.index, identity, attempt, board ? board->SerialText() : std::nullopt,
                          board ? board->BlocksOr(-1) : -1);
  };
  hooks.progress = [&job](int sent, int total, double seconds) {
    job.reporter->Progress(job.index, sent, total, seconds);
  };
  hooks.attemptEnded = [&](const StationSlot::AttemptEnd& end) {
    AttemptRecord record = MakeRecord(job.label, identity, *job.image, end.outcome, end.reason,
                                      end.seconds, end.attempt, MedianMs(link));
    record.board = end.board;
    const char* use = end.outcome.ok() ? "passed" : end.rejected ? "rejected" : "held";
    if (const BoardImage* board = holds.Board()) AddSerial(record, *board, use);
    heldBy = std::string(use) == "held" ? end.board : 0;
    job.reporter->Record(record);
    link.ClearReplyTimes();
  };
  // The adapter this slot was given, as it was at the start.
  const std::optional<std::string> serial = identity.usbSerial;
  hooks.findPort = [&job, serial] { return FindSlotPort(job.device, serial, SystemPortLookups()); };
  hooks.openFailure = [](const PortError& e, const std::string& device) {
    return OpenFailureReason(e, device);
  };
  hooks.openFailed = [&](const std::string& reason) {
    job.reporter->Record(OpenFailureRecord(job, IdentifyPort(job.device), reason));
  };
  hooks.hold = [&holds](StationSlot::InPlace inPlace) { return holds.Hold(inPlace); };
  hooks.resumed = [&holds] { holds.Resumed(); };
  hooks.boardEnded = [&](StationSlot::BoardEnd end) {
    const BoardImage* board = holds.Board();
    if (end == StationSlot::BoardEnd::Rejected && heldBy > 0 && board && board->serial) {
      // Its last record said the board kept its value for a retry; it left without one.
      job.reporter->SerialRejected(job.index, heldBy, board->serial->text);
    }
    heldBy = 0;
    holds.BoardEnded(end);
  };
  hooks.image = [&holds]() -> const ByteString& { return holds.Image(); };
  hooks.recordsFailing = [&job] { return job.reporter->RecordsFailing(); };
  hooks.retryRecords = [&job] { return job.reporter->RetryRecords(); };
  StationSlot slot(link, session.Events(), job.image->bytes, settings, hooks, *job.interrupted,
                   resumeGeneration);
  slot.Run(job.device);
  link.Close();
  return slot.Totals();
}

std::string FormatResult(const PortResult& result) {
  // A board that did not pass may hold part of its value: the operator learns which one it is.
  std::string unpassedSerial;
  if (!result.serial.empty()) {
    unpassedSerial =
        ", serial " + result.serial + (result.serialUse == "unused" ? " not used" : " rejected");
  }
  if (result.stopped) return "stopped" + unpassedSerial;
  if (!result.ok) {
    return "failed: " + result.reason +
           (result.attempts > 1 ? " (" + std::to_string(result.attempts) + " attempts)" : "") +
           unpassedSerial;
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", result.seconds);
  std::string text = "ok, " + std::to_string(result.blocks) +
                     (result.blocks == 1 ? " block in " : " blocks in ") + seconds + " s";
  if (result.replyMsMedian >= 0) {
    char reply[32];
    std::snprintf(reply, sizeof reply, ", reply %.1f ms", result.replyMsMedian);
    text += reply;
  }
  if (result.attempts > 1) text += ", attempt " + std::to_string(result.attempts);
  if (!result.serial.empty()) text += ", serial " + result.serial;
  return text;
}

std::string FormatResultLine(const std::string& label, const PortResult& result) {
  return label + ": " + FormatResult(result);
}

}  // namespace uartburn::station
