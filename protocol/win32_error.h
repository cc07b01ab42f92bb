#pragma once

#include <string>

namespace uartburn {

// The system's text for a Win32 error code, without its trailing line break, and the code:
// "Access denied. (error 5)".
std::string Win32ErrorText(unsigned long code);

}  // namespace uartburn
