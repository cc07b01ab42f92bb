#include "cli/port_download.h"

#include <grp.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "cli/text_host.h"
#include "cli/tracing_port.h"
#include "download/download.h"
#include "protocol/port_list.h"
#include "protocol/qt_event_loop.h"
#include "protocol/qt_serial_port.h"
#include "protocol/serial_link.h"

namespace uartburn::cli {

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

std::string OpenFailureReason(const PortError& error, const std::string& device) {
  std::string reason = std::string("cannot open ") + error.what();
  if (error.kind() != PortError::Kind::PermissionDenied) return reason;
  std::string owner = "dialout";
  struct stat info {};
  if (stat(device.c_str(), &info) == 0) {
    if (const struct group* g = getgrgid(info.st_gid)) owner = g->gr_name;
  }
  reason += "; to get access, add your user to the '" + owner + "' group that owns " + device +
            " (sudo usermod -aG " + owner + " $USER) and log in again";
  if (owner != "dialout") reason += ", or to 'dialout' where the device belongs to it";
  return reason;
}

PortResult RunPortDownload(const PortJob& job) {
  PortResult result;
  QtEventLoop events;
  QtSerialPort serial;
  std::unique_ptr<TracingPort> tracing;
  SerialPort* port = &serial;
  if (job.trace) {
    tracing = std::make_unique<TracingPort>(serial, job.label, job.start, job.trace);
    port = tracing.get();
  }
  port->SetPortName(job.device);
  try {
    port->Open();
  } catch (const PortError& e) {
    result.reason = OpenFailureReason(e, job.device);
    return result;
  }

  SerialLink link(*port, events);
  bool stopRequested = false;
  TextHost host(events, stopRequested, *job.interrupted, job.syncTimeout, job.progress);
  const Clock::time_point begin = Clock::now();
  const DownloadOutcome outcome = RunDownload(link, host, stopRequested, *job.image);
  result.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  result.blocks = outcome.blocksSent;
  result.ok = outcome.ok();
  if (!result.ok) {
    if (outcome.ending == DownloadEnding::Stopped && host.SyncTimedOut()) {
      result.reason = "synchronisation timed out";
    } else {
      result.reason = DescribeOutcome(outcome);
    }
    if (!port->IsOpen() && !port->LastError().empty()) {
      result.reason += "; the port went away: " + port->LastError();
    }
  }
  port->Close();
  return result;
}

std::string FormatResultLine(const std::string& label, const PortResult& result) {
  if (!result.ok) return label + ": failed: " + result.reason;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", result.seconds);
  return label + ": ok, " + std::to_string(result.blocks) + " blocks in " + seconds + " s";
}

}  // namespace uartburn::cli
