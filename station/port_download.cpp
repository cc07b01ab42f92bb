#include "station/port_download.h"

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#endif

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
#include "protocol/qt_serial_port.h"
#include "protocol/serial_link.h"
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

namespace {

// The name of the group that owns the device; "dialout" when it cannot be told.
std::string OwningGroup(const std::string& device) {
#ifdef _WIN32
  (void)device;
  return "dialout";
#else
  struct stat info {};
  if (stat(device.c_str(), &info) != 0) return "dialout";
  // Reentrant: several ports' threads may ask at once.
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  if (getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return "dialout";
  }
  return found->gr_name;
#endif
}

}  // namespace

std::string OpenFailureReason(const PortError& error, const std::string& device) {
  std::string reason = std::string("cannot open ") + error.what();
  switch (error.kind()) {
    case PortError::Kind::PermissionDenied: {
      const std::string owner = OwningGroup(device);
      reason += "; to get access, add your user to the '" + owner + "' group that owns " + device +
                " (sudo usermod -aG " + owner + " $USER) and log in again";
      if (owner != "dialout") reason += ", or to 'dialout' where the device belongs to it";
      return reason;
    }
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
        }) {}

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
  QtSerialPort serial_;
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
  job.reporter->Started(job.index, identity, 1);

  bool stopRequested = false;
  TextHost host(session.Events(), stopRequested, *job.interrupted, job.syncTimeout,
                [&job](int sent, int total, double seconds) {
                  job.reporter->Progress(job.index, sent, total, seconds);
                });
  const Clock::time_point begin = Clock::now();
  const DownloadOutcome outcome = RunDownload(link, host, stopRequested, job.image->bytes);
  result.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  result.blocks = outcome.blocksSent;
  const std::optional<double> median = MedianMs(link);
  if (median) result.replyMsMedian = *median;
  result.ok = outcome.ok();
  if (!result.ok) {
    if (outcome.reason.kind == ReasonKind::Stopped && host.SyncTimedOut()) {
      result.reason = "synchronisation timed out";
    } else {
      result.reason = DescribeOutcome(outcome);
    }
  }
  // The port's line keeps its final state: no stale rate or time left.
  job.reporter->State(
      job.index, "",
      {result.ok ? SlotState::Passed : SlotState::Failed, FormatResult(result), result.reason});
  job.reporter->Record(MakeRecord(job.label, identity, *job.image, outcome, result.reason,
                                  result.seconds, 1, median));
  link.Close();
  return result;
}

StationSlot::Counts RunStationSlot(const PortJob& job, const StationSlot::Settings& settings,
                                   const std::atomic<int>& resumeGeneration, Broadcast* wakes) {
  PortSession session(job);
  SerialLink& link = session.Link();
  PortIdentity identity = IdentifyPort(job.device);
  // The operator's resume wakes a paused slot at once.
  const Broadcast::Registration wake(wakes, [&session] { session.Wake(); });

  StationSlot::Hooks hooks;
  hooks.state = [&](StationSlot::State state, const std::string& detail) {
    using S = StationSlot::State;
    switch (state) {
      case S::Waiting:
        job.reporter->State(job.index, "waiting", {SlotState::Waiting, "waiting for a board"});
        break;
      case S::Flashing:
        session.ReportLatency();
        break;
      case S::Ok:
        job.reporter->State(job.index, "", {SlotState::Passed, "ok " + detail});
        break;
      case S::Failed:
        job.reporter->State(job.index, "", {SlotState::Failed, "FAILED (" + detail + ")", detail});
        break;
      case S::Paused:
        job.reporter->State(job.index, "paused", {SlotState::Paused, "paused: " + detail, detail});
        break;
      case S::PortGone:
        job.reporter->State(
            job.index, "paused",
            {SlotState::PortMissing,
             "paused: the port went away" + (detail.empty() ? "" : " (" + detail + ")") +
                 "; waiting for it to come back",
             detail});
        break;
      case S::Stopped:
        break;
    }
  };
  hooks.started = [&](int attempt) {
    identity = IdentifyPort(job.device);
    job.reporter->Started(job.index, identity, attempt);
  };
  hooks.progress = [&job](int sent, int total, double seconds) {
    job.reporter->Progress(job.index, sent, total, seconds);
  };
  hooks.attemptEnded = [&](const DownloadOutcome& outcome, const std::string& reason, int attempt,
                           double seconds) {
    job.reporter->Record(MakeRecord(job.label, identity, *job.image, outcome, reason, seconds,
                                    attempt, MedianMs(link)));
    link.ClearReplyTimes();
  };
  // The same device again, or the adapter with the same serial number under another name.
  const std::optional<std::string> serial = identity.usbSerial;
  hooks.portBack = [&job, serial]() -> std::optional<std::string> {
    // Looked at, never opened: opening a port can reset the board behind it.
    std::error_code error;
    if (std::filesystem::exists(job.device, error)) return job.device;
    if (!serial) return std::nullopt;
    for (const PortEntry& entry : ListPorts(PortListing::FromSystem)) {
      if (IdentifyPort(entry.path).usbSerial == serial) return entry.path;
    }
    return std::nullopt;
  };
  StationSlot slot(link, session.Events(), job.image->bytes, settings, hooks, *job.interrupted,
                   resumeGeneration);
  slot.Run(job.device);
  link.Close();
  return slot.Totals();
}

std::string FormatResult(const PortResult& result) {
  if (!result.ok) return "failed: " + result.reason;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", result.seconds);
  std::string text = "ok, " + std::to_string(result.blocks) +
                     (result.blocks == 1 ? " block in " : " blocks in ") + seconds + " s";
  if (result.replyMsMedian >= 0) {
    char reply[32];
    std::snprintf(reply, sizeof reply, ", reply %.1f ms", result.replyMsMedian);
    text += reply;
  }
  return text;
}

std::string FormatResultLine(const std::string& label, const PortResult& result) {
  return label + ": " + FormatResult(result);
}

}  // namespace uartburn::station
