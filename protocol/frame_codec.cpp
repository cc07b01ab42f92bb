/*
 * Builds and checks frames around one table-driven CRC. MakeFrame puts the length byte first and
 * runs the CRC over it and the payload; IsFrameCrcValid recomputes it over the same span, so the
 * two must change together. The only shared data is the constant table.
 */
#include "protocol/frame_codec.h"

#include <array>
#include <stdexcept>

namespace uartburn {
namespace {

constexpr std::uint16_t ReflectedPolynomial = 0x8408;
constexpr std::uint16_t InitialValue = 0xFFFF;

// Byte-at-a-time table; the download checks 114 KiB per image and the simulator as much again.
constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
  // Entry i is the register after eight shifts starting from i alone, so table[1] goes through
  // 0x8408 and ends as 0x1189.
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t reg = static_cast<std::uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) {
      reg = (reg & 1) ? static_cast<std::uint16_t>((reg >> 1) ^ ReflectedPolynomial)
                      : static_cast<std::uint16_t>(reg >> 1);
    }
    table[i] = reg;
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> CrcTable = MakeCrcTable();

}  // namespace

Crc16 CalcCrc16(const std::uint8_t* data, std::size_t count) {
  std::uint16_t reg = InitialValue;
  for (std::size_t i = 0; i < count; ++i) {
    // A reflected CRC shifts its low bits out first, so the low byte picks the entry.
    reg = static_cast<std::uint16_t>((reg >> 8) ^ CrcTable[(reg ^ data[i]) & 0xFF]);
  }
  return Crc16{static_cast<std::uint8_t>(reg & 0xFF), static_cast<std::uint8_t>(reg >> 8)};
}

Crc16 CalcCrc16(const ByteString& bytes) {
  return CalcCrc16(bytes.data(), bytes.size());
}

ByteString MakeFrame(const ByteString& payload) {
  if (payload.size() > MaxPayloadSize) {
    throw std::length_error("frame payload of " + std::to_string(payload.size()) +
                            " bytes exceeds the maximum of " + std::to_string(MaxPayloadSize));
  }
  ByteString frame;
  frame.reserve(payload.size() + 3);
  // Counts the two CRC bytes but not itself: payload {0x05} gives 3 in a frame of 4 bytes, and 253
  // payload bytes give 255, the most a byte holds.
  frame.push_back(static_cast<std::uint8_t>(payload.size() + 2));
  frame.insert(frame.end(), payload.begin(), payload.end());
  const Crc16 crc = CalcCrc16(frame);
  frame.push_back(crc.low);
  frame.push_back(crc.high);
  return frame;
}

bool IsFrameComplete(const ByteString& s) {
  return s.size() >= MinFrameSize && s.size() == static_cast<std::size_t>(s[0]) + 1;
}

bool IsFrameCrcValid(const ByteString& s) {
  // Keeps the size minus 2 below from wrapping on shorter input.
  if (s.size() < MinFrameSize) return false;
  const Crc16 crc = CalcCrc16(s.data(), s.size() - 2);
  return s[s.size() - 2] == crc.low && s[s.size() - 1] == crc.high;
}

std::string ToHexText(const std::uint8_t* data, std::size_t count) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string text(count * 2, '0');
  for (std::size_t i = 0; i < count; ++i) {
    text[2 * i] = Digits[data[i] >> 4];
    text[2 * i + 1] = Digits[data[i] & 0x0F];
  }
  return text;
}

std::string ToHexText(const ByteString& bytes) {
  return ToHexText(bytes.data(), bytes.size());
}

}  // namespace uartburn
