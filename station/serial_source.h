#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "protocol/byte_string.h"
#include "station/serial_format.h"

namespace uartburn::station {

struct SerialSettings {
  SerialFormat format;
  std::size_t offset = 0;              // --serial-at
  std::optional<std::uint64_t> start;  // --serial-start: counting up from here
  std::string listPath;                // --serial-list: one value a line, in order
  std::string statePath;               // --serial-state
};

struct SerialValue {
  std::uint64_t value = 0;
  std::uint64_t position = 0;  // the value itself (--serial-start) or its index in the list
  std::string text;            // as records show it
  ByteString bytes;            // as the flash holds it
};

// Hands out the values written into boards, each at most once, whatever crashes: the state
// file says a value is taken before the value is returned, so a crash can skip a value but
// never give one twice. Processes sharing the state file take values under a file lock (the
// state file's name with ".lock"); the threads of one process share one source.
class SerialSource {
 public:
  // Everything is checked before anything is sent: the list (readable, every value fits, no
  // value twice), the state file (readable, of this kind), the lock. Throws SerialError.
  explicit SerialSource(SerialSettings settings);

  // The next value; nothing when none is left. Throws SerialError when the state file cannot
  // be written (then no value was given out).
  std::optional<SerialValue> Take();
  // A value taken for a board that never began its download: given back when no other value
  // was taken since, else left out for good.
  void GiveBack(const SerialValue& value);
  // Values left to take now.
  std::uint64_t Remaining();
  // Why Take() gave nothing, with what to do.
  std::string UsedUpReason() const;
  const SerialSettings& Settings() const { return settings_; }

  static constexpr std::uintmax_t MaxListFileSize = 16u * 1024 * 1024;
  static constexpr std::uintmax_t MaxStateFileSize = 4096;

 private:
  // The next value (--serial-start) or list index, as the state file has it; `fallback` when
  // there is no state file yet.
  // `last`: the list's value last given out, as the state file has it.
  std::uint64_t ReadNext(std::uint64_t fallback,
                         std::optional<std::uint64_t>* last = nullptr) const;
  // Throws SerialError when the list is not the one the state file counts.
  void CheckList(std::uint64_t next, std::optional<std::uint64_t> last) const;
  void WriteNext(std::uint64_t next);
  void LoadList();
  std::uint64_t First() const;
  SerialValue ValueAt(std::uint64_t position) const;
  bool ListMode() const { return !settings_.listPath.empty(); }

  SerialSettings settings_;
  std::string lockPath_;
  std::vector<std::uint64_t> list_;
  std::mutex mutex_;  // the process's threads; the file lock is for other processes
};

}  // namespace uartburn::station
