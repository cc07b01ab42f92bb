#pragma once

#include <string>

namespace uartburn::station {

// What is wrong with a port as the user gave it (a name, a device path, a stable name): empty,
// or holding a control character (a newline or ESC that would break the terminal's lines and
// every reader that splits on them). Empty when nothing is.
std::string PortArgumentProblem(const std::string& port);

}  // namespace uartburn::station
