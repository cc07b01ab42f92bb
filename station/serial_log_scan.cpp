#include "station/serial_log_scan.h"

#include <stdexcept>

#include "station/log_lines.h"
#include "station/serial_format.h"

namespace uartburn::station {

std::map<std::string, std::string> SerialsInLog(const std::string& path) {
  std::map<std::string, std::string> uses;
  try {
    ForEachLogLine(path, [&uses](const std::string& line) {
      std::string serial, use;
      if (LogStringField(line, "serial", serial) && LogStringField(line, "serial_use", use)) {
        uses[serial] = use;
      }
    });
  } catch (const std::runtime_error& e) {
    throw SerialError(std::string(e.what()) + " (to see which serial values it holds)");
  }
  return uses;
}

StationPorts PortsInLog(const std::string& path, const std::string& station) {
  std::map<std::string, bool> passed;  // by port: its last board's last record says ok
  ForEachLogLine(path, [&](const std::string& line) {
    std::string event, by, port, result, step;
    if (LogStringField(line, "event", event)) return;  // a hook or serial line, no attempt
    if (!LogStringField(line, "station", by) || by != station ||
        !LogStringField(line, "port", port) || !LogStringField(line, "result", result)) {
      return;
    }
    // A port that could not be opened says nothing of the board in its fixture.
    const bool open = LogStringField(line, "step", step) && step == "open";
    if (!open || passed.count(port) == 0) passed[port] = !open && result == "ok";
  });
  StationPorts ports;
  for (const auto& [port, ok] : passed) {
    ports.recorded.insert(port);
    if (ok) ports.lastPassed.insert(port);
  }
  return ports;
}

}  // namespace uartburn::station
