#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "protocol/event_loop.h"

namespace uartburn::station {

// How a wait for a line to answer "+" ended, when another thread sent the "+" meanwhile.
enum class LineWaitEnd {
  Spoke,     // the line has bytes to read, or hung up: the slot's own thread looks now
  Woken,     // a stop, a resume or a wake for the slot
  Deadline,  // the deadline passed unanswered
  Unserved,  // nobody serves the wait (no shared thread, a port that cannot be shared): the
             // caller sends and sleeps on its own
};

// Waits, "+" sent on the slot's line at the synchronisation's pace by whoever serves waiting
// slots, until the line speaks, the slot is woken or `deadline` (none: no deadline) passes.
using LineWait = std::function<LineWaitEnd(std::optional<Clock::time_point> deadline)>;

}  // namespace uartburn::station
