#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

namespace uartburn::station {

// What a start looks for in a records' log, from one read of it.
struct LogScan {
  // The serial values it holds, each with the use its last line gives it ("passed", "held",
  // "rejected", "unused", "unknown"): records and `serial` lines alike.
  std::map<std::string, std::string> serials;
  // The ports the station asked for has records of: where a board of an earlier run may still
  // be in its fixture.
  std::set<std::string> portsRecorded;
  // Of those, the ports whose last board passed. One whose last board failed or was stopped
  // holds no passed board, if the run that recorded it ended cleanly. Open failures are
  // passed over.
  std::set<std::string> portsLastPassed;
};

// The log read line by line, whatever its size; a line longer than a record can be (a torn or
// foreign one) is passed over. Empty when there is no log. `station` empty: no ports looked
// for. Throws std::runtime_error naming the log when it cannot be read.
LogScan ScanLog(const std::string& path, const std::string& station);

// A value as one run of a station took it: the run's id and the value's text.
using RunSerial = std::pair<std::string, std::string>;

// The use the last line of `station` gives each of `wanted` ("passed", "held", "rejected",
// "unused"): how the boards of a run that died ended, by their own records. Values of no line
// are left out. Throws std::runtime_error naming the log when it cannot be read.
std::map<RunSerial, std::string> RecordedUses(const std::string& path, const std::string& station,
                                              const std::set<RunSerial>& wanted);

// The serial values of ScanLog. Throws SerialError when the log cannot be read.
std::map<std::string, std::string> SerialsInLog(const std::string& path);

}  // namespace uartburn::station
