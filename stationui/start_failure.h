#pragma once

#include <QString>

namespace uartburn::stationui {

// Shows why the station cannot start in a dialog, in the window's language, and returns once
// it is closed (with UARTBURN_EXIT_WHEN_SHOWN, for tests: at once, after printing what it
// shows). Needs the application object.
void ShowStartFailure(const QString& message);

}  // namespace uartburn::stationui
