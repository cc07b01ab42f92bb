#pragma once

#include <map>
#include <set>
#include <string>

namespace uartburn::station {

// The serial values a records' log holds, each with the use its last line gives it ("passed",
// "held", "rejected", "unused", "unknown"): records and `serial` lines alike. Read line by line,
// whatever its size; a line longer than a record can be (a torn or foreign one) is passed over.
// Empty when there is no log. Throws SerialError when it cannot be read.
std::map<std::string, std::string> SerialsInLog(const std::string& path);

// The ports of the station `station` in its log: where a board of an earlier run may still be in
// its fixture.
struct StationPorts {
  std::set<std::string> recorded;  // with any record
  // Whose last board passed. One whose last board failed or was stopped holds no passed board,
  // if the run that recorded it ended cleanly. Open failures are passed over.
  std::set<std::string> lastPassed;
};
// Throws std::runtime_error when the log cannot be read.
StationPorts PortsInLog(const std::string& path, const std::string& station);

}  // namespace uartburn::station
