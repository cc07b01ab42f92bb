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

// The ports whose last board the station `station` recorded in the log passed: where a board an
// earlier run passed may still be in its fixture. A port whose last board failed or was stopped
// holds no passed board (a board that passed later, just before a crash, has no record: flashed
// again it gets one, so no board has two passes in the log). Open failures are passed over.
// Throws std::runtime_error when the log cannot be read.
std::set<std::string> PortsWhoseLastBoardPassed(const std::string& path,
                                                const std::string& station);

}  // namespace uartburn::station
