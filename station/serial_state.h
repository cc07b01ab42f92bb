#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "station/serial_allocator.h"

namespace uartburn::station {

// The serial state file's content: where the next value is, what makes the file this one and
// this version of it, and the journal of values taken and not yet accounted for.
struct SerialState {
  bool list = false;       // counts lines of a --serial-list, else values of --serial-start
  std::uint64_t next = 0;  // the next value, or the next line's index
  bool pastTop = false;    // counting: every value up to 2^64-1 is given out
  std::optional<std::uint64_t> lastValue;  // list: the value last given out
  std::string usedDigest;        // list: SHA-256 of the values given out, one decimal a line
  std::string stateId;           // made once with the file: a copy of another state is told apart
  std::uint64_t generation = 0;  // one more at each write
  std::vector<SerialTake> journal;
};

// Throws SerialError naming `path` and the fix when the text is no state file of this kind.
SerialState ParseSerialState(const std::string& text, bool list, const std::string& path);
std::string FormatSerialState(const SerialState& state);

// A new state id: random hex digits.
std::string NewStateId();

}  // namespace uartburn::station
