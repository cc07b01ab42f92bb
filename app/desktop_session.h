#pragma once

#include <string>

namespace uartburn {

// Why the window cannot be shown here (no display to show it on), in one line that points to
// the command-line tool; empty when a desktop session, or a Qt platform that needs none, is
// there.
std::string MissingDesktopSession();

}  // namespace uartburn
