#pragma once

namespace uartburn::station {

// The bounds every front end puts on a station's settings, so that the command line, the
// window's options and its profiles refuse the same values.
constexpr double MaxSettleSeconds = 3600;
constexpr int MaxAttempts = 1000;
constexpr int MaxCount = 1000000000;
constexpr double MaxHookSeconds = 3600;
// Lines of the log waiting for the line database, past which new boards wait.
constexpr int DefaultDatabaseBacklog = 10000;
constexpr int MaxDatabaseBacklog = 10000000;

}  // namespace uartburn::station
