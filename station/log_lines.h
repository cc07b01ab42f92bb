#pragma once

#include <functional>
#include <string>

namespace uartburn::station {

// Calls `line` for every line of the log at `path`, whatever its size, without its newline; a
// line longer than a record can be (a torn or foreign one) is passed over. Nothing when there
// is no log. Throws std::runtime_error naming the log when it cannot be read.
void ForEachLogLine(const std::string& path, const std::function<void(const std::string&)>& line);
// The same with each line's number in the file (from 1, the lines passed over counted).
void ForEachNumberedLogLine(const std::string& path,
                            const std::function<void(const std::string& line, long number)>& line);

// The string value of the field `name` of one JSON line as the log writes it, its escaped
// quotes and backslashes undone; false when it has none or it is null.
bool LogStringField(const std::string& line, const std::string& name, std::string& value);

}  // namespace uartburn::station
