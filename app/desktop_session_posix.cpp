#include <cstdlib>
#include <cstring>

#include "app/desktop_session.h"

namespace uartburn {
namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

std::string MissingDesktopSession() {
  // A platform that needs no display (offscreen, vnc, eglfs, ...) is the user's choice.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const bool needsDisplay = platform == nullptr || *platform == '\0' ||
                            std::strncmp(platform, "xcb", 3) == 0 ||
                            std::strncmp(platform, "wayland", 7) == 0;
  if (!needsDisplay || Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return "";
  return "uartburn: the window needs a desktop session (neither DISPLAY nor WAYLAND_DISPLAY is "
         "set); without one, use uartburn-cli (uartburn-cli --help)";
}

}  // namespace uartburn
