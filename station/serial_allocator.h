#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/byte_string.h"
#include "station/serial_format.h"
#include "station/slot_view.h"

namespace uartburn::station {

struct SerialSettings {
  SerialFormat format;
  std::size_t offset = 0;              // --serial-at
  std::optional<std::uint64_t> start;  // --serial-start: counting up from here
  std::optional<std::uint64_t> end;    // --serial-end: the last value counted (inclusive)
  std::string listPath;                // --serial-list: one value a line, in order
  std::string statePath;               // --serial-state
  std::string logPath;    // the records' log: what it already holds is never given again
  std::string stationId;  // who takes, in the journal of takes
  std::string runId;      // the run that takes: the one id of its log lines and its takes
  std::string pool;       // --serial-pool: the values come from the line database's pool
};

struct SerialValue {
  std::uint64_t value = 0;
  std::uint64_t position = 0;  // the value itself (--serial-start) or its index in the list
  std::string text;            // as records show it
  ByteString bytes;            // as the flash holds it
};

// Who a value is taken for: kept with the take until the value's use is known.
struct SerialTaker {
  std::string slot;  // the port as given
  int board = 0;     // the board's number on its slot
};

// A value taken and not yet accounted for: what the journal of takes holds.
struct SerialTake {
  std::uint64_t position = 0;
  std::string text;
  std::string station;
  std::string slot;
  int board = 0;
  std::string time;  // ISO 8601 UTC
  // A value of the line database's pool: the pool's name and the run that took it; empty for
  // the local store.
  std::string pool;
  std::string takenRun;
};

// Hands out the values written into boards, each at most once, whatever crashes, and keeps a
// journal of the values taken until their use is known, so that every value ever given out is
// accounted for. One implementation per store (the local state file; a shared database); the
// station and the front ends see only this. Safe from any thread.
class SerialAllocator {
 public:
  virtual ~SerialAllocator() = default;

  // The next value, journalled as taken for `taker` before it is returned; nothing when none
  // is left (UsedUpReason() says why). Throws SerialError when the store cannot be used (then
  // no value was given out; Fault() says why until a Recheck() finds it sound).
  virtual std::optional<SerialValue> Take(const SerialTaker& taker) = 0;
  // The value's use is known and recorded (passed, rejected): it leaves the journal.
  virtual void MarkUse(const SerialValue& value, SerialUse use) = 0;
  // A value taken for a board that never began its download: given back when no other value
  // was taken since, else left out for good; it leaves the journal either way.
  virtual void GiveBack(const SerialValue& value) = 0;
  // Values left to take now.
  virtual std::uint64_t Remaining() = 0;
  // Why Take() gave nothing, with what to do.
  virtual std::string UsedUpReason() const = 0;
  // Why no value may be taken now (the store moved, changed or cannot be read); nothing when
  // values may be taken. Every slot pauses on it, not only the one that took.
  virtual std::optional<std::string> Fault() const = 0;
  // The store is unreachable since then and no value can be had meanwhile (a lease, if any,
  // is spent): Fault() as a value. It clears by itself once the store answers again, so a slot
  // paused on it may go on without the operator. Nothing for a store that is at hand.
  virtual std::optional<std::chrono::system_clock::time_point> AwaySince() const {
    return std::nullopt;
  }
  // The same as data, for a front end in another language (Other: only the words say it).
  virtual RunProblem FaultProblem() const { return {}; }
  virtual RunProblem UsedUpProblem() const { return {}; }
  // Looks at the store again after the operator's resume; clears Fault() when it is sound.
  virtual void Recheck() = 0;
  // Values this station took in an earlier run that no record accounts for (it crashed between
  // the take and the record). Each is reported once as unknown; they are never given again.
  virtual std::vector<SerialTake> Unaccounted() = 0;
  // What the operator should know of the values before the first board (values that read like
  // blank flash).
  virtual std::vector<StationNote> Warnings() const = 0;
  virtual const SerialSettings& Settings() const = 0;
};

// Values the user gave (the range's start, its end where given, the list's lines) whose bytes
// are all 0xFF or all 0x00, which read like erased or blank flash: a warning each, empty when
// none.
std::vector<std::string> BlankLookingValues(const SerialSettings& settings,
                                            const std::vector<std::uint64_t>& list = {});
// The same as notes (BlankSerial), each with those words.
std::vector<StationNote> BlankLookingNotes(const SerialSettings& settings,
                                           const std::vector<std::uint64_t>& list = {});

}  // namespace uartburn::station
