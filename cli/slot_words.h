#pragma once

#include <string>
#include <vector>

#include "station/slot_view.h"

namespace uartburn::cli {

// `text` with the board's serial value in it, before the action after " -- " where there is
// one: "ok #2, S/N 00:1B:C5:0C:30:05 -- remove the board". `text` itself without a value.
std::string WithSerial(const std::string& text, const std::string& serial);

// Shorter ways to say a slot's state on a live line, from the longest to the shortest, for a
// terminal too narrow for its whole text (status.text): the parts that matter least give way
// first (the folders of a path, where an attempt ended, generic words), what went wrong and
// what the operator does stay. Empty when the state has no shorter way.
std::vector<std::string> ShorterStateTexts(const station::SlotStatus& status);

// What went wrong in the slot's last attempt, without where ("device status 0xE1"); the
// status's detail when it has no attempt.
std::string LastWhy(const station::SlotStatus& status);

}  // namespace uartburn::cli
