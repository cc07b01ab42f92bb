#pragma once

#include <chrono>
#include <string>

#include "sim/board_fixture.h"

namespace uartburn::sim {

// One board's report as one JSON line (without its newline), for --board-report:
// {"board": 1, "fault": "none", "start_replied": true, "finishes": 1, "ends": 1,
//  "flash_equals_image": true,
//  "hung_up": false, "placed_ms": 1766390000123, "left_ms": 1766390004567};
// "flash_equals_image" is null when no image was given, "left_ms" while the board is in place.
// The times are milliseconds since 1970 (UTC): `wallOffset` turns the fixture's steady clock
// into the system clock.
std::string BoardReportJson(const BoardReport& report,
                            std::chrono::system_clock::duration wallOffset);

}  // namespace uartburn::sim
