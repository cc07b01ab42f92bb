#include "app/desktop_session.h"

namespace uartburn {

// Every interactive Windows session has a desktop to draw on.
std::string MissingDesktopSession() {
  return "";
}

}  // namespace uartburn
