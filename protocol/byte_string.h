#pragma once

#include <cstdint>
#include <vector>

namespace uartburn {

// Commands, replies, frames and the receive buffer: 8-bit bytes, 0x00 allowed anywhere.
using ByteString = std::vector<std::uint8_t>;

}  // namespace uartburn
