#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "protocol/byte_string.h"
#include "station/run_problem.h"

namespace uartburn::station {

// A serial value, a format or a list that cannot be used; the message says what to change.
// `problem`: the same as data, for a front end in another language.
class SerialError : public std::runtime_error {
 public:
  explicit SerialError(const std::string& message) : std::runtime_error(message) {}
  SerialError(const std::string& message, RunProblem problem_)
      : std::runtime_error(message), problem(std::move(problem_)) {}
  RunProblem problem;
};

// How a board's unique value is laid out in its flash (--serial-format).
struct SerialFormat {
  enum class Kind { U32Le, U32Be, U64Le, Ascii, Hex };
  Kind kind = Kind::U32Le;
  int width = 4;  // bytes in the flash: 4, 8, N of ascii:N (digits) or hex:N (bytes)
};

// "u32le", "u32be", "u64le", "ascii:N" (N 1..20), "hex:N" (N 1..8). Throws SerialError.
SerialFormat ParseSerialFormat(const std::string& text);
// The largest value the format holds.
std::uint64_t MaxSerialValue(const SerialFormat& format);
// A value as --serial-start and --serial-list give it: decimal, 0x hex, and for hex:N also
// its bytes as pairs of hex digits apart by ':' or '-' ("00:11:22:33:44:55"). Throws
// SerialError when it is no number or does not fit the format.
std::uint64_t ParseSerialValue(const SerialFormat& format, const std::string& text);
// The bytes written into the flash.
ByteString EncodeSerial(const SerialFormat& format, std::uint64_t value);
// The value as records and result lines show it: decimal; ascii:N its N digits; hex:N its
// bytes as upper-case pairs apart by ':'.
std::string SerialText(const SerialFormat& format, std::uint64_t value);

}  // namespace uartburn::station
