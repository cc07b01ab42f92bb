#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/byte_string.h"

namespace uartburn {

constexpr std::size_t AnnouncementMinBytes = 11;
constexpr std::size_t AnnouncementMinChars = 22;

// The loader has announced itself when the buffer holds at least 11 bytes and, in its hex text,
// the first "0A" (at any character position) has at least 22 characters from its start to the
// end. This answers that at a cost that does not grow with the buffer: between calls the buffer
// may only grow at its back and lose leading bytes, counted by `dropped` (monotonic).
class AnnouncementSearch {
 public:
  bool Found(const ByteString& rx, std::uint64_t dropped);

 private:
  std::size_t clean_ = 0;  // leading bytes whose hex text holds no "0A"
  std::uint64_t dropped_ = 0;
};

}  // namespace uartburn
