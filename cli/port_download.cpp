/*
 * Turns port names into device paths, finds a device given twice, runs one image download over one
 * serial port and words the outcome as a line of text. Each run builds its own event loop, port
 * and link, opens the device, then hands the link and a host to RunDownload; a failed open ends it
 * early with a reason. Time, block count and median reply time travel in PortResult to the
 * formatter. A stop arrives from another thread through a callback that interrupts the link.
 */
#include "cli/port_download.h"

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#endif

#include <QAbstractEventDispatcher>
#include <QThread>
#include <cstdio>
#include <memory>
#include <vector>

#include "cli/text_host.h"
#include "cli/tracing_port.h"
#include "download/download.h"
#include "protocol/low_latency.h"
#include "protocol/port_list.h"
#include "protocol/port_probe.h"
#include "protocol/qt_event_loop.h"
#include "protocol/qt_serial_port.h"
#include "protocol/serial_link.h"

namespace uartburn::cli {

// Gives one output per input in the same order, so an index means the same port in both lists. A
// name found in no listing passes through unchanged.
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

// Gives the first matching pair of indexes, the lower one first: {a, b, a}, with a and b different
// devices, gives (0, 2). An empty or single-item list gives nullopt.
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
  // A group id without an entry returns 0 but leaves found null, so both are tested. A buffer that
  // is too small is an error and also ends in "dialout".
  if (getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return "dialout";
  }
  // gr_name points into buffer, so the name has to be copied into the returned string before
  // buffer is destroyed.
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

PortResult RunPortDownload(const PortJob& job) {
  PortResult result;
  QtEventLoop events;
  QtSerialPort serial;
  std::unique_ptr<TracingPort> tracing;
  SerialPort* port = &serial;
  // The link talks to whichever port is chosen here. Both are declared before the link and so
  // outlive it.
  if (job.trace) {
    tracing = std::make_unique<TracingPort>(serial, job.label, job.start, job.trace);
    port = tracing.get();
  }
  SerialLink link(*port, events);
  try {
    link.Open(job.device);
  } catch (const PortError& e) {
    result.reason = OpenFailureReason(e, job.device);
    return result;
  }
  const LatencySetup& latency = serial.Latency();
  if (job.trace) {
    job.trace(job.label + " low latency: " +
              (latency.lowLatency ? std::string("on") : "off, " + latency.lowLatencyNote) +
              (latency.latencyTimerMs >= 0
                   ? ", latency timer " + std::to_string(latency.latencyTimerMs) + " ms"
                   : std::string()));
  }
  if (latency.latencyTimerTooHigh && job.note) {
    job.note(job.label + ": note: " + LatencyTimerAdvice(latency));
  }

  // Ctrl-C comes from another thread: it marks the link interrupted and wakes this thread's
  // event loop, so a waiting transaction ends at once.
  QThread* const thisThread = QThread::currentThread();
  // Declared after link, so it is destroyed before the link its callback refers to. thisThread is
  // taken beforehand because currentThread() inside the callback would name the calling thread.
  const StopBroadcast::Registration stop(job.stops, [&link, thisThread] {
    link.Interrupt();
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thisThread)) {
      dispatcher->wakeUp();
    }
  });
  bool stopRequested = false;
  TextHost host(events, stopRequested, *job.interrupted, job.syncTimeout, job.progress);
  const Clock::time_point begin = Clock::now();
  const DownloadOutcome outcome = RunDownload(link, host, stopRequested, *job.image);
  result.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  result.blocks = outcome.blocksSent;
  // Without replies no median is taken and replyMsMedian keeps its default; FormatResultLine
  // leaves out a negative value.
  if (!link.ReplyTimes().empty()) {
    result.replyMsMedian =
        std::chrono::duration<double, std::milli>(Median(link.ReplyTimes())).count();
  }
  result.ok = outcome.ok();
  if (!result.ok) {
    // A sync timeout also ends as Stopped, so the host is asked to tell it from other stops.
    if (outcome.ending == DownloadEnding::Stopped && host.SyncTimedOut()) {
      result.reason = "synchronisation timed out";
    } else {
      result.reason = DescribeOutcome(outcome);
    }
  }
  link.Close();
  return result;
}

std::string FormatResultLine(const std::string& label, const PortResult& result) {
  if (!result.ok) return label + ": failed: " + result.reason;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", result.seconds);
  std::string line = label + ": ok, " + std::to_string(result.blocks) +
                     (result.blocks == 1 ? " block in " : " blocks in ") + seconds + " s";
  if (result.replyMsMedian >= 0) {
    char reply[32];
    std::snprintf(reply, sizeof reply, ", reply %.1f ms", result.replyMsMedian);
    line += reply;
  }
  return line;
}

}  // namespace uartburn::cli
