#pragma once

#include <string>

#include "station/slot_view.h"

namespace uartburn::station {

// The English words of what the engine reports, in one place: the terminal's lines, the JSON
// events' `state`, the one-shot result lines. A window in another language words the same
// fields itself.

// "waiting for a board", "paused: 3 failed attempts (last: no reply): replace the board", ...
// Empty for a status with nothing more to say than its state.
std::string StatusText(const SlotStatus& status);
// Why it failed, is paused or has no port ("no reply", "the port went away"); empty otherwise.
std::string StatusReason(const SlotStatus& status);
// The status with `text` and `reason` filled in.
SlotStatus Worded(SlotStatus status);

// "once", "3 times": how often a thing happened, in the words of a status.
std::string Times(int n);

// "a loader announces but does not answer the start command (3 times in a row)"
std::string NoStartText(int times);

// "1 record waits for the database", "37 records wait for the database"
std::string RecordsWaitText(int count);

// A database_away pause of a station that kept a lease of values taken ahead, now spent (its
// problem says so); false for a pool taken from without a lease, where nothing was in hand.
bool LeaseSpent(const SlotStatus& status);

// "ok, N blocks in T s, reply R ms[, attempt A][, serial S]" / "failed: REASON[, serial S
// rejected]" / "stopped[, serial S rejected]" ("not used" for a value given back)
std::string FormatResult(const PortResult& result);
// "PORT: ok, N blocks in T s, reply R ms" / "PORT: failed: REASON"
std::string FormatResultLine(const std::string& label, const PortResult& result);

}  // namespace uartburn::station
