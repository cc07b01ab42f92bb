#pragma once

#include <map>
#include <string>

namespace uartburn::station {

// The serial values a records' log holds, each with the use its last line gives it ("passed",
// "held", "rejected", "unused", "unknown"): records and `serial` lines alike. Read line by line,
// whatever its size; a line longer than a record can be (a torn or foreign one) is passed over.
// Empty when there is no log. Throws SerialError when it cannot be read.
std::map<std::string, std::string> SerialsInLog(const std::string& path);

}  // namespace uartburn::station
