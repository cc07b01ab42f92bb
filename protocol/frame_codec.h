#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/byte_string.h"

namespace uartburn {

// A frame is: length byte (payload length + 2), payload, CRC low byte, CRC high byte.
constexpr std::size_t MaxPayloadSize = 253;
constexpr std::size_t MinFrameSize = 4;

struct Crc16 {
  std::uint8_t low;
  std::uint8_t high;
  std::uint16_t value() const { return static_cast<std::uint16_t>(low | (high << 8)); }
};

// CRC-16/MCRF4XX: reflected 0x1021 (0x8408), init 0xFFFF, no final XOR.
Crc16 CalcCrc16(const std::uint8_t* data, std::size_t count);
Crc16 CalcCrc16(const ByteString& bytes);

// Throws std::length_error for a payload longer than MaxPayloadSize: the length byte could
// not describe it.
ByteString MakeFrame(const ByteString& payload);

// True when s is at least 4 bytes and its length is exactly its first byte plus one.
bool IsFrameComplete(const ByteString& s);

// True when the last two bytes are the CRC (low, high) of everything before them. Does not
// look at the length byte; callers apply IsFrameComplete first.
bool IsFrameCrcValid(const ByteString& s);

// Two upper-case hex digits per byte, no separators.
std::string ToHexText(const ByteString& bytes);
std::string ToHexText(const std::uint8_t* data, std::size_t count);

}  // namespace uartburn
