#pragma once

#include <string>

#include "sim/board_fixture.h"

namespace uartburn::sim {

// One board's report as one JSON line (without its newline), for --board-report:
// {"board": 1, "fault": "none", "start_replied": true, "ends": 1, "flash_equals_image": true,
//  "hung_up": false}; "flash_equals_image" is null when no image was given.
std::string BoardReportJson(const BoardReport& report);

}  // namespace uartburn::sim
