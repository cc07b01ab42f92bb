#include "station/port_download.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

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
        tracing_(job.run->trace ? std::make_unique<TracingPort>(serial_, job.label, job.run->start,
                                                                job.run->trace)
                                : nullptr),
        link_(tracing_ ? static_cast<SerialPort&>(*tracing_) : serial_, events_),
        thread_(QThread::currentThread()),
        stop_(job.run->stops, [this] {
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
    if (job_.run->trace) {
      job_.run->trace(job_.label + " low latency: " +
                      (latency.lowLatency ? std::string("on") : "off, " + latency.lowLatencyNote) +
                      (latency.latencyTimerMs >= 0
                           ? ", latency timer " + std::to_string(latency.latencyTimerMs) + " ms"
                           : std::string()));
    }
    if (latency.latencyTimerTooHigh && !timerNoted_) {
      timerNoted_ = true;  // said once, not at every reopen
      job_.run->reporter->Note(job_.label + ": note: " + LatencyTimerAdvice(latency));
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
  const PortRun& run = *job.run;
  DownloadOutcome outcome;
  outcome.reason = {ReasonKind::PortError, 0, reason};
  AttemptRecord record =
      MakeRecord(job.label, identity, *run.image, outcome, reason, 0, 1, std::nullopt);
  record.step = "open";
  return record;
}

}  // namespace

PortResult RunPortDownload(const PortJob& job) {
  const PortRun& run = *job.run;
  PortResult result;
  PortSession session(job);
  SerialLink& link = session.Link();
  const PortIdentity identity = IdentifyPort(job.device);
  try {
    link.Open(job.device);
  } catch (const PortError& e) {
    result.reason = OpenFailureReason(e, job.device);
    run.reporter->State(job.index, "",
                        {SlotState::PortMissing, SlotCause::OpenFailed, result.reason});
    run.reporter->Record(OpenFailureRecord(job, identity, result.reason));
    return result;
  }
  session.ReportLatency();
  BoardImage board;
  if (const std::string why = TakeBoardImage(run.serials, *run.image, board); !why.empty()) {
    result.reason = why;
    SlotStatus failed(SlotState::Failed);
    failed.result = result;
    run.reporter->State(job.index, "", failed);
    AttemptRecord record = OpenFailureRecord(job, identity, result.reason);
    record.step = "serial";
    run.reporter->Record(record);
    link.Close();
    return result;
  }
  bool everStarted = false;  // some of the image may be in the board
  for (int attempt = 1;; ++attempt) {
    result = {};
    result.attempts = attempt;
    if (board.serial) result.serial = board.serial->text;
    run.reporter->Started(
        job.index, identity, attempt,
        board.serial ? std::optional<std::string>(board.serial->text) : std::nullopt,
        board.serial ? board.blocks : -1);
    bool stopRequested = false;
    TextHost host(session.Events(), stopRequested, *run.interrupted, run.syncTimeout,
                  [&run, &job](int sent, int total, double seconds) {
                    run.reporter->Progress(job.index, sent, total, seconds);
                  });
    const Clock::time_point begin = Clock::now();
    DownloadOutcome outcome = RunDownload(link, host, stopRequested, board.Bytes(*run.image));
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
    bool again = !result.ok && !result.stopped && !*run.interrupted && attempt <= run.retries;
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
    AttemptRecord record = MakeRecord(job.label, identity, *run.image, outcome, result.reason,
                                      result.seconds, attempt, median);
    if (board.serial && !again && !result.ok && !everStarted) {
      // The board never took the start: nothing of the value reached it.
      run.serials->GiveBack(*board.serial);
      result.serialUse = SerialUse::Unused;
    } else {
      result.serialUse = result.ok ? SerialUse::Passed
                         : again   ? SerialUse::Held
                                   : SerialUse::Rejected;
    }
    AddSerial(record, board, result.serialUse);
    run.reporter->Record(record);
    if (!reopenFailure.empty()) result.reason += "; " + reopenFailure;
    if (!again) break;
    SlotStatus retrying(SlotState::Failed);
    retrying.lastResult = outcome;
    retrying.attempt = attempt;
    retrying.maxAttempts = run.retries + 1;
    run.reporter->State(job.index, "", retrying);
  }
  // The port's line keeps its final state: no stale rate or time left.
  SlotStatus final(result.ok ? SlotState::Passed
                             : (result.stopped ? SlotState::Stopped : SlotState::Failed));
  final.result = result;
  run.reporter->State(job.index, "", final);
  link.Close();
  return result;
}

namespace {

PortLookups SystemPortLookups() {
  return {[](const std::string& path) {
            std::error_code error;
            return std::filesystem::exists(path, error);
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

StationSlot::Counts RunStationSlot(const PortJob& job, const std::atomic<int>& resumeGeneration,
                                   Broadcast* wakes) {
  const PortRun& run = *job.run;
  PortSession session(job);
  SerialLink& link = session.Link();
  PortIdentity identity = IdentifyPort(job.device);
  run.reporter->View().Identity(job.index, identity);
  // The operator's resume wakes a paused slot at once.
  const Broadcast::Registration wake(wakes, [&session] { session.Wake(); });

  int heldBy = 0;     // the board whose last record says it keeps its value for a retry
  int lastBoard = 0;  // the board of the last attempt
  SlotHolds holds(
      {job.index, run.image, run.quota, run.serials, run.resultHooks, run.hookRequired});
  StationSlot::Hooks hooks;
  // The value of the board that ended last: its result keeps it in sight for the label.
  int endedBoard = 0;
  std::string endedSerial;
  hooks.status = [&](SlotStatus status) {
    if (const BoardImage* board = holds.Board()) {
      status.serial = board->SerialText().value_or("");
    } else if (status.board > 0 && status.board == endedBoard &&
               (status.state == SlotState::Passed || status.state == SlotState::Failed ||
                status.state == SlotState::Paused)) {
      status.serial = endedSerial;
    }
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
      case SlotState::Done:
        break;
    }
    run.reporter->State(job.index, event, status);
  };
  hooks.counts = [&](const SlotCounts& counts) { run.reporter->View().Counts(job.index, counts); };
  hooks.started = [&](int, int attempt) {
    identity = IdentifyPort(job.device);
    const BoardImage* board = holds.Board();
    run.reporter->Started(job.index, identity, attempt, board ? board->SerialText() : std::nullopt,
                          board ? board->BlocksOr(-1) : -1);
  };
  hooks.progress = [&run, &job](int sent, int total, double seconds) {
    run.reporter->Progress(job.index, sent, total, seconds);
  };
  hooks.attemptEnded = [&](const StationSlot::AttemptEnd& end) {
    AttemptRecord record = MakeRecord(job.label, identity, *run.image, end.outcome, end.reason,
                                      end.seconds, end.attempt, MedianMs(link));
    record.board = end.board;
    const SerialUse use = end.outcome.ok() ? SerialUse::Passed
                          : end.rejected   ? SerialUse::Rejected
                                           : SerialUse::Held;
    if (const BoardImage* board = holds.Board()) AddSerial(record, *board, use);
    heldBy = use == SerialUse::Held ? end.board : 0;
    lastBoard = end.board;
    run.reporter->Record(record);
    link.ClearReplyTimes();
  };
  // The adapter this slot was given, as it was at the start.
  const std::optional<std::string> serial = identity.usbSerial;
  hooks.findPort = [&job, serial] { return FindSlotPort(job.device, serial, SystemPortLookups()); };
  hooks.openFailure = [](const PortError& e, const std::string& device) {
    return OpenFailureReason(e, device);
  };
  hooks.openFailed = [&](const std::string& reason) {
    run.reporter->Record(OpenFailureRecord(job, IdentifyPort(job.device), reason));
  };
  hooks.hold = [&holds, &run](StationSlot::InPlace inPlace) -> std::optional<StationSlot::Hold> {
    // A reader of the events far behind: no new board until it catches up (a board in place
    // goes on, so no download in flight is delayed).
    if (inPlace == StationSlot::InPlace::None && run.reporter->EventsBehind()) {
      return StationSlot::Hold{{SlotState::Waiting, SlotCause::EventsBehind}};
    }
    return holds.Hold(inPlace);
  };
  hooks.resumed = [&holds] { holds.Resumed(); };
  hooks.boardEnded = [&](StationSlot::BoardEnd end) {
    const BoardImage* board = holds.Board();
    endedBoard = lastBoard;
    endedSerial = board ? board->SerialText().value_or("") : "";
    if (end == StationSlot::BoardEnd::Rejected && heldBy > 0 && board && board->serial) {
      // Its last record said the board kept its value for a retry; it left without one.
      run.reporter->SerialRejected(job.index, heldBy, board->serial->text);
    }
    heldBy = 0;
    holds.BoardEnded(end);
  };
  hooks.image = [&holds]() -> const ByteString& { return holds.Image(); };
  hooks.recordsFailing = [&run] { return run.reporter->RecordsFailing(); };
  hooks.retryRecords = [&run] { return run.reporter->RetryRecords(); };
  StationSlot slot(link, session.Events(), run.image->bytes, run.settings, hooks, *run.interrupted,
                   resumeGeneration);
  slot.Run(job.device);
  link.Close();
  return slot.Totals();
}

}  // namespace uartburn::station
