#include "station/port_download.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <algorithm>
#include <climits>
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
        tracing_(job.run->trace ? std::make_unique<TracingPort>(serial_, job.label, job.run->start,
                                                                job.run->trace)
                                : nullptr),
        link_(tracing_ ? static_cast<SerialPort&>(*tracing_) : serial_, events_),
        thread_(QThread::currentThread()),
        room_(job.run->waitingRoom),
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
    if (room_) room_->Wake(seat_);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread_)) {
      dispatcher->wakeUp();
    }
  }
  // Waits in the run's waiting room while "+" goes out for a board; served only where the
  // port can be watched from there (not while traced: the trace is of this thread's sends).
  LineWaitEnd WaitForLine(std::optional<Clock::time_point> deadline) {
    const std::intptr_t handle = tracing_ ? -1 : serial_.WatchHandle();
    if (!room_ || handle < 0) return LineWaitEnd::Unserved;
    return room_->Wait(seat_, handle, deadline);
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
      job_.run->reporter->View().LatencyNote(job_.index, latency,
                                             job_.label + ": note: " + LatencyTimerAdvice(latency));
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
  WaitingRoom* room_;
  WaitingRoom::Seat seat_;  // before stop_: a stop may wake it until stop_ is gone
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
  record.step = RecordStepName(RecordStep::Open);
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
    SlotStatus missing{SlotState::PortMissing, SlotCause::OpenFailed, result.reason};
    missing.openError = e;
    run.reporter->State(job.index, "", missing);
    run.reporter->Record(OpenFailureRecord(job, identity, result.reason));
    return result;
  }
  session.ReportLatency();
  BoardImage board;
  if (const std::string why = TakeBoardImage(run.serials, *run.image, board, {job.label, 1});
      !why.empty()) {
    result.reason = why;
    SlotStatus failed(SlotState::Failed);
    failed.result = result;
    run.reporter->State(job.index, "", failed);
    AttemptRecord record = OpenFailureRecord(job, identity, result.reason);
    record.step = RecordStepName(RecordStep::Serial);
    run.reporter->Record(record);
    link.Close();
    return result;
  }
  bool everStarted = false;  // some of the image may be in the board
  std::optional<DownloadOutcome> lastOutcome;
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
    lastOutcome = outcome;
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
    std::function<void()> settle;
    if (board.serial && !again && result.serialUse != SerialUse::Unused) {
      // Out of the journal once the record that says so outlives a crash.
      settle = [serials = run.serials, value = *board.serial, use = result.serialUse] {
        serials->MarkUse(value, use);
      };
    }
    run.reporter->Record(record, std::move(settle));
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
  final.lastResult = lastOutcome;
  run.reporter->State(job.index, "", final);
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

namespace {

// What a station slot's engine asks of the run, for one port: its words go to the reporter, its
// board's serial value and place of the count to SlotHolds, its records to the log. The slot's
// thread only.
class SlotWiring {
 public:
  SlotWiring(const PortJob& job, PortSession& session)
      : job_(job),
        run_(*job.run),
        session_(session),
        identity_(IdentifyPort(job.device)),
        adapter_(identity_.usbSerial),
        holds_({job.index, run_.image, run_.quota, run_.serials, run_.resultHooks,
                run_.hookRequired, job.label}) {
    run_.reporter->View().Identity(job.index, identity_);
  }

  StationSlot::Hooks Hooks() {
    Reporter& reporter = *run_.reporter;
    const std::size_t index = job_.index;
    StationSlot::Hooks hooks;
    hooks.status = [this](SlotStatus status) { Status(std::move(status)); };
    hooks.counts = [&reporter, index](const SlotCounts& c) { reporter.View().Counts(index, c); };
    hooks.started = [this](int, int attempt) { Started(attempt); };
    hooks.progress = [&reporter, index](int sent, int total, double seconds) {
      reporter.Progress(index, sent, total, seconds);
    };
    hooks.attemptEnded = [this](const StationSlot::AttemptEnd& end) { AttemptEnded(end); };
    hooks.findPort = [this] { return FindSlotPort(job_.device, adapter_, SystemPortLookups()); };
    hooks.openFailure = OpenFailureReason;
    hooks.openFailed = [this](const std::string& reason) {
      run_.reporter->Record(OpenFailureRecord(job_, IdentifyPort(job_.device), reason));
    };
    hooks.hold = [this](StationSlot::InPlace inPlace) { return Hold(inPlace); };
    hooks.resumed = [this] { Resumed(); };
    hooks.boardEnded = [this](StationSlot::BoardEnd end) { BoardEnded(end); };
    hooks.image = [this]() -> const ByteString& { return holds_.Image(); };
    hooks.takeForBoard = [this](int board) { return holds_.TakeForBoard(board); };
    hooks.serialPause = [this](const std::string& why) { return holds_.SerialPause(why).status; };
    hooks.pauseLifted = [this](const SlotStatus& status) { return holds_.PauseLifted(status); };
    hooks.recordsFailing = [&reporter] { return reporter.RecordsFailing(); };
    hooks.retryRecords = [&reporter] { return reporter.RetryRecords(); };
    return hooks;
  }

 private:
  void Status(SlotStatus status) {
    if (status.cause == SlotCause::NoSerialLeft || status.cause == SlotCause::DatabaseAway) {
      status.problem = holds_.Refusal();
    }
    if (status.state == SlotState::PortMissing) {
      // Whatever the fixture held went with the port: the value is no board's in place.
    } else if (const BoardImage* board = holds_.Board()) {
      status.serial = board->SerialText().value_or("");
    } else if (status.board > 0 && status.board == endedBoard_ &&
               (status.state == SlotState::Passed || status.state == SlotState::Failed ||
                status.state == SlotState::Paused || status.state == SlotState::Stopped ||
                status.state == SlotState::Done)) {
      // The board that ended keeps its value in sight while it is in place: it goes on the
      // board's label.
      status.serial = endedSerial_;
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
        session_.ReportLatency();
        break;
      case SlotState::Passed:
      case SlotState::Failed:
      case SlotState::Stopped:
      case SlotState::Done:
        break;
    }
    run_.reporter->State(job_.index, event, status);
  }

  void Started(int attempt) {
    identity_ = IdentifyPort(job_.device);
    const BoardImage* board = holds_.Board();
    run_.reporter->Started(job_.index, identity_, attempt,
                           board ? board->SerialText() : std::nullopt,
                           board ? board->BlocksOr(-1) : -1);
  }

  void AttemptEnded(const StationSlot::AttemptEnd& end) {
    SerialLink& link = session_.Link();
    AttemptRecord record = MakeRecord(job_.label, identity_, *run_.image, end.outcome, end.reason,
                                      end.seconds, end.attempt, MedianMs(link));
    record.board = end.board;
    const SerialUse use = end.outcome.ok() ? SerialUse::Passed
                          : end.rejected   ? SerialUse::Rejected
                                           : SerialUse::Held;
    if (const BoardImage* board = holds_.Board()) AddSerial(record, *board, use);
    heldBy_ = use == SerialUse::Held ? end.board : 0;
    lastBoard_ = end.board;
    run_.reporter->Record(record, use == SerialUse::Held ? nullptr : holds_.SettleWhenSaved(use));
    link.ClearReplyTimes();
  }

  std::optional<StationSlot::Hold> Hold(StationSlot::InPlace inPlace) {
    // A reader of the events far behind: no new board until it catches up (a board in place
    // goes on, so no download in flight is delayed).
    if (inPlace == StationSlot::InPlace::None && run_.reporter->EventsBehind()) {
      return StationSlot::Hold{{SlotState::Waiting, SlotCause::EventsBehind}};
    }
    // So too a line database far behind the log: the backlog stays bounded.
    if (inPlace == StationSlot::InPlace::None && run_.forwarding) {
      const RecordBacklog backlog = run_.forwarding->Backlog();
      if (backlog.waiting > run_.backlogBound) {
        StationSlot::Hold wait{{SlotState::Waiting, SlotCause::DatabaseBacklog, backlog.why}};
        wait.status.count = static_cast<int>(std::min<std::size_t>(backlog.waiting, INT_MAX));
        return wait;
      }
    }
    return holds_.Hold(inPlace);
  }

  void Resumed() {
    // A pause over a failed board: the board in the fixture now may be another one, placed
    // while the slot was paused (nothing tells them apart), so the failed board's value is not
    // written into it. Rejected (the failed board may hold part of it); the next attempt takes
    // a value of its own.
    const BoardImage* board = holds_.Board();
    if (heldBy_ > 0 && board && board->serial) {
      run_.reporter->SerialRejected(job_.index, heldBy_, board->serial->text);
    }
    heldBy_ = 0;
    holds_.Resumed();
  }

  void BoardEnded(StationSlot::BoardEnd end) {
    const BoardImage* board = holds_.Board();
    endedBoard_ = lastBoard_;
    endedSerial_ = board ? board->SerialText().value_or("") : "";
    if (end == StationSlot::BoardEnd::Rejected && heldBy_ > 0 && board && board->serial) {
      // Its last record said the board kept its value for a retry; it left without one.
      run_.reporter->SerialRejected(job_.index, heldBy_, board->serial->text,
                                    holds_.SettleWhenSaved(SerialUse::Rejected));
    }
    heldBy_ = 0;
    holds_.BoardEnded(end);
  }

  const PortJob& job_;
  const PortRun& run_;
  PortSession& session_;
  PortIdentity identity_;
  const std::optional<std::string> adapter_;  // the adapter this slot was given, at the start
  SlotHolds holds_;
  int heldBy_ = 0;      // the board whose last record says it keeps its value for a retry
  int lastBoard_ = 0;   // the board of the last attempt
  int endedBoard_ = 0;  // the board that ended last, and its value
  std::string endedSerial_;
};

}  // namespace

SlotEnd RunStationSlot(const PortJob& job, const std::atomic<int>& resumeGeneration,
                       Broadcast* wakes) {
  PortSession session(job);
  // The operator's resume wakes a paused slot at once.
  const Broadcast::Registration wake(wakes, [&session] { session.Wake(); });
  SlotWiring wiring(job, session);
  StationSlot::Settings settings = job.run->settings;
  settings.boardMayBeLeft = job.boardMayBeLeft;
  StationSlot::Hooks hooks = wiring.Hooks();
  hooks.waitForLine = [&session](std::optional<Clock::time_point> deadline) {
    return session.WaitForLine(deadline);
  };
  StationSlot slot(session.Link(), session.Events(), job.run->image->bytes, settings,
                   std::move(hooks), *job.run->interrupted, resumeGeneration);
  slot.GoOnFrom(job.boardsBefore, job.countsBefore);
  slot.Run(job.device);
  session.Link().Close();
  return {slot.Totals(), slot.PortOpened(), slot.Boards()};
}

}  // namespace uartburn::station
