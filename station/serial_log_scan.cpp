#include "station/serial_log_scan.h"

#include <stdexcept>

#include "station/log_lines.h"
#include "station/serial_format.h"

namespace uartburn::station {

LogScan ScanLog(const std::string& path, const std::string& station) {
  LogScan scan;
  std::map<std::string, bool> passed;  // by port: its last board's last record says ok
  ForEachLogLine(path, [&](const std::string& line) {
    std::string serial, use;
    if (LogStringField(line, "serial", serial) && LogStringField(line, "serial_use", use)) {
      scan.serials[serial] = use;
    }
    std::string by, port;
    if (station.empty() || !LogStringField(line, "station", by) || by != station ||
        !LogStringField(line, "port", port)) {
      return;
    }
    scan.portsRecorded.insert(port);
    std::string event, result, step;
    // A hook or serial line is no attempt; a port that could not be opened says nothing of
    // the board in its fixture.
    if (LogStringField(line, "event", event) || !LogStringField(line, "result", result) ||
        (LogStringField(line, "step", step) && step == "open")) {
      return;
    }
    passed[port] = result == "ok";
  });
  for (const auto& [port, ok] : passed) {
    if (ok) scan.portsLastPassed.insert(port);
  }
  return scan;
}

std::map<RunSerial, std::string> RecordedUses(const std::string& path, const std::string& station,
                                              const std::set<RunSerial>& wanted) {
  std::map<RunSerial, std::string> uses;
  if (wanted.empty()) return uses;
  ForEachLogLine(path, [&](const std::string& line) {
    RunSerial key;
    std::string by, use;
    // Another station's line, or another run's with the same text (an earlier pool, a local
    // range), says nothing of this run's value.
    if (!LogStringField(line, "station", by) || by != station ||
        !LogStringField(line, "run", key.first) || !LogStringField(line, "serial", key.second) ||
        !LogStringField(line, "serial_use", use) || wanted.count(key) == 0) {
      return;
    }
    uses[key] = use;
  });
  return uses;
}

std::map<std::string, std::string> SerialsInLog(const std::string& path) {
  try {
    return ScanLog(path, "").serials;
  } catch (const std::runtime_error& e) {
    throw SerialError(std::string(e.what()) + " (to see which serial values it holds)",
                      {RunProblem::Kind::SerialLogUnreadable, {path}});
  }
}

}  // namespace uartburn::station
