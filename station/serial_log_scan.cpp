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
    throw SerialError(std::string(e.what()) + " (to see which serial values it holds)",
                      {RunProblem::Kind::SerialLogUnreadable, {path}});
  }
  return uses;
}

std::set<std::string> PortsRecordedBy(const std::string& path, const std::string& station) {
  std::set<std::string> ports;
  ForEachLogLine(path, [&](const std::string& line) {
    std::string by, port;
    if (LogStringField(line, "station", by) && by == station &&
        LogStringField(line, "port", port)) {
      ports.insert(port);
    }
  });
  return ports;
}

}  // namespace uartburn::station
